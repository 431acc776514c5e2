/*
 * Checks that settings are written in an exact layout (UTF-8 without a byte order mark, CRLF line
 * ends, fixed key order) and that loadSettings turns any file into a usable record, converting,
 * clamping or dropping each key by its own rule. Most tests write raw bytes into a ScratchFolder's
 * settings file with writeBytes, then load them into a default Settings through loadJson, which
 * also checks whether the file counted as an object. fullRecord serves both as the reference for
 * exact bytes and as a sentinel: after any failed load, expectSameSettings proves that the record
 * was left untouched. The failing-write tests confirm that the previous file and its folder
 * survive with no temporary file left behind. The last group compares formatJsonDouble and
 * formatJsonUtf8 with JUCE's own JSON output.
 */
#include "SettingsTestSupport.h"

#include "service/SettingsJsonWriter.h"
#include "shared/OutsideText.h"
#include "support/SettingsRoundTrip.h"

#include <gmock/gmock.h>

#include <limits>
#include <sys/stat.h>

using namespace settingstest;

namespace
{
// UTF-8 written out as bytes, so that the test does not depend on the source file's encoding.
const char* const tokyo = "\xe6\x9d\xb1\xe4\xba\xac";                           // 東京
const char* const chiyoda = "\xe5\x8d\x83\xe4\xbb\xa3\xe7\x94\xb0\xe5\x8c\xba"; // 千代田区

// Every field differs from its default, so a round trip that loses any field shows up. The float
// values are binary fractions such as 21.5, 0.25 and 7.25, which print without float noise, as the
// exact-bytes test needs. geoId is 0 because loading always resets it to 0.
Settings fullRecord()
{
    Settings settings;
    settings.autoLocation = false;
    settings.language = LanguageModes::japanese;

    auto& place = settings.location;
    place.valid = true;
    place.lat = 35.68;
    place.lon = 139.77;
    place.name = utf8 (tokyo);
    place.source = "city";
    place.country = "JP";
    place.geoId = 0;
    place.detail = utf8 (chiyoda);
    place.detailOsm = "R1543125";
    place.nameOk = true;
    place.time = 1700000000123;

    settings.hasLastWeather = true;
    settings.lastWeatherLat = 35.68;
    settings.lastWeatherLon = 139.77;
    auto& observation = settings.lastWeather;
    observation.temperature = 21.5f;
    observation.precipitation = 0.25f;
    observation.snowfall = 0.0f;
    observation.wind = 3.5f;
    observation.gust = 7.25f;
    observation.humidity = 64.0f;
    observation.cloudCover = 87.5f;
    observation.pressure = 1008.5f;
    observation.isDay = false;
    observation.condition = 1;
    settings.lastWeatherTime = 1700000001234;
    return settings;
}

// Comparing field by field means a failure names the field that differs, instead of reporting a
// whole-record mismatch.
void expectSameLocation (const Location& actual, const Location& expected)
{
    EXPECT_EQ (actual.valid, expected.valid);
    EXPECT_EQ (actual.lat, expected.lat);
    EXPECT_EQ (actual.lon, expected.lon);
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.source, expected.source);
    EXPECT_EQ (actual.country, expected.country);
    EXPECT_EQ (actual.geoId, expected.geoId);
    EXPECT_EQ (actual.detail, expected.detail);
    EXPECT_EQ (actual.detailOsm, expected.detailOsm);
    EXPECT_EQ (actual.nameOk, expected.nameOk);
    EXPECT_EQ (actual.time, expected.time);
}

void expectSameSettings (const Settings& actual, const Settings& expected)
{
    EXPECT_EQ (actual.autoLocation, expected.autoLocation);
    EXPECT_EQ (actual.language, expected.language);
    expectSameLocation (actual.location, expected.location);
    EXPECT_EQ (actual.hasLastWeather, expected.hasLastWeather);
    EXPECT_EQ (actual.lastWeatherLat, expected.lastWeatherLat);
    EXPECT_EQ (actual.lastWeatherLon, expected.lastWeatherLon);
    // The observation is compared as a whole with its operator==. It is not split into fields like
    // the place is.
    EXPECT_EQ (actual.lastWeather, expected.lastWeather);
    EXPECT_EQ (actual.lastWeatherTime, expected.lastWeatherTime);
}

// Each line gets CRLF, then the last two bytes are cut off, so the text ends on the final line
// with no line end. An empty list gives an empty string.
std::string crlfLines (std::initializer_list<const char*> lines)
{
    std::string text;
    for (const auto* line : lines)
        text += std::string (line) + "\r\n";
    return text.substr (0, text.size() - 2); // no line end after the closing bracket
}

// Loads a file holding the given JSON text into a default record.
Settings loadJson (const ScratchFolder& scratch, const std::string& json, bool expectObject = true)
{
    const auto file = scratch.settingsFile();
    writeBytes (file, json);
    Settings settings;
    EXPECT_EQ (loadSettings (file, settings), expectObject) << json;
    return settings;
}

// For example, withLoc (R"("lat": 1)") gives {"loc": {"lat": 1}}.
std::string withLoc (const std::string& locBody)
{
    return R"({"loc": {)" + locBody + "}}";
}

std::string withLastWeather (const std::string& body)
{
    // A valid place sits beside the observation, so tests can confirm that the rest of the file
    // still loads when the observation is dropped.
    return R"({"loc": {"lat": 35.68, "lon": 139.77}, "lastWeather": {)" + body + "}}";
}

} // namespace

