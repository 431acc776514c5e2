/*
 * Checks the two-column text table uiTexts and the tr and trFormat functions that read it. Column
 * 0 holds the English text and column 1 the Japanese, as the expected strings show. The tests pin
 * which rows share text, where the "{}" placeholders stand, and that every entry is valid,
 * non-empty UTF-8 without full-width punctuation. They also check that tr and trFormat choose the
 * column by the language set with ScopedUiLanguage at the moment of each call.
 */
#include "editor/UiTexts.h"
#include "support/ScopedUiLanguage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// Decodes the bytes as UTF-8, so each multi-byte character counts as one character in comparisons
// and lengths.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String column (int row, int language)
{
    return utf8 (uiTexts[row][language]);
}
} // namespace

TEST (UiTexts, RowsThatShareTextAndRowsThatDoNot)
{
    // Rows 3 and 16, and rows 5 and 15, must hold the same text in both languages.
    for (const auto& [a, b] : { std::pair { 3, 16 }, std::pair { 5, 15 } })
        for (int language : { 0, 1 })
            EXPECT_EQ (column (a, language), column (b, language)) << "rows " << a << " and " << b;

    // Every row differs between the two languages except rows 20 and 42, which read alike in both;
    // row 20 is "LIVE" in both.
    for (int row = 0; row < uiTextCount; ++row)
    {
        const bool sameInBoth = row == 20 || row == 42;
        EXPECT_EQ (column (row, 0) == column (row, 1), sameInBoth) << "row " << row;
    }
}

TEST (UiTexts, PlaceholdersStandOnlyInTheValueRowsOncePerText)
{
    const std::set<int> valueRows { 27, 28, 31, 32, 33 };

    for (int row = 0; row < uiTextCount; ++row)
        for (int language : { 0, 1 })
        {
            const auto text = column (row, language);
            const int expected = valueRows.count (row) != 0 ? 1 : 0;
            // Removing every "{}" shortens a text by two characters per placeholder, so a value
            // row must shrink by exactly 2 and any other row by 0.
            EXPECT_EQ (text.length() - text.replace ("{}", "").length(), 2 * expected)
                << "row " << row << ", column " << language;
        }
}

TEST (UiTexts, EveryTextIsValidUtf8WithAsciiPunctuation)
{
    // Full-width space, parentheses and colon look alike on screen but are not the table's characters.
    const juce::String fullWidth = utf8 ("\xe3\x80\x80\xef\xbc\x88\xef\xbc\x89\xef\xbc\x9a");

    for (int row = 0; row < uiTextCount; ++row)
        for (int language : { 0, 1 })
        {
            const char* raw = uiTexts[row][language];
            // ASSERT ends the test at the first invalid entry, before column() decodes it.
            ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
                << "row " << row;
            EXPECT_FALSE (column (row, language).containsAnyOf (fullWidth)) << "row " << row;
            EXPECT_TRUE (column (row, language).isNotEmpty()) << "row " << row;
        }

    EXPECT_EQ (column (0, 0), "Thunderstorm");
    EXPECT_EQ (column (45, 1), utf8 ("オンにした時点の天気で固定します"));
}

TEST (UiTexts, TrFollowsTheLanguageAtTheMomentOfTheCall)
{
    {
        const ScopedUiLanguage english (false);
        EXPECT_EQ (tr (34), "Settings");
        EXPECT_EQ (tr (20), "LIVE");
    }
    {
        const ScopedUiLanguage japanese (true);
        const auto settings = tr (34);
        EXPECT_EQ (settings, utf8 ("設定"));
        // The two characters take six bytes in UTF-8, so a length of 2 shows the text was decoded
        // and not read byte by byte.
        EXPECT_EQ (settings.length(), 2) << "decoded as UTF-8, not byte by byte";
        EXPECT_EQ (tr (20), "LIVE");
    }
    {
        const ScopedUiLanguage english (false);
        // tr reads the language at each call, so a fresh English scope after the Japanese one
        // gives English again.
        EXPECT_EQ (tr (42), utf8 ("Language / 言語"));
    }
}

TEST (UiTexts, TrFormatPutsTheValueWhereThePlaceholderStands)
{
    const struct
    {
        bool japanese;
        int row;
        const char* value;
        const char* expected;
    } cases[] = {
        { false, 27, "5", "updated 5 min ago" },
        { true, 27, "5", "5分前に更新" },
        { false, 28, "3", "updated 3 h ago" },
        { true, 28, "3", "3時間前に更新" },
        { false, 31, "{}", "Searching: {}" },
        { true, 33, "{}{}", "候補から選んでください: {}{}" },
        { false, 32, "", "City not found (or offline): " },
        { false, 34, "ignored", "Settings" },
    };

    // A value of "{}" comes back unchanged in the result, an empty value leaves only the
    // surrounding text, and row 34, which has no placeholder, returns its text and ignores the
    // value.
    for (const auto& c : cases)
    {
        const ScopedUiLanguage language (c.japanese);
        EXPECT_EQ (trFormat (c.row, utf8 (c.value)), utf8 (c.expected)) << "row " << c.row;
    }
}
