/*
 * Checks how IP location answers are read and how WeatherService::locateByIp walks its four
 * providers. parseIpLocation is fed answers in each provider's shape and must accept only usable
 * coordinates. The IpProviders fixture starts four FakeHttpServer instances and writes their host
 * and port into the config, so every lookup lands on them. The lookup tests check several things:
 * the first usable answer wins and is rounded to hundredths, refusals and errors pass on to the
 * next provider, total failure leaves the place unchanged, and a signalled exit stops further
 * requests.
 */
#include "service/IpLocation.h"
#include "service/JsonReading.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

TEST (ParseIpLocation, ReadsEveryProvidersFieldNamesAndRefusesTheirFailures)
{
    // Each row holds an answer, whether it must be accepted, and the values expected when it is. A
    // status of FAIL in capitals is still accepted. A country code that is not two letters reads
    // as empty. The name falls back from city to region or country.
    const struct
    {
        const char* answer;
        bool accepted;
        double lat, lon;
        const char* name;
        const char* country;
    } cases[] = {
        { R"({"status":"success","lat":35.6895,"lon":139.6917,"city":"Tokyo","countryCode":"JP"})", true,
          35.6895, 139.6917, "Tokyo", "JP" },
        { R"({"status":"fail","message":"private range","lat":1,"lon":2})", false, 0, 0, "", "" },
        { R"({"status":"FAIL","lat":10,"lon":20})", true, 10, 20, "", "" },
        { R"({"success":false,"latitude":10,"longitude":20})", false, 0, 0, "", "" },
        { R"({"success":true,"latitude":"35.6895","longitude":" 139.69 ","region":"Kanto","country_code":"jp"})",
          true, 35.6895, 139.69, "Kanto", "JP" },
        { R"({"error":true,"latitude":10,"longitude":20})", false, 0, 0, "", "" },
        { R"({"error":false,"latitude":10,"longitude":20,"cityName":"Lyon","countryCode":"fra"})", true, 10,
          20, "Lyon", "" },
        { R"({"lat":10,"lng":-20,"regionName":"Tokyo","countryName":"Japan"})", true, 10, -20, "Tokyo", "" },
        { R"({"lat":10,"lon":20,"city":"","country":"Japan","countryCode":""})", true, 10, 20, "Japan", "" },
        { R"({"lat":0,"lon":0,"city":"Null Island"})", false, 0, 0, "", "" },
        { R"({"lat":91,"lon":20})", false, 0, 0, "", "" },
        { R"({"lat":10,"lon":-181})", false, 0, 0, "", "" },
        { R"({"lat":"n/a","lon":20})", false, 0, 0, "", "" },
        { R"({"lon":20})", false, 0, 0, "", "" },
        { R"({"lat":10})", false, 0, 0, "", "" },
        { R"([{"lat":10,"lon":20}])", false, 0, 0, "", "" },
        { R"({"lat":true,"lon":20})", false, 0, 0, "", "" },
    };

    // Coordinates of exactly 0 and 0 are refused, as are latitudes past 90, longitudes past 180,
    // non-numeric or missing values and a top-level array.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        double lat = -1, lon = -1;
        juce::String name = "untouched", country = "untouched";
        // On refusal only the result is checked, not the outputs.
        ASSERT_EQ (parseIpLocation (parseJson (c.answer), lat, lon, name, country), c.accepted);
        if (!c.accepted)
            continue;

        EXPECT_DOUBLE_EQ (lat, c.lat);
        EXPECT_DOUBLE_EQ (lon, c.lon);
        EXPECT_EQ (name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (country, juce::String (c.country));
    }
}

//==============================================================================
namespace
{
class IpProviders : public testing::Test
{
protected:
    IpProviders()
    {
        for (size_t i = 0; i < providers.size(); ++i)
        {
            providers[i] = std::make_unique<FakeHttpServer>();
            // Server i stands for provider i, so providers[0] is the one a lookup asks first.
            config.endpoints.ipProviderHosts[i] = providers[i]->hostAndPort();
        }
    }

