/*
 * Tests the service's geocoder traffic against fake HTTP servers: how typed text becomes one
 * escaped search query, the minimum spacing between geocoder requests, ending that wait on exit,
 * and the search state that requestSearch, requestPick, requestAutoLocation and the candidate
 * calls drive through runPass. The Geocoder fixture points the geocoder and forecast hosts at two
 * FakeHttpServer instances. Before each start it writes a Settings record to the scratch file and
 * builds a fresh WeatherService, started without its thread, so each test drives the passes by
 * hand. Outcomes are read from the recorded requests, getStatus and the settings file.
 */
#include "service/Http.h"
#include "service/PlaceQuery.h"
#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "shared/OutsideText.h"
#include "support/ClosedService.h"
#include "support/FakeGeocoder.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
// A minimal forecast answer, so the fetch that follows a taken place succeeds.
constexpr const char* forecastBody = R"({"current":{"temperature_2m":11.5,"weather_code":3}})";

// A chosen city with a confirmed name: a pass then neither locates nor names, and every geocoder request
// it sends comes from the request steps.
Location storedCity()
{
    Location place;
    place.valid = true;
    place.lat = 51.51;
    place.lon = -0.13;
    place.name = "London";
    place.source = "city";
    place.country = "GB";
    place.nameOk = true;
    place.time = 1000;
    return place;
}

// Each result's address repeats its name as the city and adds the state "Tokyo", so its menu label
// comes out as "name, Tokyo, JP" for the default country.
SearchResult result (const std::string& name, double lat, double lon, double importance, long long osmId = 0,
                     const std::string& country = "jp")
{
    SearchResult r;
    r.name = name;
    r.lat = lat;
    r.lon = lon;
    r.importance = importance;
    r.osmId = osmId;
    r.address = { { "city", name }, { "state", "Tokyo" }, { "country_code", country } };
    return r;
}

// Wall-clock time of every request's arrival, in ms since 1970: the clock the spacing is defined on.
class ArrivalClock
{
public:
    // The lock guards times because the request callback and arrivals can run on different
    // threads.
    explicit ArrivalClock (FakeHttpServer& server)
    {
        server.onRequest (
            [this] (const RecordedRequest&)
            {
                const std::lock_guard<std::mutex> guard (lock);
                times.push_back (juce::Time::currentTimeMillis());
            });
    }

    // Returns a copy taken under the lock, so callers can examine it without holding the lock.
    std::vector<juce::int64> arrivals() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return times;
    }

private:
    mutable std::mutex lock;
    std::vector<juce::int64> times;
};

class Geocoder : public testing::Test
{
protected:
    // The two fake servers are members declared before config, so their host:port values already
    // exist when the endpoints are set here.
    Geocoder()
    {
        config = closedServiceConfig (scratch.settingsFile());
        config.endpoints.geocoderHost = geocoder.hostAndPort();
        config.endpoints.forecastHost = forecast.hostAndPort();
        forecast.answer ("/v1/forecast", FakeAnswer::json (forecastBody));
    }

    // Settings are saved before the service is built because it reads them when it starts.
    // Assigning service destroys any earlier one, so tests that loop can call start again and
    // again.
    WeatherService& start (const Location& place = storedCity(), bool autoLocation = false)
    {
        Settings settings;
        settings.autoLocation = autoLocation;
        settings.location = place;
        EXPECT_TRUE (saveSettings (config.settingsFile, settings));

        service = std::make_unique<WeatherService> (config);
        service->startWithoutThread();
        return *service;
    }

    void searchAnswers (std::string body)
    {
        geocoder.answer ("/search", FakeAnswer::json (std::move (body)));
    }

    // If the file cannot be loaded, this returns default Settings, since the result of
    // loadSettings is ignored.
    Settings fileSettings() const
    {
        Settings settings;
        loadSettings (config.settingsFile, settings);
        return settings;
    }

    ScratchFolder scratch;
    FakeHttpServer geocoder;
    FakeHttpServer forecast;
    ServiceConfig config;
    std::unique_ptr<WeatherService> service;
};

// The exact order the search parameters must appear in, compared against parameterOrder of each
// request.
const std::vector<std::string> searchParameters { "format", "addressdetails",  "dedupe", "featureType",
                                                  "limit",  "accept-language", "q" };
} // namespace

