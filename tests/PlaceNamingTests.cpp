/*
 * Checks how WeatherService names a Location by asking a local fake geocoder server for reverse
 * and lookup answers, including the exact requests it sends, in order, with their accept-language
 * parameter. A table test first maps country codes to geocoder languages. Case tables then drive
 * nameLocation and locationFromCandidate against a NamingGeocoder, whose /reverse answers depend
 * on the language asked. Each case builds a fresh fake server and a service pointed at it through
 * makeService, so recorded requests never carry over between cases. The expectations fix which
 * Location fields naming may change and which must stay as they were.
 */
#include "service/PlaceNaming.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/FakeGeocoder.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Expected name in the ja answers; the cases compare place.name against it through utf8.
const std::string fuchuCity = "\xe5\xba\x9c\xe4\xb8\xad\xe5\xb8\x82"; // 府中市

using Address = std::vector<std::pair<std::string, std::string>>;

// Builds a valid Location with fixed coordinates and the name "Provider Name". Failing cases
// expect that name to survive unchanged, so a failure is told apart from a rename. Only source and
// country vary between cases.
Location placeToName (const char* source, const char* country)
{
    Location place;
    place.valid = true;
    place.lat = 35.67;
    place.lon = 139.48;
    place.name = "Provider Name";
    place.source = source;
    place.country = country;
    return place;
}

// A geocoder whose reverse answers depend on the language asked in; a language without an answer gets 404.
class NamingGeocoder
{
public:
    // Each /reverse request is matched on its accept-language parameter against the map, which the
    // lambda captures by value so it outlives the constructor argument. /lookup answers are served
    // one per request in the given order. That route is registered only when at least one answer
    // is given, so an empty vector leaves /lookup unrouted.
    NamingGeocoder (std::map<std::string, FakeAnswer> reverseByLanguage, std::vector<FakeAnswer> lookup)
    {
        server.answerWith ("/reverse",
                           [reverseByLanguage] (const RecordedRequest& request)
                           {
                               const auto found = reverseByLanguage.find (request.param ("accept-language"));
                               return found != reverseByLanguage.end() ? found->second
                                                                       : FakeAnswer::json ("{}", 404);
                           });
        if (!lookup.empty())
            server.answerInTurn ("/lookup", std::move (lookup));
    }

    // Path and language of every request, in order.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> list;
        // Entries take the form "/reverse ja", the same form the cases' asked lists are compared
        // against.
        for (const auto& request : server.requests())
            list.push_back (request.path + " " + request.param ("accept-language"));
        return list;
    }

    // Public so tests can hand it to makeService and query requestsTo or connectionCount directly.
    FakeHttpServer server;
};

// Starts from closedServiceConfig and changes only geocoderHost, so every naming request reaches
// the fake server. Callers declare the server before the service so it outlives the service's
// calls.
WeatherService makeService (FakeHttpServer& geocoder)
{
    auto config = closedServiceConfig();
    config.endpoints.geocoderHost = geocoder.hostAndPort();
    return WeatherService (config);
}
} // namespace