//==============================================================================
TEST (SettingsFile, ExactBytesOfAFullRecord)
{
    ScratchFolder scratch;
    // The writer adds coordDigits and nameRule, which are not fields of the record, and writes
    // isDay as the number 0 under "d".
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), fullRecord()));

    const auto expected = crlfLines ({
        "{",
        R"(  "autoLocation": false,)",
        R"(  "language": "ja",)",
        R"(  "loc": {)",
        R"(    "lat": 35.68,)",
        R"(    "lon": 139.77,)",
        "    \"name\": \"\xe6\x9d\xb1\xe4\xba\xac\",",
        R"(    "source": "city",)",
        R"(    "country": "JP",)",
        R"(    "geoId": 0,)",
        "    \"detail\": \"\xe5\x8d\x83\xe4\xbb\xa3\xe7\x94\xb0\xe5\x8c\xba\",",
        R"(    "detailOsm": "R1543125",)",
        R"(    "nameOk": true,)",
        R"(    "time": 1700000000123,)",
        R"(    "coordDigits": 2,)",
        R"(    "nameRule": 2)",
        R"(  },)",
        R"(  "lastWeather": {)",
        R"(    "lat": 35.68,)",
        R"(    "lon": 139.77,)",
        R"(    "t": 21.5,)",
        R"(    "r": 0.25,)",
        R"(    "s": 0.0,)",
        R"(    "w": 3.5,)",
        R"(    "g": 7.25,)",
        R"(    "h": 64.0,)",
        R"(    "c": 87.5,)",
        R"(    "p": 1008.5,)",
        R"(    "d": 0,)",
        R"(    "k": 1,)",
        R"(    "time": 1700000001234)",
        R"(  })",
        "}",
    });

    EXPECT_EQ (readBytes (scratch.settingsFile()), expected);
}

TEST (SettingsFile, WithoutPlaceOrObservationOnlyTheTopKeysAreWritten)
{
    ScratchFolder scratch;
    // A default record has no valid place and no observation, so neither the "loc" block nor the
    // "lastWeather" block is written.
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), Settings()));

    EXPECT_EQ (readBytes (scratch.settingsFile()),
               "{\r\n  \"autoLocation\": true,\r\n  \"language\": \"auto\"\r\n}");
}

TEST (SettingsFile, RoundTripKeepsEveryField)
{
    ScratchFolder scratch;

    auto original = fullRecord();
    // Every field is changed again from fullRecord. The new values include a negative longitude, a
    // name needing JSON escapes with a four-byte character, the largest int64 as the time, and
    // floats at both ends of the float range.
    original.autoLocation = true;
    original.language = LanguageModes::english;
    original.location.lat = -33.87;
    original.location.lon = -151.21;
    original.location.name = utf8 ("Quote \" back\\slash /slash tab line \xf0\x9f\x98\x80");
    original.location.source = "auto";
    original.location.country = "";
    original.location.detailOsm = "N7";
    original.location.time = std::numeric_limits<juce::int64>::max();
    original.lastWeatherLat = 35.7;
    original.lastWeatherLon = 139.7;
    auto& observation = original.lastWeather;
    observation.temperature = -12.34f;
    observation.precipitation = 0.1f;
    observation.snowfall = 1.0e-7f;
    observation.wind = 123456.7f;
    observation.gust = std::numeric_limits<float>::max();
    observation.humidity = 99.99f;
    observation.cloudCover = -std::numeric_limits<float>::max();
    observation.pressure = 1013.25f;
    observation.isDay = true;
    observation.condition = 2;
    original.lastWeatherTime = 1;

    ASSERT_TRUE (saveSettings (scratch.settingsFile(), original));
    // loadOrFail reads the file back. Each field must come back exactly as it was saved.
    expectSameSettings (loadOrFail (scratch.settingsFile()), original);
}

TEST (SettingsFile, NamesAreUtf8WithoutByteOrderMarkAndEveryLineEndsInCrLf)
{
    ScratchFolder scratch;
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), fullRecord()));
    const auto bytes = readBytes (scratch.settingsFile());

    ASSERT_FALSE (bytes.empty());
    // The three bytes checked are the UTF-8 byte order mark, which must not start the file.
    EXPECT_NE (bytes.substr (0, 3), "\xef\xbb\xbf");
    EXPECT_EQ (bytes.front(), '{');
    EXPECT_THAT (bytes, testing::HasSubstr (tokyo));
    EXPECT_THAT (bytes, testing::Not (testing::HasSubstr ("\\u")));

    // The file starts with '{', so a line feed is never at index 0 and bytes[i - 1] stays inside
    // the string.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '\n')
        {
            EXPECT_EQ (bytes[i - 1], '\r') << "bare line feed at byte " << i;
        }
    }
}

TEST (SettingsFile, WritingCreatesTheMissingFolders)
{
    ScratchFolder scratch;
    // Three folder levels above the file do not exist yet, and saveSettings has to create all of
    // them.
    const auto file = scratch.folder.getChildFile ("a/b/Pluvikon/settings.json");

    ASSERT_TRUE (saveSettings (file, fullRecord()));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (entriesIn (file.getParentDirectory()), 1u) << "no temporary file left behind";
}

TEST (SettingsFile, TheWriteTimeGivenIsTheFilesOwn)
{
    ScratchFolder scratch;
    // The out parameter receives the time the file itself reports, so a caller can later compare
    // it with the file on disk.
    juce::int64 writeTime = 0;

    ASSERT_TRUE (saveSettings (scratch.settingsFile(), fullRecord(), writeTime));
    EXPECT_GT (writeTime, 0);
    EXPECT_EQ (writeTime, fileWriteTime (scratch.settingsFile()));
}

