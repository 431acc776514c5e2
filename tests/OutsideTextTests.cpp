#include "shared/OutsideText.h"

#include <gtest/gtest.h>

#include <string>

TEST (OutsideText, DropsControlCharactersAndMalformedBytes)
{
    const struct
    {
        std::string raw, cleaned;
    } cases[] = {
        { "Paris", "Paris" },
        { "Paris\nsecond line", "Parissecond line" },
        { std::string ("Paris\0after", 11), "Parisafter" },
        { std::string ("f\0r", 3), "fr" },
        { "a\tb\rc\x1b"
          "d\x7f"
          "e",
          "abcde" },
        { "a\xc2\x85"
          "b\xc2\x9f"
          "c\xc2\xa0"
          "d",
          "abc\xc2\xa0"
          "d" }, // C1 gone, no-break space kept
        { "a\xe2\x80\xa8"
          "b\xe2\x80\xa9"
          "c\xe2\x80\xaf",
          "abc\xe2\x80\xaf" },                                      // U+2028/9 gone, U+202F kept
        { "\xe6\x9d\xb1\xe4\xba\xac", "\xe6\x9d\xb1\xe4\xba\xac" }, // 東京
        { "\xf0\x9f\x8c\xa7", "\xf0\x9f\x8c\xa7" },                 // a four-byte character
        { "a\xff"
          "b\xc0\xaf"
          "c\xed\xa0\x80"
          "d\xe6\x9d",
          "abcd" }, // stray, overlong, surrogate, cut
        { "\xf4\x90\x80\x80"
          "x",
          "x" }, // above U+10FFFF
        { "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (cleanOutsideText (std::string_view (c.raw)), c.cleaned) << juce::String (c.raw).quoted();

        const auto asJuce = juce::String::fromUTF8 (c.cleaned.data(), (int) c.cleaned.size());
        EXPECT_EQ (cleanOutsideText (asJuce), asJuce);
    }
}

TEST (OutsideText, CutsAtACharacterBoundaryAfterTheLimit)
{
    std::string longCjk;
    for (int i = 0; i < 140000; ++i)
        longCjk += "\xe6\x9d\xb1";

    const auto cut = cleanOutsideText (std::string_view (longCjk));
    EXPECT_EQ (cut.size(), (size_t) maxOutsideTextChars * 3);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (cut.data(), (int) cut.size()));

    // Removed characters do not count.
    const std::string mixed = std::string (300, '\n') + "abc";
    EXPECT_EQ (cleanOutsideText (std::string_view (mixed), 2), "ab");

    const auto asJuce = cleanOutsideText (juce::String::repeatedString ("A", 1000000));
    EXPECT_EQ (asJuce.length(), maxOutsideTextChars);
}