// Each row pairs a language with the countries that map to it. The second list shows matching
// ignores case ("jp" gives ja, "bR" gives pt), while empty, unlisted, three-letter, one-letter,
// space-padded and non-ASCII codes all fall back to en.
TEST (GeocoderLanguage, EachListedCountryHasItsLanguageAndEveryOtherEnglish)
{
    const std::vector<std::pair<const char*, std::vector<const char*>>> table {
        { "ja", { "JP" } },
        { "ko", { "KR" } },
        { "zh", { "CN", "TW", "HK", "MO" } },
        { "th", { "TH" } },
        { "vi", { "VN" } },
        { "id", { "ID" } },
        { "ru", { "RU" } },
        { "uk", { "UA" } },
        { "de", { "DE", "AT" } },
        { "fr", { "FR" } },
        { "es", { "ES", "MX", "AR", "CL", "CO", "PE" } },
        { "it", { "IT" } },
        { "pt", { "PT", "BR" } },
        { "tr", { "TR" } },
        { "pl", { "PL" } },
        { "nl", { "NL" } },
        { "sv", { "SE" } },
        { "da", { "DK" } },
        { "fi", { "FI" } },
        { "cs", { "CZ" } },
        { "el", { "GR" } },
        { "hu", { "HU" } },
        { "ro", { "RO" } },
        { "he", { "IL" } },
        { "ar", { "SA", "EG", "AE" } },
    };

    // Counts countries, not languages: zh adds 4 and es adds 6.
    size_t rows = 0;
    for (const auto& [language, countries] : table)
        for (const auto* country : countries)
        {
            EXPECT_EQ (geocoderLanguageForCountry (country), language) << country;
            ++rows;
        }
    // Ties the table above to geocoderLanguages one entry per country, so a country added there
    // without a row here fails this check.
    EXPECT_EQ (rows, geocoderLanguages.size());

    for (const auto& [code, language] :
         std::vector<std::pair<std::string, std::string>> { { "jp", "ja" },
                                                            { "bR", "pt" },
                                                            { "", "en" },
                                                            { "GB", "en" },
                                                            { "US", "en" },
                                                            { "JPN", "en" },
                                                            { "J", "en" },
                                                            { " JP", "en" },
                                                            { "\xef\xbc\xaa\xef\xbc\xb0", "en" } })
        EXPECT_EQ (geocoderLanguageForCountry (code), language) << code;
}

