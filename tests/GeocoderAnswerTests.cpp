/*
 * Tests the readers of geocoder answers (readSearchAnswer, readReverseAnswer and readLookupName),
 * feeding raw JSON text through utf8 and checking what each takes or refuses. The search reader is
 * lenient field by field: numbers given as strings are read, texts of the wrong type become empty
 * and out-of-range numbers saturate. It still refuses a whole body that is not an array, is nested
 * too deep, is truncated or holds a number a double cannot hold. The last test carries a candidate
 * built from a hostile result through locationFromCandidate, saveSettings and loadSettings and
 * checks that the stored place reads back unchanged.
 */
#include "service/PlaceNaming.h"
#include "service/PlaceQuery.h"
#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/FakeGeocoder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Gives a test the candidate list as a value; only what readSearchAnswer put into the list is
// checked, not anything it returns.
std::vector<PlaceCandidate> readSearch (const std::string& body)
{
    std::vector<PlaceCandidate> found;
    readSearchAnswer (utf8 (body), found);
    return found;
}

// Wraps inner in depth brackets on each side, e.g. nested (2, "1") gives "[[1]]"; used to push a
// body past the readers' nesting limit.
std::string nested (int depth, const std::string& inner)
{
    return std::string ((size_t) depth, '[') + inner + std::string ((size_t) depth, ']');
}
} // namespace

// The first result shows the lenient reading: the id "4321", the lat "35.6" and the importance
// "0.61" are strings but are still read, and the rank 16.9 reads as 16. The empty name is replaced
// by the town, so the locality moves on to the suburb. The second result, whose name differs from
// its city, keeps the city as its locality. The third, whose name equals its city, again falls
// back to the suburb.
TEST (SearchAnswer, ReadsEveryFieldOfAResultLeniently)
{
    const auto found = readSearch (R"([{
        "osm_type": "way", "osm_id": "4321", "lat": "35.6", "lon": 139.7,
        "name": "", "addresstype": "town", "place_rank": 16.9, "importance": "0.61",
        "address": { "town": "Fuchu", "city_district": "Ignored", "suburb": "Koremasa", "province": "Tokyo",
                     "region": "Kanto", "country_code": "jp" } },
        { "lat": 1, "lon": 2, "name": "Somewhere", "osm_type": "", "address": { "city": "Big City",
          "state": "State", "country_code": "de" } },
        { "lat": 3, "lon": 4, "name": "Big City", "address": { "city": "Big City", "suburb": "Old Town" } }])");

    ASSERT_EQ (found.size(), 3u);
    const auto& first = found[0];
    // The osm_type "way" is kept as the single letter 'W'; the empty osm_type of the second result
    // gives 0.
    EXPECT_EQ (first.osmType, 'W');
    EXPECT_EQ (first.osmId, 4321);
    EXPECT_DOUBLE_EQ (first.lat, 35.6);
    EXPECT_DOUBLE_EQ (first.lon, 139.7);
    EXPECT_EQ (first.rawName, "");
    EXPECT_EQ (first.name, "Fuchu") << "the settlement stands in for a missing name";
    EXPECT_EQ (first.locality, "Koremasa") << "the settlement is the name, so the suburb is shown";
    EXPECT_EQ (first.region, "Tokyo") << "province before region";
    // A lower-case country_code is stored in upper case.
    EXPECT_EQ (first.countryCode, "JP");
    EXPECT_EQ (first.addressType, "town");
    EXPECT_EQ (first.placeRank, 16);
    EXPECT_DOUBLE_EQ (first.importance, 0.61);

    const auto& second = found[1];
    EXPECT_EQ (second.osmType, 0);
    EXPECT_EQ (second.osmId, 0);
    EXPECT_EQ (second.name, "Somewhere");
    EXPECT_EQ (second.locality, "Big City");
    EXPECT_EQ (second.region, "State");
    EXPECT_EQ (second.countryCode, "DE");
    EXPECT_EQ (second.placeRank, 0);
    EXPECT_DOUBLE_EQ (second.importance, 0.0);

    EXPECT_EQ (found[2].locality, "Old Town");
}

