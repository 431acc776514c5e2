/*
 * Tests how the UI typeface is chosen and built. uiTypefaceCandidates gives an ordered list of
 * family names, and firstInstalledTypeface returns the earliest candidate found by exact,
 * case-sensitive whole-name match in an installed list. UiTypefaceSearch calls its listing
 * callback once and keeps the answer, even an empty one. makeFontOfFamily falls back to JUCE's
 * default sans-serif for an empty family, and makeUiFont uses the process-wide choice. The last
 * two tests depend on the fonts installed on the machine and render text to see that Japanese
 * glyphs are really drawn.
 */
#include "editor/UiTypeface.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (UiTypeface, TheFirstInstalledCandidateWinsByItsExactWholeName)
{
    const struct
    {
        juce::StringArray installed;
        const char* expected;
    } cases[] = {
        { {}, "" },
        { { "DejaVu Sans", "Nimbus Sans" }, "" },
        { { "Segoe UI", "Meiryo UI", "Arial" }, "Meiryo UI" },
        { { "Arial", "Yu Gothic UI", "Meiryo UI" }, "Yu Gothic UI" },
        { { "meiryo ui", "MEIRYO UI", "Meiryo UI Bold", " Meiryo UI", "Meiryo UI " }, "" },
        { { "Meiryo U", "Arial Black", "Arial" }, "Arial" },
        { { "Arial", "Segoe UI", "VL PGothic" }, "VL PGothic" },
        { { "IPAPGothic", "BIZ UDPGothic", "Helvetica" }, "BIZ UDPGothic" },
        { { "BIZ UDPGothic", "Meiryo" }, "Meiryo" },
        { { "BIZ UDGothic", "biz udpgothic" }, "" },
    };

    // The candidate order decides, not the installed order: for { "Segoe UI", "Meiryo UI", "Arial"
    // } the answer is Meiryo UI because it stands before Segoe UI among the candidates.
    // Lower-case, padded, prefixed or longer names never match, and an empty result means no
    // candidate is installed.
    for (const auto& c : cases)
        EXPECT_EQ (firstInstalledTypeface (c.installed, uiTypefaceCandidates()), c.expected)
            << c.installed.joinIntoString (" | ");
}

TEST (UiTypeface, LinuxJapaneseFamiliesComeAfterTheJapaneseCandidatesAndBeforeTheLatinOnes)
{
    const juce::StringArray expected {
        "Yu Gothic UI", "Meiryo UI", "Hiragino Sans",  "Hiragino Kaku Gothic ProN",
        "Yu Gothic",    "Meiryo",    "BIZ UDPGothic",  "IPAPGothic",
        "VL PGothic",   "Segoe UI",  "Helvetica Neue", "Helvetica",
        "Arial"
    };
    // The list order is the priority order: Japanese UI families first, then the Linux Japanese
    // families, then the Latin ones.
    EXPECT_EQ (uiTypefaceCandidates(), expected);
}

TEST (UiTypeface, TheSearchRunsOnceAndKeepsItsAnswer)
{
    for (const bool firstFindsOne : { true, false })
    {
        int listings = 0;
        juce::StringArray installed;
        if (firstFindsOne)
            installed.add ("Arial");

        // The callback counts its calls and returns the installed list it captures by reference,
        // so a second call would see the later insertion; the count of 1 proves it is never called
        // again, even after a search that found nothing.
        UiTypefaceSearch search { [&]
                                  {
                                      ++listings;
                                      return installed;
                                  } };

        const juce::String first = search.chosenName();
        installed.insert (0, "Yu Gothic UI"); // installed later in the same process: not noticed
        EXPECT_EQ (search.chosenName(), first);
        EXPECT_EQ (search.chosenName(), firstFindsOne ? "Arial" : "");
        EXPECT_EQ (listings, 1);
    }
}