TEST (PlaceNaming, NamesInTheCountrysLanguageWithDistrictRepeatAndLookup)
{
    // One naming scenario: the starting place, the reverse answers by language, the queued lookup
    // answers, the exact requests expected, and the resulting name and country.
    struct Case
    {
        const char* what;
        Location place;
        std::map<std::string, FakeAnswer> reverse;
        std::vector<FakeAnswer> lookup;
        // Exact sequence of "path language" strings the service must send; an extra or reordered
        // request fails the case.
        std::vector<std::string> asked;
        const char* name; // nullptr: the naming fails and the name stays
        const char* country;
    };

    // A place picked as a city, with a detail and a detailOsm reference. Its variants drop the
    // reference or give a country outside the language table. The cases use them to show that
    // lookup is asked only when detailOsm is set, and that an unknown country sends the first
    // reverse in en.
    auto chosen = placeToName ("city", "JP");
    chosen.detail = "Fuchu";
    chosen.detailOsm = "R123";
    auto chosenWithoutReference = chosen;
    chosenWithoutReference.detailOsm = "";
    auto chosenOfOtherCountry = chosen;
    chosenOfOtherCountry.country = "XX";

    // Wraps reverseAnswer for plain address pairs; the cases that call FakeAnswer::json directly
    // need bodies reverseAnswer does not build, such as an error property or a top-level array.
    const auto json = [] (const Address& address) { return FakeAnswer::json (reverseAnswer (address)); };
    const Address fuchuJp { { "city", fuchuCity }, { "country_code", "jp" } };

    // Traced rules: an unknown country asks in en and asks again only when the answer's
    // country_code maps to another language ("jp" gives a second request in ja, "gb" stays en).
    // The country is stored upper-cased. A city_district different from the city gives "D, C"; one
    // equal to the city gives way to county ("K, C"). A lookup name is put before the settlement
    // unless equal to it. Without detailOsm, the existing detail takes that place.
    const std::vector<Case> cases {
        { "a place in JP: one request in ja",
          placeToName ("auto", "JP"),
          { { "ja", json (fuchuJp) } },
          {},
          { "/reverse ja" },
          fuchuCity.c_str(),
          "JP" },
        { "unknown country: asked again in the answer's language",
          placeToName ("auto", ""),
          { { "en", json ({ { "city", "Fuchu" }, { "country_code", "jp" } }) }, { "ja", json (fuchuJp) } },
          {},
          { "/reverse en", "/reverse ja" },
          fuchuCity.c_str(),
          "JP" },
        { "a three-letter country is unknown too",
          placeToName ("auto", "JPN"),
          { { "en", json ({ { "city", "Fuchu" }, { "country_code", "JP" } }) }, { "ja", json (fuchuJp) } },
          {},
          { "/reverse en", "/reverse ja" },
          fuchuCity.c_str(),
          "JP" },
        { "unknown country answered in the same language: no repeat",
          placeToName ("auto", ""),
          { { "en", json ({ { "town", "Ely" }, { "country_code", "gb" } }) } },
          {},
          { "/reverse en" },
          "Ely",
          "GB" },
        { "unknown country and none in the answer",
          placeToName ("auto", ""),
          { { "en", json ({ { "village", "Nowhere" } }) } },
          {},
          { "/reverse en" },
          "Nowhere",
          "" },
        { "a known country is never asked again",
          placeToName ("auto", "JP"),
          { { "ja", json ({ { "city", "Busan" }, { "country_code", "kr" } }) } },
          {},
          { "/reverse ja" },
          "Busan",
          "KR" },
        { "only a suburb",
          placeToName ("auto", "JP"),
          { { "ja", json ({ { "suburb", "Koenji" } }) } },
          {},
          { "/reverse ja" },
          "Koenji",
          "JP" },
        { "a district apart from the city",
          placeToName ("auto", "JP"),
          { { "ja", json ({ { "city", "C" }, { "city_district", "D" } }) } },
          {},
          { "/reverse ja" },
          "D, C",
          "JP" },
        { "a district equal to the city gives way to the county",
          placeToName ("auto", "JP"),
          { { "ja", json ({ { "city", "C" }, { "city_district", "C" }, { "county", "K" } }) } },
          {},
          { "/reverse ja" },
          "K, C",
          "JP" },
        { "a district without a city is no district",
          placeToName ("auto", "JP"),
          { { "ja", json ({ { "city_district", "D" }, { "county", "K" } }) } },
          {},
          { "/reverse ja" },
          "D",
          "JP" },
        { "an error property of any value fails",
          placeToName ("auto", "JP"),
          { { "ja", FakeAnswer::json (R"({"error":false,"address":{"city":"C"}})") } },
          {},
          { "/reverse ja" },
          nullptr,
          "JP" },
        { "no settlement fails",
          placeToName ("auto", "JP"),
          { { "ja", json ({ { "county", "K" }, { "state", "S" } }) } },
          {},
          { "/reverse ja" },
          nullptr,
          "JP" },
        { "an answer that is no object fails",
          placeToName ("auto", "JP"),
          { { "ja", FakeAnswer::json (R"([{"address":{"city":"C"}}])") } },
          {},
          { "/reverse ja" },
          nullptr,
          "JP" },
        { "no answer fails", placeToName ("auto", "JP"), {}, {}, { "/reverse ja" }, nullptr, "JP" },
        { "a chosen city takes its own name from the lookup",
          chosen,
          { { "ja", json ({ { "city", "S" } }) } },
          { FakeAnswer::json (lookupAnswer ("N")) },
          { "/reverse ja", "/lookup ja" },
          "N, S",
          "JP" },
        { "an own name equal to the settlement is shown once",
          chosen,
          { { "ja", json ({ { "city", "S" } }) } },
          { FakeAnswer::json (lookupAnswer ("S")) },
          { "/reverse ja", "/lookup ja" },
          "S",
          "JP" },
        { "an empty lookup fails after the country was taken",
          chosenOfOtherCountry,
          { { "en", json ({ { "city", "S" }, { "country_code", "jp" } }) } },
          { FakeAnswer::json ("[]") },
          { "/reverse en", "/lookup ja" },
          nullptr,
          "JP" },
        { "a chosen city without reference keeps its search name",
          chosenWithoutReference,
          { { "ja", json ({ { "city", "S" } }) } },
          {},
          { "/reverse ja" },
          "Fuchu, S",
          "JP" },
    };

    // Every case gets its own server and service, so asked() sees only that case's requests.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NamingGeocoder geocoder (c.reverse, c.lookup);
        auto service = makeService (geocoder.server);

        // Naming works on a copy so c.place stays the reference for the fields that must not
        // change.
        auto place = c.place;
        service.nameLocation (place);

        EXPECT_EQ (geocoder.asked(), c.asked);
        EXPECT_EQ (place.nameOk, c.name != nullptr);
        // On failure the name must be the original "Provider Name"; on success it is compared
        // after utf8 conversion since expected names may hold multi-byte text.
        EXPECT_EQ (place.name, c.name != nullptr ? utf8 (c.name) : c.place.name);
        // Checked even on failure: in the empty-lookup case the country from the reverse answer
        // ("jp" to "JP") is kept although naming fails.
        EXPECT_EQ (place.country, c.country);
        // Detail is only pinned on failure; a successful naming may replace it.
        if (c.name == nullptr)
        {
            EXPECT_EQ (place.detail, c.place.detail);
        }
        // Naming must never move the place or change where it came from.
        EXPECT_DOUBLE_EQ (place.lat, c.place.lat);
        EXPECT_EQ (place.source, c.place.source);
    }
}