TEST (SearchAnswer, HostileAnswersGiveNothingOrOnlyWhatCanBeRead)
{
    struct Case
    {
        const char* what;
        std::string body;
        size_t count;
    };
    // About 40000 small results, enough to bring the body close to the answer cap.
    std::string huge = "[";
    for (int i = 0; i < 40000; ++i)
        huge += std::string (i > 0 ? "," : "") + R"({"lat":1,"lon":)" + std::to_string (i % 180) +
                R"(,"name":"P)" + std::to_string (i) + "\"}";
    huge += "]";

    // 25 results; the case below expects the list to be cut to maxSearchResults rather than read
    // in full.
    std::string many = "[";
    for (int i = 0; i < 25; ++i)
        many +=
            std::string (i > 0 ? "," : "") + R"({"lat":2,"lon":)" + std::to_string (i) + R"(,"name":"Q"})";
    many += "]";

    // A body that breaks anywhere, whether truncated or holding 1e999, yields no results at all,
    // even when a readable element comes before the break. Elements that lack a coordinate or have
    // one that is not a number are skipped one by one.
    const std::vector<Case> cases {
        { "not JSON", "<html>busy</html>", 0 },
        { "an object", R"({"lat":1,"lon":2,"name":"A"})", 0 },
        { "a string", R"("[{\"lat\":1,\"lon\":2}]")", 0 },
        { "nested too deep", nested (200, R"({"lat":1,"lon":2})"), 0 },
        { "elements of the wrong type", R"([1, "x", null, true, [1,2]])", 0 },
        { "coordinates of the wrong type", R"([{"lat":{},"lon":2},{"lat":[1],"lon":2},{"lat":"1a","lon":2}])",
          0 },
        { "a missing coordinate", R"([{"lat":1,"name":"A"},{"lon":1,"name":"B"}])", 0 },
        { "more results than asked for", many, maxSearchResults },
        { "truncated", R"([{"lat":1,"lon":2,"name":"A"},{"lat":)", 0 },
        { "a number beyond a double's range", R"([{"lat":1,"lon":2,"name":"A"},{"lat":1e999,"lon":2}])", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (readSearch (c.body).size(), c.count);
    }

    // Near the answer cap: refused whole or cut to what a search asks for, never read in full.
    EXPECT_LE (readSearch (huge).size(), (size_t) maxSearchResults);
}

// Saturation in numbers: osm_id 1e300 becomes the int64 maximum, place_rank -1e300 becomes the
// int32 minimum and an id of -99999999999999999999999 becomes the int64 minimum.
TEST (SearchAnswer, TextsOfTheWrongTypeReadAsEmptyAndNumbersSaturate)
{
    const auto found = readSearch (R"([{"lat":1e300,"lon":-1e300,"name":7,"osm_type":["way"],"osm_id":1e300,
        "place_rank":-1e300,"importance":1e308,"addresstype":{},"address":["city","Nowhere"]},
        {"lat":10,"lon":20,"name":"A\u0001B\nC\t\"\\","osm_id":-99999999999999999999999,"address":{"city":5,
         "country_code":"jp"}}])");

    ASSERT_EQ (found.size(), 2u);
    const auto& wild = found[0];
    EXPECT_EQ (wild.name, "");
    EXPECT_EQ (wild.osmType, 0);
    EXPECT_EQ (wild.osmId, std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (wild.placeRank, std::numeric_limits<int32_t>::min());
    EXPECT_EQ (wild.addressType, "");
    EXPECT_EQ (wild.countryCode, "");
    // Ranking for "A" keeps only the second result, because the first has no name and lies off the
    // earth.
    EXPECT_TRUE (rankCandidates (found, "A").size() == 1u)
        << "no name and coordinates off the earth: not usable";

    const auto& odd = found[1];
    EXPECT_EQ (odd.name, "ABC\"\\") << "control characters dropped, escapes read";
    EXPECT_EQ (odd.osmId, std::numeric_limits<juce::int64>::min());
    // A city given as the number 5 is of the wrong type, so the locality stays empty.
    EXPECT_EQ (odd.locality, "");
}

// Even "error": null makes the reader refuse: only the absence of an error key is accepted,
// together with an address object that holds a settlement as a string.
TEST (ReverseAnswer, RefusesAnythingButAnObjectWithASettlementAndNoError)
{
    struct Case
    {
        const char* what;
        std::string body;
        bool read;
    };
    const std::vector<Case> cases {
        { "a settlement", R"({"address":{"village":"V"}})", true },
        { "error null", R"({"error":null,"address":{"village":"V"}})", false },
        { "error text", R"({"error":"Unable to geocode"})", false },
        { "an array", R"([{"address":{"village":"V"}}])", false },
        { "no address", R"({"name":"V"})", false },
        { "an address of the wrong type", R"({"address":"V"})", false },
        { "a settlement of the wrong type", R"({"address":{"city":["V"],"town":{"x":1}}})", false },
        { "nested too deep", R"({"address":)" + nested (100, "1") + "}", false },
        { "not JSON", "V", false },
    };

    for (const auto& c : cases)
    {
        ReverseAnswer answer;
        EXPECT_EQ (readReverseAnswer (utf8 (c.body), answer), c.read) << c.what;
    }
}

// A refused lookup must leave the output untouched, which the preset "before" shows.
TEST (LookupAnswer, TakesOnlyANonEmptyNameOfTheFirstElement)
{
    struct Case
    {
        std::string body;
        const char* name; // nullptr: refused
    };
    const std::vector<Case> cases {
        { R"([{"name":"N"},{"name":"M"}])", "N" },
        { R"([{"name":""},{"name":"M"}])", nullptr },
        { R"([{"name":7}])", nullptr },
        { R"([{"display_name":"N"}])", nullptr },
        { R"([])", nullptr },
        { R"(["N"])", nullptr },
        { R"({"name":"N"})", nullptr },
        { nested (70, R"({"name":"N"})"), nullptr },
    };

    for (const auto& c : cases)
    {
        juce::String name = "before";
        EXPECT_EQ (readLookupName (utf8 (c.body), name), c.name != nullptr) << c.body;
        EXPECT_EQ (name, c.name != nullptr ? juce::String (c.name) : juce::String ("before"));
    }
}

TEST (SearchAnswer, APlaceMadeFromAHostileResultSurvivesTheSettingsFile)
{
    ScratchFolder scratch;
    // The service is built only so that locationFromCandidate can turn the candidate into a
    // Location.
    auto service = WeatherService (closedServiceConfig());

    const auto found = readSearch (
        R"([{"lat":"-12.3456","lon":"45.6789","name":"Line\nBreak \u0007Bell \"Quote\" \\ \u0000 NUL",
        "osm_type":"w\u00e9","osm_id":77,"address":{"country_code":"\u00e9\u0001x"}}])");
    ASSERT_EQ (found.size(), 1u);

    Settings settings;
    settings.location = service.locationFromCandidate (found.front());
    ASSERT_TRUE (settings.location.valid);
    EXPECT_EQ (settings.location.detailOsm, "W77");
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), settings));

    Settings read;
    ASSERT_TRUE (loadSettings (scratch.settingsFile(), read));
    const auto& stored = read.location;
    // The name holds a newline, a bell character, quotes, a backslash and a NUL escape; whatever
    // survived into the Location must come back from the file identical.
    EXPECT_EQ (stored.name, settings.location.name);
    EXPECT_EQ (stored.detail, settings.location.detail);
    EXPECT_EQ (stored.country, settings.location.country);
    EXPECT_EQ (stored.detailOsm, "W77");
    EXPECT_DOUBLE_EQ (stored.lat, -12.35);
    EXPECT_DOUBLE_EQ (stored.lon, 45.68);
    EXPECT_EQ (stored.time, settings.location.time);
}