//==============================================================================
TEST (SettingsFile, NoFileNoFolderNoPathLeaveTheRecordUntouched)
{
    ScratchFolder scratch;
    const auto sentinel = fullRecord();

    // Four paths that cannot be read: no path at all, a missing file, a folder at the file's path,
    // and a named pipe. Opening the pipe as a plain file would wait for a writer.
    const juce::File folderInPlace = scratch.settingsFile();
    const juce::File fifo = scratch.folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& file :
         { juce::File(), scratch.folder.getChildFile ("missing.json"), folderInPlace, fifo })
    {
        if (file == folderInPlace)
            folderInPlace.createDirectory();

        auto settings = sentinel;
        EXPECT_FALSE (loadSettings (file, settings)) << file.getFullPathName();
        expectSameSettings (settings, sentinel);
    }
}

TEST (SettingsFile, AnythingButAJsonObjectLeavesTheRecordUntouched)
{
    ScratchFolder scratch;
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), fullRecord()));
    const auto valid = readBytes (scratch.settingsFile());

    // The fixed seed gives the same 4096 random bytes on every run.
    std::string garbage (4096, '\0');
    juce::Random random (1234);
    for (auto& byte : garbage)
        byte = (char) random.nextInt (256);

    // This is valid JSON, over 20 MB of it, and must still be refused.
    const std::string hugeObject = "{\"autoLocation\": false," + std::string (20 * 1024 * 1024, ' ') + "}";

    const std::vector<std::pair<const char*, std::string>> cases {
        { "empty", "" },
        { "not JSON", "autoLocation = false" },
        { "truncated", valid.substr (0, valid.size() / 2) },
        { "binary", garbage },
        { "array", "[{\"autoLocation\": false}]" },
        { "string", "\"autoLocation\"" },
        { "number", "42" },
        { "null", "null" },
        { "deeply nested arrays", std::string (200000, '[') },
        { "deeply nested objects", "{\"a\": " + std::string (100000, '{') },
        { "20 MB", hugeObject },
        // The UTF-8 mark says what the rest is: the UTF-16 mark behind it is no mark but two bytes that no
        // UTF-8 text holds. Read as UTF-16, this would be the empty object.
        { "a UTF-16 mark behind the UTF-8 mark", std::string ("\xef\xbb\xbf\xfe\xff\x00\x7b\x00\x7d", 9) },
    };

    const auto sentinel = fullRecord();
    for (const auto& [name, bytes] : cases)
    {
        writeBytes (scratch.settingsFile(), bytes);
        auto settings = sentinel;
        EXPECT_FALSE (loadSettings (scratch.settingsFile(), settings)) << name;
        expectSameSettings (settings, sentinel);
    }
}

TEST (SettingsFile, AnObjectWithoutUsableKeysGivesTheDefaults)
{
    ScratchFolder scratch;
    // Each key is present but has the wrong type, so each keeps its default: "loc" is a string,
    // "lastWeather" is an array, and "other" is unknown.
    const auto settings = loadJson (scratch, R"({"other": 1, "loc": "Tokyo", "lastWeather": [1, 2]})");
    expectSameSettings (settings, Settings());
}

TEST (SettingsFile, AByteOrderMarkBeforeTheTextIsDropped)
{
    ScratchFolder scratch;
    EXPECT_EQ (loadJson (scratch, "\xef\xbb\xbf{\"language\": \"ja\"}").language, LanguageModes::japanese);

    // A mark alone, a mark followed by blanks, or an incomplete mark leaves no object, so each
    // load must report failure.
    for (const std::string bytes : { "\xef\xbb\xbf", "\xef\xbb\xbf  ", "\xef\xbb" })
        loadJson (scratch, bytes, false);
}

TEST (SettingsFile, AUtf16MarkAtTheStartReadsTheTextAsUtf16)
{
    ScratchFolder scratch;
    const std::string json = R"({"language": "ja"})";

    // Each ASCII byte is widened with a zero byte, placed before it for big-endian and after it
    // for little-endian. For example, '{' becomes "\0{" and "{\0".
    std::string bigEndian = "\xfe\xff", littleEndian = "\xff\xfe";
    for (const auto c : json)
    {
        bigEndian += std::string ({ '\0', c });
        littleEndian += std::string ({ c, '\0' });
    }

    EXPECT_EQ (loadJson (scratch, bigEndian).language, LanguageModes::japanese);
    EXPECT_EQ (loadJson (scratch, littleEndian).language, LanguageModes::japanese);
}

namespace
{
// A whole record whose place has the given name, as a UTF-16 text.
std::u16string recordNamed (const std::u16string& name)
{
    // The record has CRLF line ends, a place with the current coordDigits and nameRule (so nameOk
    // stays true), and an observation. expectRecordNamed can then check that the rest of the file
    // reads alongside the name.
    return u"{\r\n  \"autoLocation\": false,\r\n  \"language\": \"ja\",\r\n"
           u"  \"loc\": {\"lat\": 35.68, \"lon\": 139.77, \"name\": \"" +
           name +
           u"\", \"source\": \"city\", \"nameOk\": true, \"coordDigits\": 2, \"nameRule\": 2},\r\n"
           u"  \"lastWeather\": {\"lat\": 35.68, \"lon\": 139.77, \"t\": 21.5, \"time\": 1700000001234}\r\n}";
}

void expectRecordNamed (const Settings& settings, const char* utf8Name)
{
    EXPECT_FALSE (settings.autoLocation);
    EXPECT_EQ (settings.language, LanguageModes::japanese);
    EXPECT_TRUE (settings.location.valid);
    EXPECT_EQ (settings.location.name, utf8 (utf8Name));
    EXPECT_TRUE (settings.location.nameOk);
    EXPECT_TRUE (settings.hasLastWeather);
    EXPECT_EQ (settings.lastWeather.temperature, 21.5f);
    EXPECT_EQ (settings.lastWeatherTime, 1700000001234);
}
} // namespace