    int requestsTo (size_t provider) const { return (int) providers[provider]->requests().size(); }

    std::array<std::unique_ptr<FakeHttpServer>, 4> providers;
    // The default member initializer runs before the constructor body, so the loop there can
    // already write into config.
    ServiceConfig config = closedServiceConfig();
};

// A complete stored place, used to show that a failed lookup leaves every field as it was.
Location someStoredPlace()
{
    Location place;
    place.valid = true;
    place.lat = 51.5;
    place.lon = -0.13;
    place.name = "London";
    place.source = "city";
    place.country = "GB";
    place.nameOk = true;
    place.time = 12345;
    return place;
}
} // namespace

TEST_F (IpProviders, TheFirstProviderIsAskedOnceOverPlainHttpAndWins)
{
    providers[0]->answer (
        "/json/",
        FakeAnswer::json (
            R"({"status":"success","lat":35.6895,"lon":139.6917,"city":"Shinjuku","countryCode":"jp"})"));
    // The second provider is ready to answer, so its zero connections below show the lookup stops
    // at the first success.
    providers[1]->answer ("/", FakeAnswer::json (R"({"latitude":1,"longitude":2})"));

    WeatherService service (config);
    Location place;
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (service.locateByIp (place));

    // A single connection serves the one request, with no second attempt.
    EXPECT_EQ (providers[0]->connectionCount(), 1) << "one plain http request, no https attempt";
    ASSERT_EQ (requestsTo (0), 1);
    const auto request = providers[0]->requests().front();
    EXPECT_EQ (request.path, "/json/");
    EXPECT_EQ (request.param ("fields"), "status,message,country,countryCode,regionName,city,lat,lon");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ (providers[i]->connectionCount(), 0);

    EXPECT_TRUE (place.valid);
    // 35.6895 rounds to 35.69 and 139.6917 to 139.69, and the country code comes back in upper
    // case.
    EXPECT_DOUBLE_EQ (place.lat, 35.69);
    EXPECT_DOUBLE_EQ (place.lon, 139.69);
    EXPECT_EQ (place.name, "Shinjuku");
    EXPECT_EQ (place.source, "auto");
    EXPECT_EQ (place.country, "JP");
    EXPECT_EQ (place.geoId, 0);
    // An IP lookup gives source auto, no geo id and a name not yet confirmed. Its time is taken in
    // milliseconds during the call.
    EXPECT_FALSE (place.nameOk);
    EXPECT_TRUE (place.detail.isEmpty() && place.detailOsm.isEmpty());
    EXPECT_GE (place.time, before);
    EXPECT_LE (place.time, juce::Time::currentTimeMillis());
}

TEST_F (IpProviders, RefusingProvidersAreSkippedInOrder)
{
    providers[0]->answer ("/json/", FakeAnswer::json (R"({"status":"fail","message":"reserved range"})"));
    providers[1]->answer ("/", FakeAnswer::json (R"({"success":false,"message":"limit"})"));
    // Both of this answer's coordinates round to 0.00, and the lookup still moves on to the fourth
    // provider.
    providers[2]->answer ("/api/json/",
                          FakeAnswer::json (R"({"latitude":0.004,"longitude":-0.003,"cityName":"Nowhere"})"));
    providers[3]->answer (
        "/json/",
        FakeAnswer::json (
            R"({"latitude":"-33.8688","longitude":151.2093,"region":"New South Wales","country_code":"au"})"));

    WeatherService service (config);
    Location place;
    ASSERT_TRUE (service.locateByIp (place));

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (requestsTo (i), 1) << "provider " << i + 1;

    // -33.8688 becomes -33.87, and the latitude given as text is read as a number.
    EXPECT_DOUBLE_EQ (place.lat, -33.87);
    EXPECT_DOUBLE_EQ (place.lon, 151.21);
    EXPECT_EQ (place.name, "New South Wales");
    EXPECT_EQ (place.country, "AU");
}

