/*
 * Holds the process-wide language choice in atomics and resolves a mode to Japanese or not. For
 * followSystem it consults the system's language. setLanguageMode clamps the mode, asks the locale
 * source only when following the system, and raises the serial when either stored value changed.
 */
#include "shared/LanguageMode.h"

#include "platform/SystemLocale.h"

std::atomic<int32_t> uiLanguageMode { 0 };
std::atomic<bool> uiJapanese { false };
std::atomic<int32_t> uiLanguageSerial { 0 };

LocaleSource LocaleSource::system()
{
    return { platform::preferredUiLanguage, platform::localeIso639Name };
}

bool isJapaneseLanguageName (const juce::String& languageName)
{
    // Only A to Z are folded: the names are ASCII tags, and a locale-aware fold would depend on the process.
    juce::String lower;
    for (auto c : languageName)
        lower += (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c + ('a' - 'A')) : c;

    // "ja", "JA" and "ja-JP" or "ja_jp" pass; "jav" fails because its third character is neither
    // '-' nor '_'.
    if (!lower.startsWith ("ja"))
        return false;

    return lower.length() == 2 || lower[2] == '-' || lower[2] == '_';
}

namespace
{
bool systemLanguageIsJapanese (const LocaleSource& locale)
{
    // The preferred UI language is tried first, then the locale's language, then "en" when both
    // are unset or empty.
    auto name = locale.preferredUiLanguage ? locale.preferredUiLanguage() : juce::String();
    if (name.isEmpty())
        name = locale.localeLanguage ? locale.localeLanguage() : juce::String();
    if (name.isEmpty())
        name = "en";

    return isJapaneseLanguageName (name);
}
} // namespace

void setLanguageMode (int mode)
{
    setLanguageMode (mode, LocaleSource::system());
}

void setLanguageMode (int mode, const LocaleSource& locale)
{
    // Out-of-range modes are pulled to the nearest end: 7 becomes japanese, -1 followSystem.
    const auto clamped = juce::jlimit (LanguageModes::followSystem, LanguageModes::japanese, mode);
    const bool japanese = clamped == LanguageModes::japanese ||
                          (clamped == LanguageModes::followSystem && systemLanguageIsJapanese (locale));

    // The two exchanges are separate, so a reader may briefly see the new mode beside the old
    // resolved flag.
    const auto oldMode = uiLanguageMode.exchange (clamped);
    const auto oldJapanese = uiJapanese.exchange (japanese);

    if (oldMode != clamped || oldJapanese != japanese)
        ++uiLanguageSerial;
}