// Characters beyond the basic plane take two units in UTF-16; each pair is one character. One broken
// character must not cost the file: a half without its partner reads as U+FFFD, as a text editor shows it.
TEST (SettingsFile, AUtf16FileJoinsItsSurrogatePairsAndReplacesAHalfWithoutItsPartner)
{
    ScratchFolder scratch;
    const std::vector<std::pair<std::u16string, const char*>> names {
        { u"Tokyo \U0001F5FC", "Tokyo \xf0\x9f\x97\xbc" },
        { u"\U00020BB7\u91ce\u5bb6", "\xf0\xa0\xae\xb7\xe9\x87\x8e\xe5\xae\xb6" },
        { u"\U00010000 \U0010FFFF", "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf" },
        { u"Tokyo \xD83D!", "Tokyo \xef\xbf\xbd!" },
        { u"Tokyo \xDDFC!", "Tokyo \xef\xbf\xbd!" },
        { u"Tokyo \xD83D", "Tokyo \xef\xbf\xbd" },
        { u"\xDDFC\xD83D", "\xef\xbf\xbd\xef\xbf\xbd" },
        { u"\xD83D\xD83D\xDDFC", "\xef\xbf\xbd\xf0\x9f\x97\xbc" },
        { u"\xD83D\xDDFC\xDDFC", "\xf0\x9f\x97\xbc\xef\xbf\xbd" },
    };

    for (const auto& [name, expected] : names)
        for (const bool bigEndian : { false, true })
        {
            SCOPED_TRACE (std::string (expected) + (bigEndian ? ", big-endian" : ", little-endian"));
            // utf16File encodes the whole record in the chosen byte order. Each name is tried in
            // both byte orders.
            expectRecordNamed (loadJson (scratch, utf16File (recordNamed (name), bigEndian)), expected);
        }
}

// A byte after the last whole unit belongs to no character: it is left out, and the text before it reads.
TEST (SettingsFile, AUtf16FileWithAnOddByteAtTheEndReadsWithoutIt)
{
    ScratchFolder scratch;
    for (const bool bigEndian : { false, true })
        for (const std::string oddByte : { "\x00", "\xd8", "\x7d" })
        {
            SCOPED_TRACE (bigEndian ? "big-endian" : "little-endian");
            // One extra byte after a complete UTF-16 text leaves an odd length. That byte is the
            // only thing that must be lost.
            const auto bytes = utf16File (recordNamed (u"Tokyo \U0001F5FC"), bigEndian) + oddByte;
            expectRecordNamed (loadJson (scratch, bytes), "Tokyo \xf0\x9f\x97\xbc");
        }
}