TEST_F (IpProviders, CoordinatesAreRoundedToHundredthsAwayFromZeroWithoutMinusZero)
{
    const struct
    {
        const char* lat;
        const char* lon;
        double expectedLat, expectedLon;
    } cases[] = {
        { "-0.004", "10.005", 0.0, 10.01 },
        { "35.125", "-139.125", 35.13, -139.13 },
        { "-0.005", "0.3", -0.01, 0.3 },
    };

    // 10.005 goes up to 10.01 and -0.005 down to -0.01, while -0.004 rounds to a plain zero rather
    // than minus zero.
    for (const auto& c : cases)
    {
        providers[0]->answer (
            "/json/", FakeAnswer::json (std::string (R"({"lat":)") + c.lat + R"(,"lon":)" + c.lon + "}"));
        WeatherService service (config);
        Location place;
        ASSERT_TRUE (service.locateByIp (place)) << c.lat << "," << c.lon;
        EXPECT_DOUBLE_EQ (place.lat, c.expectedLat);
        EXPECT_DOUBLE_EQ (place.lon, c.expectedLon);
        EXPECT_FALSE (std::signbit (place.lat) && place.lat == 0.0) << "minus zero";
        // An answer with no name fields gives the name Unknown.
        EXPECT_EQ (place.name, "Unknown");
    }
}

TEST_F (IpProviders, AllFailingLeavesThePlaceAsItWas)
{
    // A non-JSON body with status 200, a latitude of 91, a status 500 and a missing route make
    // every provider fail.
    providers[0]->answer ("/json/", FakeAnswer::json ("not json at all", 200));
    providers[1]->answer ("/", FakeAnswer::json (R"({"latitude":91,"longitude":0})"));
    providers[2]->answer ("/api/json/", FakeAnswer::json ("{}", 500));
    // The fourth has no route: 404.

    WeatherService service (config);
    auto place = someStoredPlace();
    EXPECT_FALSE (service.locateByIp (place));

    const auto expected = someStoredPlace();
    EXPECT_EQ (place.name, expected.name);
    EXPECT_EQ (place.source, expected.source);
    EXPECT_EQ (place.time, expected.time);
    EXPECT_DOUBLE_EQ (place.lat, expected.lat);
    EXPECT_TRUE (place.nameOk);
    // At least one request each, as a provider may see more than one attempt.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_GE (requestsTo (i), 1) << "provider " << i + 1;
}

TEST_F (IpProviders, AnExitDuringAnAttemptEndsTheLookupAfterIt)
{
    providers[0]->answer ("/json/", FakeAnswer::json (R"({"status":"fail"})"));

    WeatherService service (config);
    // The second provider's https attempt is the first connection it sees: exit is signalled while it runs.
    providers[1]->onConnection ([&service] (int) { service.signalThreadShouldExit(); });

    Location place = someStoredPlace();
    EXPECT_FALSE (service.locateByIp (place));
    // The connection callback only raises the exit flag. Provider 1 gets no second attempt, later
    // providers get none at all, and the stored name survives.
    EXPECT_EQ (providers[1]->connectionCount(), 1) << "no plain http attempt after the exit";
    EXPECT_EQ (providers[2]->connectionCount(), 0);
    EXPECT_EQ (providers[3]->connectionCount(), 0);
    EXPECT_EQ (place.name, "London");
}

TEST_F (IpProviders, NothingIsAskedOnceExitWasSignalled)
{
    WeatherService service (config);
    // Exit is signalled before the call, so no server should see a connection.
    service.signalThreadShouldExit();
    Location place;
    EXPECT_FALSE (service.locateByIp (place));
    for (const auto& provider : providers)
        EXPECT_EQ (provider->connectionCount(), 0);
}