// The fallback place gets its fixed name and country JP with no connection at all; connectionCount
// of 0 proves nothing reached the server.
TEST (PlaceNaming, TheFallbackPlaceIsNamedWithoutARequest)
{
    FakeHttpServer geocoder;
    auto service = makeService (geocoder);

    auto place = fallbackLocation();
    service.nameLocation (place);

    EXPECT_EQ (place.name, utf8 ("\xe6\x9d\xb1\xe4\xba\xac"));
    EXPECT_EQ (place.country, "JP");
    EXPECT_TRUE (place.nameOk);
    EXPECT_EQ (geocoder.connectionCount(), 0);
}

// locationFromCandidate refuses coordinates out of range or equal to 0,0 after rounding to two
// decimals. It stores rounded coordinates, upper-cases the country and fills detail and detailOsm.
TEST (LocationFromCandidate, FillsEveryFieldAndRefusesPlacesTheFileCannotHold)
{
    // One candidate with its expected Location; storedLat and storedLon are the rounded values,
    // and the last four strings are the expected name, detail, country and detailOsm.
    struct Case
    {
        const char* what;
        double lat, lon;
        std::string name, rawName, countryCode;
        char osmType;
        juce::int64 osmId;
        bool valid;
        double storedLat, storedLon;
        const char* locationName;
        const char* detail;
        const char* country;
        const char* detailOsm;
    };
    // Rounding to two decimals: 35.6851 gives 35.69, -33.8651 gives -33.87, and 0.004,-0.003 both
    // give 0, so that candidate is refused. An empty name becomes "Unknown". Detail is rawName
    // when given, else name ("Paris, FR" keeps detail "Paris"). detailOsm is the type letter plus
    // id only for N, W or R with a positive id: 'W', 123456 gives "W123456". The "minus zero" case
    // rounds -0.004 to 0.0 and upper-cases "xyz".
    const std::vector<Case> cases {
        { "Null Island", 0.0, 0.0, "X", "X", "", 'N', 1, false, 0, 0, "", "", "", "" },
        { "rounds to Null Island", 0.004, -0.003, "X", "X", "", 'N', 1, false, 0, 0, "", "", "", "" },
        { "out of range", 91.0, 10.0, "X", "X", "", 'N', 1, false, 0, 0, "", "", "", "" },
        { "no name", 35.6851, 139.7649, "", "", "jp", 0, 0, true, 35.69, 139.76, "Unknown", "", "JP", "" },
        { "a way", -33.8651, 151.2099, "Sydney", "", "au", 'W', 123456, true, -33.87, 151.21, "Sydney",
          "Sydney", "AU", "W123456" },
        { "own name as detail", 48.8566, 2.3522, "Paris, FR", "Paris", "fr", 'R', 7444, true, 48.86, 2.35,
          "Paris, FR", "Paris", "FR", "R7444" },
        { "object number 0", 10.0, 10.0, "A", "", "", 'N', 0, true, 10.0, 10.0, "A", "A", "", "" },
        { "a type the lookup does not know", 10.0, 10.0, "A", "", "", '&', 5, true, 10.0, 10.0, "A", "A", "",
          "" },
        { "a negative number", 10.0, 10.0, "A", "", "", 'R', -5, true, 10.0, 10.0, "A", "A", "", "" },
        { "minus zero", -0.004, 10.0, "A", "", "xyz", 0, 0, true, 0.0, 10.0, "A", "A", "XYZ", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeHttpServer geocoder; // no routes: the naming fails and the candidate's name stays
        auto service = makeService (geocoder);

        PlaceCandidate candidate;
        candidate.lat = c.lat;
        candidate.lon = c.lon;
        candidate.name = c.name;
        candidate.rawName = c.rawName;
        candidate.countryCode = c.countryCode;
        candidate.osmType = c.osmType;
        candidate.osmId = c.osmId;

        // Taken before the call so place.time can be bounded on both sides.
        const auto before = juce::Time::currentTimeMillis();
        const auto place = service.locationFromCandidate (candidate);

        EXPECT_EQ (place.valid, c.valid);
        if (!c.valid)
        {
            EXPECT_EQ (geocoder.connectionCount(), 0) << "no naming for an invalid place";
            EXPECT_EQ (place.name, "");
            continue;
        }

        // A valid place is named at once with exactly one reverse request; with no routes that
        // naming fails, hence nameOk false below.
        EXPECT_EQ (geocoder.requestsTo ("/reverse").size(), 1u);
        EXPECT_DOUBLE_EQ (place.lat, c.storedLat);
        EXPECT_DOUBLE_EQ (place.lon, c.storedLon);
        // Rounding -0.004 yields negative zero; the stored value must have its sign cleared.
        EXPECT_FALSE (place.lat == 0.0 && std::signbit (place.lat)) << "never -0";
        EXPECT_EQ (place.name, utf8 (c.locationName));
        EXPECT_EQ (place.source, "city");
        EXPECT_EQ (place.country, c.country);
        EXPECT_EQ (place.detail, utf8 (c.detail));
        EXPECT_EQ (place.detailOsm, c.detailOsm);
        EXPECT_EQ (place.geoId, 0);
        EXPECT_FALSE (place.nameOk);
        EXPECT_GE (place.time, before);
        EXPECT_LE (place.time, juce::Time::currentTimeMillis());
    }
}

// A de candidate is reverse-asked in de, then looked up with osm_ids built from osmType and osmId
// ('R' and 62428 give "R62428"). The lookup name becomes both name and detail, and nameOk is set.
TEST (LocationFromCandidate, IsNamedAtOnce)
{
    NamingGeocoder geocoder (
        { { "de", FakeAnswer::json (reverseAnswer ({ { "city", "M\xc3\xbcnchen" } })) } },
        { FakeAnswer::json (lookupAnswer ("M\xc3\xbcnchen")) });
    auto service = makeService (geocoder.server);

    PlaceCandidate candidate;
    candidate.lat = 48.137;
    candidate.lon = 11.575;
    candidate.name = "Munich";
    candidate.rawName = "Munich";
    candidate.countryCode = "de";
    candidate.osmType = 'R';
    candidate.osmId = 62428;

    const auto place = service.locationFromCandidate (candidate);
    EXPECT_TRUE (place.nameOk);
    EXPECT_EQ (place.name, utf8 ("M\xc3\xbcnchen"));
    EXPECT_EQ (place.detail, utf8 ("M\xc3\xbcnchen"));
    EXPECT_EQ (geocoder.asked(), (std::vector<std::string> { "/reverse de", "/lookup de" }));
    EXPECT_EQ (geocoder.server.requestsTo ("/lookup").front().param ("osm_ids"), "R62428");
}