TEST (SettingsFile, AutoLocationConvertsAsVarDoes)
{
    ScratchFolder scratch;
    // The values follow juce::var's bool conversion: nonzero numbers and objects are true, and
    // null is false. The text "yes" is true while the text "false" is false.
    const std::vector<std::pair<std::string, bool>> cases {
        { "true", true },    { "false", false },     { "1", true },     { "0", false }, { "0.5", true },
        { "\"yes\"", true }, { "\"false\"", false }, { "null", false }, { "{}", true },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (loadJson (scratch, "{\"autoLocation\": " + value + "}").autoLocation, expected) << value;

    // An empty object keeps the default, which is automatic location.
    EXPECT_TRUE (loadJson (scratch, "{}").autoLocation) << "missing";
}

TEST (SettingsFile, LanguageIsExactlyEnOrJa)
{
    ScratchFolder scratch;
    // Only the exact lowercase "en" and "ja" are accepted. Any other case, spacing, type or null
    // gives mode 0, the automatic language.
    const std::vector<std::pair<std::string, LanguageMode>> cases {
        { "\"en\"", 1 }, { "\"ja\"", 2 },  { "\"JA\"", 0 }, { "\"En\"", 0 }, { "\"auto\"", 0 },
        { "\"\"", 0 },   { "\"ja \"", 0 }, { "2", 0 },      { "null", 0 },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (loadJson (scratch, "{\"language\": " + value + "}").language, expected) << value;

    // Going the other way, modes 0, 1 and 2 are written as "auto", "en" and "ja".
    for (const auto& [mode, text] :
         { std::pair<LanguageMode, const char*> { 0, "\"auto\"" }, { 1, "\"en\"" }, { 2, "\"ja\"" } })
    {
        Settings settings;
        settings.language = mode;
        ASSERT_TRUE (saveSettings (scratch.settingsFile(), settings));
        EXPECT_THAT (readBytes (scratch.settingsFile()),
                     testing::HasSubstr (std::string ("\"language\": ") + text));
    }
}

TEST (SettingsFile, PlaceNeedsReadableValidCoordinates)
{
    ScratchFolder scratch;
    struct Case
    {
        std::string loc;
        bool valid;
        double lat, lon;
    };
    // Coordinates may be numbers or numeric text with blanks around them, and the bounds ±90 and
    // ±180 are inclusive. The point 0,0, a missing longitude, non-numeric text, text beyond a
    // double's range and booleans all make the place invalid and reset both coordinates to 0.
    const std::vector<Case> cases {
        { R"("lat": "35.68", "lon": 139.77)", true, 35.68, 139.77 },
        { R"("lat": " 35.68 ", "lon": "139.77")", true, 35.68, 139.77 },
        { R"("lat": -90, "lon": -180)", true, -90.0, -180.0 },
        { R"("lat": 90, "lon": 180)", true, 90.0, 180.0 },
        { R"("lat": 0, "lon": 0)", false, 0, 0 },
        { R"("lat": 90.001, "lon": 0)", false, 0, 0 },
        { R"("lat": 0, "lon": -180.5)", false, 0, 0 },
        { R"("lat": 35)", false, 0, 0 },
        { R"("lat": "north", "lon": 139)", false, 0, 0 },
        { R"("lat": "1e400", "lon": 1)", false, 0, 0 },
        { R"("lat": "1e4294967297", "lon": "1e4294967298")", false, 0, 0 },
        { R"("lat": true, "lon": 1)", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto place = loadJson (scratch, withLoc (c.loc)).location;
        EXPECT_EQ (place.valid, c.valid) << c.loc;
        EXPECT_EQ (place.lat, c.lat) << c.loc;
        EXPECT_EQ (place.lon, c.lon) << c.loc;
    }

    // A "loc" that is an array rather than an object gives no place.
    EXPECT_FALSE (loadJson (scratch, R"({"loc": [35.68, 139.77]})").location.valid);
}

TEST (SettingsFile, PlaceFieldsTakeTheirDefaultsWhenMissing)
{
    ScratchFolder scratch;
    // Only the coordinates are given, so every other place field shows its default, including
    // source "auto" and nameOk false.
    const auto place = loadJson (scratch, withLoc (R"("lat": 35.68, "lon": 139.77)")).location;

    EXPECT_TRUE (place.valid);
    EXPECT_EQ (place.name, "");
    EXPECT_EQ (place.source, "auto");
    EXPECT_EQ (place.country, "");
    EXPECT_EQ (place.geoId, 0);
    EXPECT_EQ (place.detail, "");
    EXPECT_EQ (place.detailOsm, "");
    EXPECT_FALSE (place.nameOk);
    EXPECT_EQ (place.time, 0);
}

TEST (SettingsFile, MigrationRulesApplyInOrder)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* name;
        std::string fields;
        bool nameOk;
        juce::int64 time;
    };
    const std::string current = R"("coordDigits": 2, "nameRule": 2, )";
    // With coordDigits and nameRule current (2, also given as "2", 2.7 or huge values), nameOk and
    // time are kept. Old digits with an automatic or missing source clear both nameOk and time.
    // Old digits with a city source, or an old naming rule, clear only nameOk. A nonzero geoId
    // also clears nameOk, and geoId is always read back as 0.
    const std::vector<Case> cases {
        { "current automatic", current + R"("source": "auto", "geoId": 0)", true, 5000 },
        { "current city", current + R"("source": "city")", true, 5000 },
        { "digits given as text", R"("coordDigits": "2", "nameRule": 2.7, "source": "auto")", true, 5000 },
        { "old digits, automatic", R"("nameRule": 2, "source": "auto")", false, 0 },
        { "old digits, source missing", R"("nameRule": 2)", false, 0 },
        { "old digits 1, automatic", R"("coordDigits": 1, "nameRule": 2, "source": "auto")", false, 0 },
        { "old digits, city", R"("nameRule": 2, "source": "city")", false, 5000 },
        { "old naming rule", R"("coordDigits": 2, "source": "auto")", false, 5000 },
        { "geocoder id", current + R"("source": "auto", "geoId": 12345)", false, 5000 },
        { "huge digits count", R"("coordDigits": 1e300, "nameRule": 99999999999, "source": "auto")", true,
          5000 },
    };

    for (const auto& c : cases)
    {
        const auto place =
            loadJson (scratch,
                      withLoc (R"("lat": 35.68, "lon": 139.77, "nameOk": true, "time": 5000, )" + c.fields))
                .location;
        EXPECT_TRUE (place.valid) << c.name;
        EXPECT_EQ (place.nameOk, c.nameOk) << c.name;
        EXPECT_EQ (place.time, c.time) << c.name;
        EXPECT_EQ (place.geoId, 0) << c.name;
    }
}

TEST (SettingsFile, GeocoderReferenceIsKeptOnlyInItsOwnForm)
{
    ScratchFolder scratch;
    // Only N, W or R followed by one or more digits, with nothing else, is kept. Lowercase, other
    // letters, blanks, added characters and non-text values all leave detailOsm empty.
    const std::vector<std::pair<std::string, const char*>> cases {
        { "\"N123\"", "N123" }, { "\"W1\"", "W1" }, { "\"R9876543210\"", "R9876543210" },
        { "\"n123\"", "" },     { "\"X12\"", "" },  { "\"N\"", "" },
        { "\"N12a\"", "" },     { "\"N 12\"", "" }, { "\"R1&q=x\"", "" },
        { "\" N12\"", "" },     { "\"\"", "" },     { "12", "" },
        { "\"R1/../2\"", "" },  { "{}", "" },
    };

    for (const auto& [value, expected] : cases)
    {
        const auto place =
            loadJson (scratch, withLoc (R"("lat": 35.68, "lon": 139.77, "detailOsm": )" + value)).location;
        EXPECT_EQ (place.detailOsm, expected) << value;
    }
}

TEST (SettingsFile, PlaceIntegersSaturate)
{
    ScratchFolder scratch;
    const auto max = std::numeric_limits<juce::int64>::max();
    const auto min = std::numeric_limits<juce::int64>::min();

    // Times may be given as numbers, as exponent notation or as text. Values past the int64 range
    // saturate at its maximum or minimum instead of wrapping.
    const std::vector<std::pair<std::string, juce::int64>> cases {
        { "1700000000123", 1700000000123 },
        { "1.7e12", 1700000000000 },
        { "\"1700000000123\"", 1700000000123 },
        { "1e300", max },
        { "-1e300", min },
        { "123456789012345678901234567890", max },
        { "-123456789012345678901234567890", min },
        { "\"99999999999999999999999\"", max },
    };

    for (const auto& [value, expected] : cases)
    {
        const auto place =
            loadJson (
                scratch,
                withLoc (R"("coordDigits": 2, "nameRule": 2, "lat": 35.68, "lon": 139.77, "time": )" + value))
                .location;
        EXPECT_EQ (place.time, expected) << value;
    }
}

//==============================================================================
TEST (SettingsFile, StoredObservationReadRules)
{
    ScratchFolder scratch;
    struct Case
    {
        std::string fields;
        bool has;
        bool isDay;
        int32_t condition;
        juce::int64 time;
    };
    const std::string base = R"("lat": 35.68, "lon": 139.77, "t": 21.5, )";
    const auto max = std::numeric_limits<juce::int64>::max();
    // k is truncated and clamped to 0..2, so 1.9 gives 1, 7 gives 2 and -1 gives 0. isDay is false
    // only when d is 0.5 or less, and it defaults to true. time is truncated to an integer and
    // must stay positive, so 0.9 becomes 0 and the observation is absent.
    const std::vector<Case> cases {
        { base + R"("time": 1700000000000)", true, true, 0, 1700000000000 },
        { base + R"("k": 7, "time": 5)", true, true, 2, 5 },
        { base + R"("k": -1, "time": 5)", true, true, 0, 5 },
        { base + R"("k": 1.9, "time": 5)", true, true, 1, 5 },
        { base + R"("k": "2", "time": 5)", true, true, 2, 5 },
        { base + R"("k": 1e30, "time": 5)", true, true, 2, 5 },
        { base + R"("k": -1e30, "time": 5)", true, true, 0, 5 },
        { base + R"("d": 0.5, "time": 5)", true, false, 0, 5 },
        { base + R"("d": 0.51, "time": 5)", true, true, 0, 5 },
        { base + R"("d": 0, "time": 5)", true, false, 0, 5 },
        { base + R"("time": 1999.9)", true, true, 0, 1999 },
        { base + R"("time": "1700000000000")", true, true, 0, 1700000000000 },
        { base + R"("time": 1e300)", true, true, 0, max },
        { base + R"("time": 123456789012345678901234567890)", true, true, 0, max },
        { base + R"("time": 0)", false, true, 0, 0 },
        { base + R"("time": -5)", false, true, 0, -5 },
        { base + R"("time": -123456789012345678901234567890)", false, true, 0,
          std::numeric_limits<juce::int64>::min() },
        { base + R"("time": 0.9)", false, true, 0, 0 },
        { R"("lat": 35.68, "lon": 139.77, "t": 21.5)", false, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto settings = loadJson (scratch, withLastWeather (c.fields));
        EXPECT_EQ (settings.hasLastWeather, c.has) << c.fields;
        EXPECT_EQ (settings.lastWeather.isDay, c.isDay) << c.fields;
        EXPECT_EQ (settings.lastWeather.condition, c.condition) << c.fields;
        // The time is compared only when an observation was kept. An absent observation's time is
        // not checked.
        if (c.has)
        {
            EXPECT_EQ (settings.lastWeatherTime, c.time) << c.fields;
        }
    }
}

TEST (SettingsFile, StoredObservationNeedsPlaceAndTemperature)
{
    ScratchFolder scratch;
    // Removing lat, lon or t in turn, or giving t as non-numeric text, each leaves no observation.
    for (const std::string fields :
         { R"("lon": 139.77, "t": 21.5, "time": 5)", R"("lat": 35.68, "t": 21.5, "time": 5)",
           R"("lat": 35.68, "lon": 139.77, "time": 5)",
           R"("lat": 35.68, "lon": 139.77, "t": "warm", "time": 5)" })
    {
        EXPECT_FALSE (loadJson (scratch, withLastWeather (fields)).hasLastWeather) << fields;
    }

    // Text numbers count, and the coordinates need not be a valid place.
    const auto settings =
        loadJson (scratch, R"({"lastWeather": {"lat": "0", "lon": 500, "t": "-3.5", "time": 5}})");
    EXPECT_TRUE (settings.hasLastWeather);
    EXPECT_EQ (settings.lastWeatherLat, 0.0);
    EXPECT_EQ (settings.lastWeatherLon, 500.0);
    EXPECT_EQ (settings.lastWeather.temperature, -3.5f);
}

TEST (SettingsFile, StoredObservationOptionalFieldsKeepTheDefaults)
{
    ScratchFolder scratch;
    const auto settings =
        loadJson (scratch, withLastWeather (R"("lat": 1, "lon": 2, "t": 30, "w": "12.5", "time": 9)"));

    ASSERT_TRUE (settings.hasLastWeather);
    WeatherObservation expected;
    expected.temperature = 30.0f;
    expected.wind = 12.5f;
    EXPECT_EQ (settings.lastWeather, expected);
    EXPECT_EQ (settings.lastWeatherTime, 9);
}

// A value outside float range has no finite float, so it drops the whole observation. That applies
// to -1e39 and 3.5e38, to the text "4e38", and to lat or lon given as text beyond a double's
// range. The place in the same file still loads.
TEST (SettingsFile, NonFiniteStoredValuesMakeTheObservationAbsent)
{
    ScratchFolder scratch;
    for (const std::string fields : {
             R"("lat": 1, "lon": 2, "t": 20, "p": -1e39, "time": 5)",
             R"("lat": 1, "lon": 2, "t": 20, "h": 3.5e38, "time": 5)",
             R"("lat": 1, "lon": 2, "t": "4e38", "time": 5)",
             R"("lat": 1, "lon": "-1e400", "t": 20, "time": 5)",
             R"("lat": "1e4294967297", "lon": 2, "t": 20, "time": 5)",
         })
    {
        const auto settings = loadJson (scratch, withLastWeather (fields));
        EXPECT_FALSE (settings.hasLastWeather) << fields;
        EXPECT_TRUE (settings.location.valid) << "the rest of the file still counts";
    }

    // A number written as text beyond a double's range is no number: an optional field keeps its default.
    const auto withoutWind =
        loadJson (scratch, withLastWeather (R"("lat": 1, "lon": 2, "t": 20, "w": "1e999", "time": 5)"));
    EXPECT_TRUE (withoutWind.hasLastWeather);
    EXPECT_EQ (withoutWind.lastWeather.wind, WeatherObservation().wind);

    // A JSON number beyond a double's range is no JSON the parser takes: the whole file is unreadable.
    for (const std::string number : { "1e400", "-1e400", "1e4294967297" })
        loadJson (scratch, withLastWeather (R"("lat": 1, "lon": 2, "t": )" + number + R"(, "time": 5)"),
                  false);

    // The largest float is still a number.
    const auto settings = loadJson (
        scratch, withLastWeather (R"("lat": 1, "lon": 2, "t": 20, "g": 3.4028234663852886e38, "time": 5)"));
    EXPECT_TRUE (settings.hasLastWeather);
    EXPECT_EQ (settings.lastWeather.gust, std::numeric_limits<float>::max());
}

//==============================================================================
TEST (SettingsFileRoundTrip, TextsOfAnyLengthAndContentAreWrittenAsTheyReadBack)
{
    // The terminating zero is appended because CharPointer_UTF32 reads up to a zero. Code points
    // that are not valid characters can therefore be put into a juce::String.
    const auto fromCodePoints = [] (std::vector<juce::juce_wchar> characters)
    {
        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (characters.data()));
    };

    const std::vector<std::pair<const char*, juce::String>> cases {
        { "a million A", juce::String::repeatedString ("A", 1000000) },
        { "140 000 CJK characters", juce::String::repeatedString (utf8 (tokyo), 70000) },
        { "a line break", "Paris\nsecond line" },
        { "controls, DEL, C1 and the separators",
          fromCodePoints ({ 'a', 1, 0x1f, 0x7f, 0x85, 0x9f, 0x2028, 0x2029, 'b' }) },
        { "a thousand DEL, each six bytes as an escape", juce::String::repeatedString ("\x7f", 1000) },
        { "quotes and backslashes, each two bytes written", juce::String::repeatedString ("\"\\", 300) },
        { "four-byte characters past the bound", juce::String::repeatedString ("\xf0\x9f\x8c\xa7", 300) },
        { "a surrogate and a value past U+10FFFF", fromCodePoints ({ 'a', 0xd800, 'b', 0x110000, 'c' }) },
        { "nothing", {} },
    };

    ScratchFolder scratch;
    for (const auto& [name, text] : cases)
    {
        auto record = fullRecord();
        // One text goes into all four text fields of the place, so every text field is checked
        // with the same content.
        record.location.name = record.location.detail = record.location.source = record.location.country =
            text;
        // An empty answer from brokenPromises means the record passed every round-trip check.
        EXPECT_EQ (SettingsRoundTrip::brokenPromises (record, scratch.settingsFile()), "") << name;
    }

    // The largest doubles, which sixteen digits round up past every double, still read back.
    auto largest = fullRecord();
    // formatJsonDouble caps these values at 1.797693134862315e308, a string that still parses to a
    // finite double.
    largest.lastWeatherLat = std::numeric_limits<double>::max();
    largest.lastWeatherLon = -std::numeric_limits<double>::max();
    EXPECT_EQ (SettingsRoundTrip::brokenPromises (largest, scratch.settingsFile()), "");

    // A search answer's name and detail of a million characters each stay a small file that holds the city.
    auto record = fullRecord();
    // The writer keeps at most maxOutsideTextChars of each text, so the file stays under 4096
    // bytes and the name reads back cut to that length.
    record.location.name = record.location.detail = juce::String::repeatedString ("A", 1000000);
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), record));
    EXPECT_LT (scratch.settingsFile().getSize(), 4096);
    const auto read = loadOrFail (scratch.settingsFile());
    EXPECT_EQ (read.location.name, juce::String::repeatedString ("A", maxOutsideTextChars));
    EXPECT_FALSE (read.autoLocation);
}

