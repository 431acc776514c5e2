#include "shared/OutsideText.h"

#include "service/IpLocation.h"
#include "service/JsonReading.h"
#include "service/PlaceNaming.h"
#include "service/SettingsFile.h"
#include "support/ReaderPromises.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

//==============================================================================
// The same cleaning where the texts are read: every reader of an answer and the settings file's reader.
TEST (OutsideTextReaders, EveryReaderCleansAndBoundsTheTextsItKeeps)
{
    const struct
    {
        const char* what;
        std::string json; // the text as a JSON string holds it, escapes included
        juce::String kept;
    } cases[] = {
        { "a line break", R"(Paris\nsecond line)", "Parissecond line" },
        { "a NUL", R"(Paris\u0000after)", "Parisafter" },
        { "C1 and the line separator", R"(Pa\u0085ri\u2028s)", "Paris" },
        // Half a megabyte each for the name and the detail of a settings file within the reader's cap.
        { "half a million characters", std::string (500000, 'A'),
          juce::String::repeatedString ("A", maxOutsideTextChars) },
    };
    const std::string country = R"("f\u0000r")";

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = "\"" + c.json + "\"";
        const auto kept = c.kept.toStdString();

        std::vector<PlaceCandidate> found;
        readSearchAnswer (ReaderPromises::bodyAsReceived (
                              R"([{"lat":"48.85","lon":"2.35","osm_type":"relation","osm_id":7444,"name":)" +
                              text + R"(,"address":{"state":)" + text + R"(,"country_code":)" + country +
                              "}}]"),
                          found);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0].name, kept);
        EXPECT_EQ (found[0].rawName, kept);
        EXPECT_EQ (found[0].region, kept);
        EXPECT_EQ (found[0].countryCode, "FR");
        EXPECT_EQ (found[0].label(), kept + ", FR") << "one line in the menu";

        ReverseAnswer reverse;
        ASSERT_TRUE (
            readReverseAnswer (ReaderPromises::bodyAsReceived (R"({"address":{"city":)" + text +
                                                               R"(,"country_code":)" + country + "}}"),
                               reverse));
        EXPECT_EQ (reverse.settlement, kept);
        EXPECT_EQ (reverse.countryCode, "FR");

        juce::String ownName;
        ASSERT_TRUE (readLookupName (ReaderPromises::bodyAsReceived (R"([{"name":)" + text + "}]"), ownName));
        EXPECT_EQ (ownName, c.kept);

        double lat = 0.0, lon = 0.0;
        juce::String name, code;
        ASSERT_TRUE (parseIpLocation (
            parseJson (R"({"lat":48.85,"lon":2.35,"city":)" + text + R"(,"countryCode":)" + country + "}"),
            lat, lon, name, code));
        EXPECT_EQ (name, c.kept);
        EXPECT_EQ (code, "FR");

        const auto file = scratch.settingsFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (R"({"loc":{"lat":48.85,"lon":2.35,"name":)" + text +
                                           R"(,"detail":)" + text + R"(,"country":)" + country + "}}"));
        Settings settings;
        ASSERT_TRUE (loadSettings (file, settings));
        EXPECT_EQ (settings.location.name, c.kept);
        EXPECT_EQ (settings.location.detail, c.kept);
        EXPECT_EQ (settings.location.country, "fr");
    }
}

TEST (OutsideTextReaders, ATextOfControlCharactersAloneGivesWayToTheNextKey)
{
    double lat = 0.0, lon = 0.0;
    juce::String name, code;
    ASSERT_TRUE (
        parseIpLocation (parseJson (R"({"lat":48.85,"lon":2.35,"city":"\n\u2028","region":"Ile-de-France"})"),
                         lat, lon, name, code));
    EXPECT_EQ (name, "Ile-de-France");
}

// Texts are measured as JUCE measures them, also where JUCE's checks let a character written longer than it
// needs through: such a NUL ends the text for JUCE, and the readers must see the same text either way.
TEST (OutsideText, MeasuresATextAsJuceDoes)
{
    const std::vector<std::string> texts {
        "",
        "Paris",
        "\xe6\x9d\xb1\xe4\xba\xac",                                    // CJK
        "\xe0\xb8\x81\xe0\xb8\xa3",                                    // Thai: a real E0 lead
        "\xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", // the ends of the lengths
        "\xed\xa0\xbd\xed\xb7\xbc",                                    // surrogates, as JUCE takes them
        "{\"a\":1}\xc0\x80 after",                                     // an overlong NUL
        "a\xc1\x81"
        "b",                                    // an overlong letter
        "a\xe0\x80\x80 b \xe0\x9f\xbf",         // overlong in three bytes
        "a\xf0\x80\x80\x80 b \xf0\x8f\xbf\xbf", // and in four
        "\xe6\x9d\xb1\xc0\x80\xe4\xba\xac",
    };

    for (const auto& text : texts)
    {
        const auto juceText = juce::String::createStringFromData (text.data(), (int) text.size());
        SCOPED_TRACE (juce::String::toHexString (text.data(), (int) text.size()).toStdString());
        EXPECT_EQ (utf8BytesOf (juceText), juceText.getNumBytesAsUTF8());
    }
}