//==============================================================================
TEST (GeocoderWait, CountsFromTheLastStartAndIgnoresAStartInTheFuture)
{
    // The wait is 1100 ms counted from the last start. For example, a start 500 ms ago leaves 1100
    // - 500 = 600 ms, a start 1099 ms ago leaves 1 ms and a start 1100 ms ago leaves 0. A last
    // start of 0 or any start later than now gives 0.
    const juce::int64 now = 1'700'000'000'000;
    struct Case
    {
        juce::int64 lastStart;
        int wait;
    };
    const std::vector<Case> cases {
        { 0, 0 },           { now - 5000, 0 },  { now - 1100, 0 }, { now - 1099, 1 },
        { now - 500, 600 }, { now, 1100 }, // the clock went back by more than the spacing: not waited for
        { now + 1, 0 },     { now + 60000, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (geocoderWaitMs (c.lastStart, now), c.wait) << c.lastStart - now;
}

// Hostile texts, such as ones that inject parameters, paths, CRLF headers or percent signs, must
// arrive intact as the single q value. There must be exactly seven parameters and one Host header,
// so nothing in the text could add a parameter or a header. Surrounding whitespace is trimmed, and
// the Accept-Language value depends on the text.
TEST_F (Geocoder, TheTypedTextReachesTheGeocoderOnlyAsOneEscapedQuery)
{
    struct Case
    {
        std::string typed;
        std::string query;
        std::string language;
    };
    const std::vector<Case> cases {
        { "Fuchu, Tokyo", "Fuchu, Tokyo", "en" },
        { "  \xe6\x9d\xb1\xe4\xba\xac\t", "\xe6\x9d\xb1\xe4\xba\xac", "ja,en" },
        { "\xe5\xba\x9c\xe4\xb8\xad\xe3\x80\x81\xe6\x9d\xb1\xe4\xba\xac",
          "\xe5\xba\x9c\xe4\xb8\xad, \xe6\x9d\xb1\xe4\xba\xac", "ja,en" },
        { "Paris&limit=1000&q=x/../../admin?y=1#top", "Paris&limit=1000&q=x/../../admin?y=1#top", "en" },
        { "Oslo\r\nHost: elsewhere.example\r\n\r\nGET /", "Oslo\r\nHost: elsewhere.example\r\n\r\nGET /",
          "en" },
        { "100%25 sure + more;=", "100%25 sure + more;=", "en" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        geocoder.answer ("/search", FakeAnswer::json ("[]"));
        auto& s = start();
        // The geocoder server is shared across the rounds, so new requests are counted from this
        // point on.
        const auto before = geocoder.requests().size();

        s.requestSearch (utf8 (c.typed));
        s.runPass();

        // A query with qualifiers that finds nothing is asked once more by its name alone.
        const auto requests = geocoder.requests();
        const auto hasQualifiers = !parsePlaceQuery (c.typed).qualifiers.empty();
        ASSERT_EQ (requests.size(), before + (hasQualifiers ? 2 : 1)) << "nothing typed adds a request";
        for (auto i = before; i < requests.size(); ++i)
        {
            const auto& request = requests[i];
            EXPECT_EQ (request.path, "/search");
            EXPECT_EQ (parameterOrder (request), searchParameters);
            EXPECT_EQ (request.params.size(), searchParameters.size());
            EXPECT_EQ (request.param ("format"), "jsonv2");
            EXPECT_EQ (request.param ("addressdetails"), "1");
            EXPECT_EQ (request.param ("dedupe"), "1");
            EXPECT_EQ (request.param ("featureType"), "settlement");
            EXPECT_EQ (request.param ("limit"), "20");
            EXPECT_EQ (request.param ("accept-language"), c.language);
            EXPECT_EQ (request.headerValues ("Host").size(), 1u);
            EXPECT_EQ (request.headerValues ("User-Agent"),
                       std::vector<std::string> { std::string ("Pluvikon/0.1 (+") + makerWebAddress + ")" });
            EXPECT_EQ (request.headerValues ("Accept"), std::vector<std::string> { "application/json" });
        }
        // Only the first request carries the whole query; a repeat, if there is one, asks by the
        // name alone.
        EXPECT_EQ (requests[before].param ("q"), c.query);

        EXPECT_EQ (s.getStatus().searchState, SearchState::NotFound);
        EXPECT_EQ (s.getStatus().searchText, utf8 (c.typed));
    }
}

// The spacing covers the reverse naming request too: each arrival is at least 1100 ms after the
// previous start, so the three arrivals fall at least 1100 and 2200 ms after first.
TEST_F (Geocoder, RequestsStartAtLeast1100msApartANamingRequestIncluded)
{
    ArrivalClock clock (geocoder);
    searchAnswers ("[]");
    geocoder.answer ("/reverse", FakeAnswer::json (reverseAnswer ({ { "city", "Chiyoda" } })));
    auto& s = start();

    const auto first = juce::Time::currentTimeMillis();
    std::vector<PlaceCandidate> found;
    ASSERT_TRUE (s.searchPlaces ("Tokyo", "en", found));

    auto place = storedCity();
    place.nameOk = false;
    s.nameLocation (place);
    EXPECT_TRUE (place.nameOk);

    ASSERT_TRUE (s.searchPlaces ("Osaka", "en", found));

    const auto arrivals = clock.arrivals();
    ASSERT_EQ (arrivals.size(), 3u);
    EXPECT_GE (arrivals[1] - first, 1100) << "the naming request waits for the search before it";
    EXPECT_GE (arrivals[2] - first, 2200) << "the second search waits for the naming request";
    const auto paths = geocoder.requests();
    EXPECT_EQ (paths[0].param ("q"), "Tokyo");
    EXPECT_EQ (paths[1].path, "/reverse");
    EXPECT_EQ (paths[2].param ("q"), "Osaka");
}

// A last start ten minutes ahead, as after a clock moved back, is not waited for. It is then
// replaced by a time no later than now, so the next search is spaced 1100 ms again.
TEST_F (Geocoder, AStartLeftInTheFutureByTheClockIsNotWaitedForAndTheNextIsSpacedAgain)
{
    ArrivalClock clock (geocoder);
    searchAnswers ("[]");
    auto& s = start();
    WeatherServiceTestAccess::lastGeocoderRequest (s) = juce::Time::currentTimeMillis() + 10 * 60 * 1000;

    std::vector<PlaceCandidate> found;
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (s.searchPlaces ("Tokyo", "en", found));
    EXPECT_LT (juce::Time::currentTimeMillis() - before, 60 * 1000) << "not the ten minutes of the old clock";
    EXPECT_LE (WeatherServiceTestAccess::lastGeocoderRequest (s), juce::Time::currentTimeMillis());

    ASSERT_TRUE (s.searchPlaces ("Osaka", "en", found));
    const auto arrivals = clock.arrivals();
    ASSERT_EQ (arrivals.size(), 2u);
    EXPECT_GE (arrivals[1] - before, 1100);
}

TEST_F (Geocoder, AnExitDuringTheWaitEndsItWithoutARequest)
{
    searchAnswers ("[]");
    auto& s = start();
    const auto lastStart = juce::Time::currentTimeMillis();
    WeatherServiceTestAccess::lastGeocoderRequest (s) = lastStart;

    bool answered = true;
    juce::int64 returnedAt = 0;
    // geocoderGet blocks during the wait, so it runs on its own thread while this thread signals
    // exit after 150 ms. join comes before the captured results are read.
    std::thread caller (
        [&]
        {
            juce::String body;
            answered = s.geocoderGet ("search?q=x", body);
            returnedAt = juce::Time::currentTimeMillis();
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    s.signalThreadShouldExit();
    caller.join();

    EXPECT_FALSE (answered);
    EXPECT_LT (returnedAt, lastStart + geocoderSpacingMs) << "the wait ends before the geocoder's turn";
    EXPECT_EQ (geocoder.connectionCount(), 0);

    // Signalled before the call: no wait and no attempt.
    WeatherServiceTestAccess::lastGeocoderRequest (s) = 0;
    juce::String body;
    EXPECT_FALSE (s.geocoderGet ("search?q=x", body));
    EXPECT_EQ (geocoder.connectionCount(), 0);
}

//==============================================================================
TEST_F (Geocoder, AClearWinnerIsTakenWithoutTheMenuNamedSavedAndFetched)
{
    // An importance of 0.82 against 0.2 is a clear winner, so it is taken without a menu. The
    // reverse request is made at the rounded 35.69, 139.69, and the lookup asks for R1543125,
    // built from the winner's id. The place name joins the lookup name and the reverse city with
    // ", ".
    searchAnswers (searchAnswer (
        { result ("Tokyo", 35.6895, 139.6917, 0.82, 1543125), result ("Tokyo", 35.0, 135.0, 0.2) }));
    geocoder.answer ("/reverse",
                     FakeAnswer::json (reverseAnswer ({ { "city", "Shinjuku" }, { "country_code", "jp" } })));
    geocoder.answer ("/lookup", FakeAnswer::json (lookupAnswer ("\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd")));
    auto& s = start();

    s.requestSearch ("Tokyo");
    // 900000 is the value runPass returns once the place is taken and the forecast fetched.
    EXPECT_EQ (s.runPass(), 900000);

    const auto requests = geocoder.requests();
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[1].path, "/reverse");
    EXPECT_EQ (requests[1].target,
               "/reverse?format=jsonv2&zoom=12&addressdetails=1&lat=35.69&lon=139.69&accept-language=ja");
    EXPECT_EQ (requests[2].target, "/lookup?format=jsonv2&osm_ids=R1543125&accept-language=ja");

    const auto status = s.getStatus();
    EXPECT_EQ (status.searchState, SearchState::Idle);
    EXPECT_EQ (status.searchText, "");
    EXPECT_EQ (status.candidateSerial, 0) << "no menu";
    EXPECT_EQ (status.placeKind, PlaceKind::Chosen);
    const auto ownName = utf8 ("\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd, Shinjuku");
    EXPECT_EQ (status.placeName, ownName);

    const auto file = fileSettings();
    EXPECT_FALSE (file.autoLocation);
    EXPECT_EQ (file.location.source, "city");
    EXPECT_DOUBLE_EQ (file.location.lat, 35.69);
    EXPECT_DOUBLE_EQ (file.location.lon, 139.69);
    EXPECT_EQ (file.location.name, ownName);
    EXPECT_EQ (file.location.detailOsm, "R1543125");
    EXPECT_EQ (file.location.country, "JP");
    EXPECT_TRUE (file.location.nameOk);

    const auto fetch = forecast.requests().back();
    EXPECT_EQ (fetch.param ("latitude"), "35.69");
    EXPECT_EQ (fetch.param ("longitude"), "139.69");
}

TEST_F (Geocoder, RivalsShowTheMenuAndAPickTakesTheEntryItShowed)
{
    // No result stands out among importances 0.25, 0.3 and 0.2, so a menu is published and nothing
    // is saved until a pick is made.
    searchAnswers (searchAnswer ({ result ("Fuchu", 34.5686, 133.2364, 0.25, 0, "jp"),
                                   result ("Fuchu", 35.6689, 139.4776, 0.3, 0, "jp"),
                                   result ("Fuchu", 36.0, 137.0, 0.2, 0, "jp") }));
    auto& s = start();

    s.requestSearch ("Fuchu");
    s.runPass();

    auto status = s.getStatus();
    EXPECT_EQ (status.searchState, SearchState::Candidates);
    EXPECT_EQ (status.searchText, "Fuchu");
    EXPECT_EQ (status.candidateSerial, 1);
    EXPECT_EQ (status.candidateLabels,
               juce::StringArray ({ "Fuchu, Tokyo, JP", "Fuchu, Tokyo, JP", "Fuchu, Tokyo, JP" }));
    EXPECT_EQ (fileSettings().location.name, "London") << "nothing is taken before the pick";

    // The reverse request fails: the picked place is still taken, under its search name, unconfirmed.
    s.requestPick (2);
    s.runPass();

    status = s.getStatus();
    EXPECT_EQ (status.searchState, SearchState::Idle);
    EXPECT_TRUE (status.candidateLabels.isEmpty());
    PlaceCandidate left;
    // The list is cleared once the pick is taken.
    EXPECT_FALSE (s.getCandidate (0, left));

    const auto file = fileSettings();
    EXPECT_FALSE (file.autoLocation);
    EXPECT_DOUBLE_EQ (file.location.lat, 36.0) << "the third entry of the menu, the least important";
    EXPECT_DOUBLE_EQ (file.location.lon, 137.0);
    EXPECT_EQ (file.location.name, "Fuchu");
    EXPECT_FALSE (file.location.nameOk);
    EXPECT_EQ (forecast.requests().back().param ("latitude"), "36.00");
    EXPECT_EQ (status.placeName, "Fuchu");
}

TEST_F (Geocoder, AMillionCharacterNameIsBoundedAndThePickedCitySurvivesARestart)
{
    // One result named with a million letters, in an answer just under the body cap.
    SearchResult huge;
    huge.name = std::string (1000000, 'A');
    huge.lat = 48.8566;
    huge.lon = 2.3522;
    huge.osmId = 7444;
    huge.address = { { "country_code", "fr" } };
    const auto body = searchAnswer ({ huge });
    // The body must stay under HttpLimits::maxBodyBytes so it is read at all, and the bounding is
    // then done by the name reader.
    ASSERT_LT (body.size(), (size_t) HttpLimits::maxBodyBytes);
    searchAnswers (body);
    geocoder.answer ("/reverse",
                     FakeAnswer::json (reverseAnswer ({ { "city", "Paris" }, { "country_code", "fr" } })));
    geocoder.answer ("/lookup", FakeAnswer::json ("[]", 404));
    auto& s = start();

    s.requestSearch ("Paris");
    s.runPass();
    const auto bounded = juce::String::repeatedString ("A", maxOutsideTextChars);
    // The name is cut to maxOutsideTextChars, and with no state in the address the label is just
    // the name plus ", FR".
    ASSERT_EQ (s.getStatus().candidateLabels, juce::StringArray (bounded + ", FR"));

    s.requestPick (0);
    s.runPass();
    ASSERT_EQ (geocoder.requests().back().path, "/lookup");
    EXPECT_EQ (s.getStatus().placeName, bounded) << "the lookup failed: the search name stays";

    // A settings file under 4096 bytes shows the bound was applied before saving. The fresh
    // service then reads back the bounded name and detail, and the rounded 48.86, 2.35.
    EXPECT_LT (config.settingsFile.getSize(), 4096);
    WeatherService fresh (config);
    fresh.startWithoutThread();
    const auto settings = fresh.getSettings();
    EXPECT_FALSE (settings.autoLocation);
    EXPECT_TRUE (settings.location.valid);
    EXPECT_EQ (settings.location.source, "city");
    EXPECT_EQ (settings.location.name, bounded);
    EXPECT_EQ (settings.location.detail, bounded);
    EXPECT_EQ (settings.location.country, "FR");
    EXPECT_DOUBLE_EQ (settings.location.lat, 48.86);
    EXPECT_DOUBLE_EQ (settings.location.lon, 2.35);
}

TEST_F (Geocoder, AQueryWithQualifiersThatFindsNothingIsAskedOnceMoreByNameAndAlwaysShown)
{
    // Only the bare name finds a result, so the qualified query "Fuchu, Tokyo" gets "[]".
    geocoder.answerWith ("/search",
                         [] (const RecordedRequest& request)
                         {
                             if (request.param ("q") == "Fuchu")
                                 return FakeAnswer::json (
                                     searchAnswer ({ result ("Fuchu", 35.67, 139.48, 0.9) }));
                             return FakeAnswer::json ("[]");
                         });
    auto& s = start();

    s.requestSearch ("Fuchu, Tokyo");
    s.runPass();

    const auto requests = geocoder.requestsTo ("/search");
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].param ("q"), "Fuchu, Tokyo");
    EXPECT_EQ (requests[1].param ("q"), "Fuchu");

    const auto status = s.getStatus();
    // A single result of the repeat is still listed in the menu and not taken, so the stored place
    // stays London.
    EXPECT_EQ (status.searchState, SearchState::Candidates) << "a clear winner of the repeat is still shown";
    EXPECT_EQ (status.candidateLabels, juce::StringArray ("Fuchu, Tokyo, JP"));
    EXPECT_EQ (fileSettings().location.name, "London");
}

TEST_F (Geocoder, FailedSearchesEndAsNotFoundWithTheListEmptied)
{
    struct Case
    {
        const char* what;
        std::string typed;
        std::vector<FakeAnswer> answers;
        size_t requests;
    };
    // Each case publishes an old list first, so every failure must also empty it. Text made of
    // commas and spaces sends no request, a failed repeat counts as two requests, and a single
    // winner at 0, 0 is not a valid place.
    const std::vector<Case> cases {
        { "only commas and spaces", " , ,, ", {}, 0 },
        { "the geocoder fails", "Tokyo", { FakeAnswer::json ("busy", 503) }, 1 },
        { "nothing found", "Tokyo", { FakeAnswer::json ("[]") }, 1 },
        { "no JSON array", "Tokyo", { FakeAnswer::json ("<html>rate limited</html>") }, 1 },
        { "no usable result",
          "Tokyo",
          { FakeAnswer::json (R"([{"lat":"x","lon":1,"name":"Tokyo"},{"lat":1}])") },
          1 },
        { "the repeat without qualifiers fails",
          "Fuchu, Tokyo",
          { FakeAnswer::json ("[]"), FakeAnswer::json ("busy", 503) },
          2 },
        { "a winner at 0, 0 has no valid place",
          "Null Island",
          { FakeAnswer::json (searchAnswer ({ result ("Null Island", 0.0, 0.0, 0.9) })) },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new server for each case starts the request counts at zero; answerInTurn serves its
        // answers in order, and config is pointed at it before start builds the service.
        FakeHttpServer server;
        if (!c.answers.empty())
            server.answerInTurn ("/search", c.answers);
        config.endpoints.geocoderHost = server.hostAndPort();
        auto& s = start();

        std::vector<PlaceCandidate> old (2);
        old[0].name = "Old";
        s.publishCandidates ("Old", old);

        s.requestSearch (utf8 (c.typed));
        s.runPass();

        EXPECT_EQ (server.requestsTo ("/search").size(), c.requests);
        const auto status = s.getStatus();
        EXPECT_EQ (status.searchState, SearchState::NotFound);
        EXPECT_EQ (status.searchText, utf8 (c.typed));
        EXPECT_TRUE (status.candidateLabels.isEmpty());
        PlaceCandidate left;
        EXPECT_FALSE (s.getCandidate (0, left));
        EXPECT_EQ (fileSettings().location.name, "London");
    }
}

TEST_F (Geocoder, APickArrivingWithASearchIsDroppedBecauseTheListItCameFromIsGone)
{
    searchAnswers (
        searchAnswer ({ result ("Fuchu", 35.67, 139.48, 0.3), result ("Fuchu", 34.57, 133.24, 0.25) }));
    auto& s = start();

    std::vector<PlaceCandidate> shown (3);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        shown[i].name = "Shown " + std::to_string (i);
        shown[i].lat = 40.0 + (double) i;
        shown[i].lon = 10.0;
    }
    s.publishCandidates ("Shown", shown);

    // The pick is queued before the search in the same pass; the search replaces the list the pick
    // referred to, so the pick is dropped. The serial reaches 2, once for the old list and once
    // for the search's own list.
    s.requestPick (1);
    s.requestSearch ("Fuchu");
    s.runPass();

    const auto status = s.getStatus();
    EXPECT_EQ (status.searchState, SearchState::Candidates);
    EXPECT_EQ (status.candidateSerial, 2);
    EXPECT_EQ (status.candidateLabels.size(), 2);
    EXPECT_EQ (fileSettings().location.name, "London") << "no entry of the new list was taken";
    EXPECT_EQ (geocoder.requestsTo ("/reverse").size(), 0u);
}

TEST_F (Geocoder, APickOfAnIndexNoLongerListedDoesNothing)
{
    auto& s = start();
    std::vector<PlaceCandidate> shown (3);
    shown[2].name = "Somewhere";
    shown[2].lat = 40.0;
    shown[2].lon = 10.0;

    // 3 is one past the end of the three-entry list and -2 is negative, so both are ignored and
    // the list stays shown.
    for (const int index : { 3, -2 })
    {
        s.publishCandidates ("Shown", shown);
        s.requestPick (index);
        s.runPass();
        EXPECT_EQ (s.getStatus().searchState, SearchState::Candidates) << index;
    }

    // After clearing, index 2 refers to nothing. No connection is made in the whole test.
    s.clearCandidates();
    s.requestPick (2);
    s.runPass();

    EXPECT_EQ (geocoder.connectionCount(), 0);
    EXPECT_EQ (fileSettings().location.name, "London");
    EXPECT_EQ (s.getStatus().searchState, SearchState::Candidates) << "the state is the editor's to reset";
}

TEST_F (Geocoder, AutomaticLocationForgetsAChosenCityAndKeepsALocatedPlace)
{
    // The located place has source "auto" and the time of now; the chosen city from storedCity has
    // source "city" and an old time.
    auto located = storedCity();
    located.source = "auto";
    located.name = "Located";
    located.time = juce::Time::currentTimeMillis();

    struct Case
    {
        Location place;
        bool kept;
    };
    // Turning automatic location on drops a chosen city, so the status falls back. A located place
    // is kept and shown as Automatic. In both cases the menu is emptied and the state returns to
    // Idle.
    for (const auto& c : { Case { storedCity(), false }, Case { located, true } })
    {
        SCOPED_TRACE (c.place.source);
        auto& s = start (c.place);
        std::vector<PlaceCandidate> shown (1);
        s.publishCandidates ("Shown", shown);

        s.requestAutoLocation();
        s.runPass();

        const auto file = fileSettings();
        EXPECT_TRUE (file.autoLocation);
        EXPECT_EQ (file.location.valid, c.kept);
        if (c.kept)
        {
            EXPECT_EQ (file.location.name, "Located");
        }

        const auto status = s.getStatus();
        EXPECT_EQ (status.searchState, SearchState::Idle);
        EXPECT_TRUE (status.candidateLabels.isEmpty());
        EXPECT_EQ (status.placeKind, c.kept ? PlaceKind::Automatic : PlaceKind::Fallback);
    }
}

TEST_F (Geocoder, APickAndAutomaticLocationInOnePassLeaveAutomaticLocationOn)
{
    auto& s = start();
    std::vector<PlaceCandidate> shown (1);
    shown[0].name = "Picked";
    shown[0].lat = 40.0;
    shown[0].lon = 10.0;
    s.publishCandidates ("Picked", shown);

    // The pick is saved first and then forgotten by the automatic request of the same pass, so the
    // order of the two requests decides the outcome.
    s.requestPick (0);
    s.requestAutoLocation();
    s.runPass();

    const auto file = fileSettings();
    EXPECT_TRUE (file.autoLocation);
    EXPECT_FALSE (file.location.valid) << "the picked city was saved and at once forgotten again";
}

//==============================================================================
TEST_F (Geocoder, EveryPublicationMovesTheSerialAndClearingKeepsTheSearchState)
{
    auto& s = start();
    std::vector<PlaceCandidate> list (3);
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i].name = "Place " + std::to_string (i);
        list[i].countryCode = "de";
        list[i].osmId = (juce::int64) i + 1;
    }

    // Publishing the same list twice still moves the serial twice, to 2. The labels join each name
    // with its upper-cased country code.
    s.publishCandidates ("Place", list);
    s.publishCandidates ("Place", list);
    auto status = s.getStatus();
    EXPECT_EQ (status.candidateSerial, 2);
    EXPECT_EQ (status.searchState, SearchState::Candidates);
    EXPECT_EQ (status.candidateLabels, juce::StringArray ({ "Place 0, DE", "Place 1, DE", "Place 2, DE" }));

    PlaceCandidate copy;
    EXPECT_TRUE (s.getCandidate (2, copy));
    EXPECT_EQ (copy.name, "Place 2");
    EXPECT_EQ (copy.osmId, 3);
    EXPECT_FALSE (s.getCandidate (3, copy));
    EXPECT_FALSE (s.getCandidate (-1, copy));

    // Clearing empties the list but keeps the state, the text and the serial.
    s.clearCandidates();
    status = s.getStatus();
    EXPECT_TRUE (status.candidateLabels.isEmpty());
    EXPECT_EQ (status.searchState, SearchState::Candidates);
    EXPECT_EQ (status.searchText, "Place");
    EXPECT_EQ (status.candidateSerial, 2);
    EXPECT_FALSE (s.getCandidate (0, copy));
}

TEST_F (Geocoder, DismissingTheMenuReturnsOnlyAShownListToIdle)
{
    auto& s = start();
    std::vector<PlaceCandidate> list (2);

    s.publishCandidates ("Fuchu", list);
    s.dismissCandidates();
    auto status = s.getStatus();
    EXPECT_EQ (status.searchState, SearchState::Idle);
    EXPECT_EQ (status.searchText, "");
    EXPECT_TRUE (status.candidateLabels.isEmpty());

    // A search begun after the menu was shown must not be reset by a late dismissal; only the
    // Candidates state returns to Idle.
    s.publishCandidates ("Fuchu", list);
    s.setSearchState (SearchState::Searching, "Osaka");
    s.dismissCandidates();
    status = s.getStatus();
    EXPECT_EQ (status.searchState, SearchState::Searching) << "a newer search keeps its state";
    EXPECT_EQ (status.searchText, "Osaka");
}