TEST (SettingsFileRoundTrip, SeededRecordsWriteReadAndWriteAgainToTheSameBytes)
{
    ScratchFolder scratch;
    juce::Random random (20261214);

    // The fixed seed makes all 400 rounds repeat exactly from run to run.
    for (int round = 0; round < 400; ++round)
    {
        // The numbers part, then four texts, mostly short, sometimes past the bound, now and then huge.
        std::string bytes (64 + (size_t) random.nextInt (64), '\0');
        for (auto& byte : bytes)
            byte = (char) random.nextInt (256);

        for (int text = 0; text < 4; ++text)
        {
            // Roughly one text in ten is long: up to 300000 bytes one time in twenty, up to 2000
            // otherwise. The rest are under 40 bytes. The bytes run from 1 to 255, so the zero
            // after each text is its only terminator.
            const auto length = random.nextInt (10) == 0
                                    ? random.nextInt (random.nextInt (20) == 0 ? 300000 : 2000)
                                    : random.nextInt (40);
            for (int i = 0; i < length; ++i)
                bytes += (char) (1 + random.nextInt (255));
            bytes += '\0';
        }

        // recordFrom builds a record from the random numeric bytes and the four zero-terminated
        // texts.
        const auto record = SettingsRoundTrip::recordFrom (bytes);
        ASSERT_EQ (SettingsRoundTrip::brokenPromises (record, scratch.settingsFile()), "")
            << "round " << round;
    }
}

