/*
 * Derives language names from the process environment alone: each variable is read through getenv,
 * taken as UTF-8, and stripped of any ".codeset" and "@modifier" suffix before use.
 */
#include "platform/SystemLocale.h"

#include <cstdlib>

namespace platform
{
namespace
{
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

// Cut at "." first, then at "@": "de_DE.UTF-8@euro" gives "de_DE".
juce::String withoutCodesetAndModifier (const juce::String& localeName)
{
    return localeName.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
}
} // namespace

juce::String preferredUiLanguage()
{
    const auto first = environment ("LANGUAGE").upToFirstOccurrenceOf (":", false, false).trim();
    return withoutCodesetAndModifier (first);
}

juce::String localeIso639Name()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = environment (name).trim();
        if (value.isEmpty())
            continue;

        const auto locale = withoutCodesetAndModifier (value);
        // A C or POSIX value ends the search at once, so a lower variable such as LANG is never
        // consulted.
        if (locale == "C" || locale == "POSIX")
            return {};

        return locale.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf ("-", false, false);
    }
    return {};
}
} // namespace platform
