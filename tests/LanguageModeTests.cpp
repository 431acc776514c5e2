/*
 * Tests how setLanguageMode turns a mode and a LocaleSource into the shared atomics
 * uiLanguageMode, uiJapanese and uiLanguageSerial, and how LocaleSource::system reads the POSIX
 * locale variables. Mode 0 follows the system, 1 forces English and 2 Japanese, and the serial
 * counts changes of either the mode or the resolved language.
 */
#include "shared/LanguageMode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Builds a source that answers the preferred UI language and the locale language with fixed
// strings, so results don't depend on the machine.
LocaleSource localeOf (juce::String preferred, juce::String locale)
{
    return { [preferred] { return preferred; }, [locale] { return locale; } };
}
} // namespace

TEST (LanguageMode, FollowingTheSystemReadsThePreferredLanguageThenTheLocale)
{
    // A non-empty preferred language decides alone and counts as Japanese only as "ja", in any
    // case, alone or before '-' or '_'; the locale is read only when the preferred language is
    // empty.
    const struct
    {
        const char* preferred;
        const char* locale;
        bool japanese;
    } cases[] = {
        { "ja-JP", "", true },    { "ja", "en", true },        { "JA-jp", "", true }, { "ja_JP", "", true },
        { "en-US", "ja", false }, { "jav", "", false },        { "j", "", false },    { "jap", "ja", false },
        { "", "ja", true },       { "", "ja_JP.UTF-8", true }, { "", "en", false },   { "", "", false },
        { "", "C", false },       { "de", "ja", false },
    };

    for (const auto& c : cases)
    {
        setLanguageMode (0, localeOf (c.preferred, c.locale));
        EXPECT_EQ (uiJapanese.load(), c.japanese)
            << "preferred '" << c.preferred << "', locale '" << c.locale << "'";
        EXPECT_EQ (uiLanguageMode.load(), 0);
    }
}

TEST (LanguageMode, ExplicitModesIgnoreTheSystemAndOutOfRangeModesAreClamped)
{
    // A mode above 2 is stored as 2; one below 0 is stored as 0 and so follows this Japanese
    // system.
    const auto japaneseSystem = localeOf ("ja-JP", "ja");
    const struct
    {
        int mode, storedMode;
        bool japanese;
    } cases[] = { { 1, 1, false }, { 2, 2, true }, { 7, 2, true }, { -1, 0, true }, { 0, 0, true } };

    for (const auto& c : cases)
    {
        setLanguageMode (c.mode, japaneseSystem);
        EXPECT_EQ (uiLanguageMode.load(), c.storedMode) << "mode " << c.mode;
        EXPECT_EQ (uiJapanese.load(), c.japanese) << "mode " << c.mode;
    }
}

TEST (LanguageMode, TheSerialMovesOnlyOnAChange)
{
    const auto english = localeOf ("en-GB", "en");
    setLanguageMode (0, english);

    // Repeated calls leave the serial alone; every other step changes only the mode or only the
    // resolved language and moves it by one.
    const auto before = uiLanguageSerial.load();
    setLanguageMode (0, english);
    EXPECT_EQ (uiLanguageSerial.load(), before) << "same mode, same language";

    setLanguageMode (1, english);
    EXPECT_EQ (uiLanguageSerial.load(), before + 1) << "mode changed though the language stayed English";

    setLanguageMode (1, english);
    EXPECT_EQ (uiLanguageSerial.load(), before + 1);

    setLanguageMode (2, english);
    EXPECT_EQ (uiLanguageSerial.load(), before + 2);

    setLanguageMode (0, localeOf ("ja", ""));
    EXPECT_EQ (uiLanguageSerial.load(), before + 3) << "mode changed, language stayed Japanese";

    setLanguageMode (0, english);
    EXPECT_EQ (uiLanguageSerial.load(), before + 4) << "same mode, the system's language changed";
}

TEST (LanguageMode, TheSystemSourceReadsTheEnvironment)
{
    // The four variables are saved here and restored at the end, so the process environment is
    // left as it was found.
    const auto saved = [] (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    };
    const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::optional<std::string> previous[4];
    for (int i = 0; i < 4; ++i)
        previous[i] = saved (names[i]);

    // The preferred language is LANGUAGE's first ':' entry without encoding or modifier, region
    // kept; the locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG cut to its language,
    // with "C" and "POSIX" giving an empty string.
    const struct
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* preferred;
        const char* locale;
    } cases[] = {
        { "ja_JP.UTF-8:en", nullptr, nullptr, "en_US.UTF-8", "ja_JP", "en" },
        { nullptr, nullptr, nullptr, "ja_JP.UTF-8", "", "ja" },
        { nullptr, "C", nullptr, "ja_JP.UTF-8", "", "" },
        { nullptr, "", "POSIX", "ja_JP", "", "" },
        { "", nullptr, "de_DE@euro", "ja_JP", "", "de" },
        { "fr@latin", nullptr, nullptr, nullptr, "fr", "" },
    };

    for (const auto& c : cases)
    {
        const char* values[] = { c.language, c.lcAll, c.lcMessages, c.lang };
        for (int i = 0; i < 4; ++i)
            values[i] != nullptr ? setenv (names[i], values[i], 1) : unsetenv (names[i]);

        const auto system = LocaleSource::system();
        EXPECT_EQ (system.preferredUiLanguage(), juce::String (c.preferred));
        EXPECT_EQ (system.localeLanguage(), juce::String (c.locale));
    }

    for (int i = 0; i < 4; ++i)
        previous[i] ? setenv (names[i], previous[i]->c_str(), 1) : unsetenv (names[i]);
}