//==============================================================================
TEST (SettingsFile, NoPathMeansNoWrite)
{
    // A default juce::File has no path. The root-level file is checked before and after, so the
    // failed save must not create it.
    const auto rootFile = juce::File ("/Pluvikon/settings.json");
    const bool existedBefore = rootFile.exists();

    EXPECT_FALSE (saveSettings (juce::File(), fullRecord()));
    EXPECT_EQ (rootFile.exists(), existedBefore);
}

TEST (SettingsFile, WriteFailsWhenTheFolderCannotBeMade)
{
    // Permission bits do not stop root, but a regular file where the folder should be stops everyone.
    ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile ("Pluvikon");
    writeBytes (blocker, "not a folder");

    EXPECT_FALSE (saveSettings (blocker.getChildFile ("settings.json"), fullRecord()));
    // The save fails, and the regular file in the folder's place still holds its bytes.
    EXPECT_EQ (readBytes (blocker), "not a folder");
}

TEST (SettingsFile, WriteFailsWhenAFolderStandsInTheFilesPlace)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    // The folder standing at the file's path is given a child, so the save cannot replace it with
    // a file.
    ASSERT_TRUE (file.getChildFile ("keep").createDirectory());

    EXPECT_FALSE (saveSettings (file, fullRecord()));
    EXPECT_TRUE (file.getChildFile ("keep").isDirectory());
    EXPECT_EQ (entriesIn (file.getParentDirectory()), 1u) << "no temporary file left behind";
}