TEST (UiTypeface, WithoutAFamilyFontsUseJuceDefaultSansSerifAtTheRequestedHeightAndStyle)
{
    const struct
    {
        const char* family;
        int style;
        float height;
    } cases[] = { { "", juce::Font::plain, 12.5f }, { "", juce::Font::bold, 14.0f }, { "Arial", 1, 11.0f } };

    for (const auto& c : cases)
    {
        const auto font = makeFontOfFamily (c.family, c.style, c.height);
        // Only an empty family falls back to JUCE's default sans-serif name; any other family name
        // is kept as given.
        const auto expectedName = juce::String (c.family).isEmpty()
                                      ? juce::Font::getDefaultSansSerifFontName()
                                      : juce::String (c.family);
        EXPECT_EQ (font.getTypefaceName(), expectedName);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.isBold(), c.style == juce::Font::bold);
        EXPECT_FALSE (font.isItalic());
    }
}

TEST (UiTypeface, ThisMachineChoosesAJapaneseFamilyOnceForTheProcess)
{
    // The setup script installs BIZ UDPGothic as single-font files, which JUCE 7 lists.
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains ("BIZ UDPGothic"));
    // chooseUiTypeface returns BIZ UDPGothic here, so no earlier candidate is installed on this
    // machine, and makeUiFont builds its fonts from that family with the requested style.
    EXPECT_EQ (chooseUiTypeface(), "BIZ UDPGothic");
    EXPECT_EQ (makeUiFont (juce::Font::bold, 13.0f).getTypefaceName(), "BIZ UDPGothic");
    EXPECT_TRUE (makeUiFont (juce::Font::bold, 13.0f).isBold());
}

TEST (UiTypeface, JapaneseTextDrawnWithTheUiFontHasRealGlyphs)
{
    // A missing glyph is drawn as the same empty box (or nothing) whatever the character, so two different
    // words that draw the same pixels were not really drawn.
    const auto draw = [] (const juce::Font& font, const char* text)
    {
        // Draws the text in white, centred in a 96 by 32 image, so that images of different words
        // can be compared pixel for pixel.
        return renderDrawing (96, 32,
                              [&] (juce::Graphics& g)
                              {
                                  g.setColour (juce::Colours::white);
                                  g.setFont (font);
                                  g.drawText (utf8 (text), juce::Rectangle<int> (0, 0, 96, 32),
                                              juce::Justification::centred, false);
                              });
    };

    const char* const missingGlyph = "\xee\x80\x80"; // U+E000, private use: no font here draws it

    for (const int style : { juce::Font::plain, juce::Font::bold })
    {
        const auto font = makeUiFont (style, 20.0f);
        const auto rain = draw (font, "雨");
        const auto snow = draw (font, "雪");
        const auto settings = draw (font, "設定");

        // Counting at threshold 64, rain must leave more than 30 ink pixels, differ from the
        // missing glyph and from snow, and the two characters of the word must differ from each
        // other.
        EXPECT_GT (countInkPixels (rain, {}, 64), 30) << "style " << style;
        EXPECT_FALSE (sameImage (rain, draw (font, missingGlyph))) << "style " << style;
        EXPECT_FALSE (sameImage (rain, snow)) << "style " << style;
        EXPECT_FALSE (sameImage (draw (font, "設"), draw (font, "定"))) << "style " << style;
        // The two-character word must spread over more ink columns than the single character.
        EXPECT_GT (inkColumns (settings, 64).getLength(), inkColumns (rain, 64).getLength());
    }

    // The probe itself: JUCE's default sans-serif on Linux has no Japanese, and there it tells nothing apart.
    const auto fallback = makeFontOfFamily ({}, juce::Font::plain, 20.0f);
    // With the fallback font, different characters and the missing glyph draw identical images;
    // this shows the comparison can fail, so the differences above come from the UI font's own
    // glyphs.
    EXPECT_TRUE (sameImage (draw (fallback, "雨"), draw (fallback, "雪")));
    EXPECT_TRUE (sameImage (draw (fallback, "雨"), draw (fallback, missingGlyph)));
}