TEST (SettingsFile, WriteCutShortLeavesThePreviousFileIntact)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    ASSERT_TRUE (saveSettings (file, Settings()));
    const auto previousBytes = readBytes (file);
    const auto previousTime = writeTimeNs (file);

    bool saved = true;
    {
        // While this object exists, any file larger than 64 bytes cannot be written. The full
        // record is far longer, so its write is cut short partway through.
        const FileSizeLimit limit (64);
        ASSERT_TRUE (limit.active);
        saved = saveSettings (file, fullRecord());
    }

    EXPECT_FALSE (saved);
    EXPECT_EQ (readBytes (file), previousBytes);
    // Both the bytes and the nanosecond write time stay unchanged, so the earlier file was not
    // rewritten either.
    EXPECT_EQ (writeTimeNs (file), previousTime);
    EXPECT_EQ (entriesIn (file.getParentDirectory()), 1u) << "no temporary file left behind";
}

//==============================================================================
TEST (SettingsJsonWriter, NumbersAsJuceWritesThemWithAtMost15Places)
{
    // Whole numbers keep a ".0", very large and very small values use exponent notation, and a
    // widened float shows its binary value. NaN and both infinities are written as null, since
    // JSON has no other form for them.
    const std::vector<std::pair<double, const char*>> cases {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 1013.0, "1013.0" },
        { -90.0, "-90.0" },
        { 35.68, "35.68" },
        { 139.77, "139.77" },
        { 0.25, "0.25" },
        { (double) 0.1f, "0.100000001490116" },
        { (double) 20.3f, "20.29999923706055" },
        { 1.0e-7, "1.0e-7" },
        { 1234567.0, "1.234567e6" },
        { 1700000000123.0, "1.700000000123e12" },
        { -2.5e-6, "-2.5e-6" },
        { 1.797693134862315e308, "1.797693134862315e308" },
        // Sixteen digits would round these up to 1.797693134862316e308, beyond every double.
        { std::nextafter (1.797693134862315e308, std::numeric_limits<double>::infinity()),
          "1.797693134862315e308" },
        { -std::numeric_limits<double>::max(), "-1.797693134862315e308" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (formatJsonDouble (value), expected) << value;

    // Where JUCE needs no more than 15 places, every value reads exactly as JUCE writes it.
    juce::Random random (42);
    for (int i = 0; i < 2000; ++i)
    {
        // The magnitudes run from 1e-10 to 1e20 with a random sign. Outside the range from 1e-5 to
        // 1, the output must match juce::var exactly. Inside that range, only the count of places
        // after the point is checked, and it must be at most 15.
        const auto magnitude = std::pow (10.0, random.nextDouble() * 30.0 - 10.0);
        const auto value = (random.nextBool() ? -1.0 : 1.0) * magnitude;
        if (magnitude >= 1.0 || magnitude <= 1.0e-5)
            EXPECT_EQ (formatJsonDouble (value), juce::var (value).toString().toStdString()) << value;
        else
            EXPECT_LE (formatJsonDouble (value).size() - formatJsonDouble (value).find ('.') - 1, 15u)
                << value;
    }
}

TEST (SettingsJsonWriter, LayoutMatchesJuceForAsciiValues)
{
    juce::DynamicObject::Ptr inner (new juce::DynamicObject());
    inner->setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var>(),
                                                         juce::var (new juce::DynamicObject()) });
    inner->setProperty ("empty", juce::var (new juce::DynamicObject()));
    inner->setProperty ("big", (juce::int64) 1 << 40);
    inner->setProperty ("none", juce::var());

    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("flag", false);
    root->setProperty ("number", 1234.5);
    root->setProperty ("inner", juce::var (inner.get()));

    const juce::var value (root.get());
    // The false asks JUCE for its multi-line layout, so nesting, empty arrays and objects, a
    // 64-bit integer and an undefined value must all be laid out the way JUCE writes them.
    EXPECT_EQ (formatJsonUtf8 (value), juce::JSON::toString (value, false).toStdString());
}

TEST (SettingsJsonWriter, TextIsUtf8WithJsonEscapes)
{
    // The text holds every character JSON escapes specially, two control characters, DEL, the
    // forward slash and non-ASCII text.
    const auto text = utf8 ("\"\\/\b\f\n\r\t\x01\x1f\x7f \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80");
    const auto written = formatJsonUtf8 (text);

    EXPECT_EQ (written,
               "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80\"");

    juce::var parsed;
    // Wrapping the output in brackets lets JUCE parse it as an array. Its only element must equal
    // the original text.
    ASSERT_TRUE (
        juce::JSON::parse ("[" + juce::String::fromUTF8 (written.data(), (int) written.size()) + "]", parsed)
            .wasOk());
    EXPECT_EQ (parsed[0].toString(), text);
}
