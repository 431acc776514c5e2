/*
 * Tests that each reader (parseJson, parseForecast, parseIpLocation, the three geocoder readers
 * and loadSettings) either refuses hostile JSON and leaves its output as it was, or reads a value
 * exactly. Texts come from hostileJsonTexts and heaviestReadableJsonTexts. ReaderPromises turns
 * bytes into a received body, supplies seed answers and mutations, and reports broken rules as
 * text. The HostileAnswers fixture wires four fake IP providers and a fake forecast server, to
 * show that a bracket bomb served over HTTP fails only the step it reaches.
 */
#include "SettingsTestSupport.h"

#include "service/Forecast.h"
#include "service/IpLocation.h"
#include "service/JsonReading.h"
#include "service/PlaceNaming.h"
#include "support/FakeHttpServer.h"
#include "support/HostileJson.h"
#include "support/ReaderPromises.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace settingstest;

namespace
{
// A reading whose every field differs from the defaults, to see what a refusal left alone.
ForecastReading unusualReading()
{
    ForecastReading reading;
    reading.temperature2m = -7.5;
    reading.relativeHumidity2m = 11.0;
    reading.rain = 1.25;
    reading.weatherCode = 61;
    reading.isDay = 0;
    return reading;
}

// Exact == on each listed field, so any field a refused parse overwrote is caught.
bool sameReading (const ForecastReading& a, const ForecastReading& b)
{
    return a.temperature2m == b.temperature2m && a.relativeHumidity2m == b.relativeHumidity2m &&
           a.rain == b.rain && a.showers == b.showers && a.snowfall == b.snowfall &&
           a.cloudCover == b.cloudCover && a.pressureMsl == b.pressureMsl &&
           a.windSpeed10m == b.windSpeed10m && a.windGusts10m == b.windGusts10m &&
           a.weatherCode == b.weatherCode && a.isDay == b.isDay;
}

// A complete record with a place and a last observation; a load that is refused must leave all of
// it as it was.
Settings storedRecord()
{
    Settings settings;
    settings.autoLocation = false;
    settings.language = LanguageModes::english;
    settings.location.valid = true;
    settings.location.lat = 51.5;
    settings.location.lon = -0.13;
    settings.location.name = "London";
    settings.location.source = "city";
    settings.hasLastWeather = true;
    settings.lastWeatherLat = 51.5;
    settings.lastWeatherLon = -0.13;
    settings.lastWeather.temperature = 4.5f;
    settings.lastWeatherTime = 1700000000000;
    return settings;
}

bool sameSettings (const Settings& a, const Settings& b)
{
    return a.autoLocation == b.autoLocation && a.language == b.language &&
           a.location.valid == b.location.valid && a.location.lat == b.location.lat &&
           a.location.lon == b.location.lon && a.location.name == b.location.name &&
           a.location.source == b.location.source && a.hasLastWeather == b.hasLastWeather &&
           a.lastWeatherLat == b.lastWeatherLat && a.lastWeatherLon == b.lastWeatherLon &&
           a.lastWeather == b.lastWeather && a.lastWeatherTime == b.lastWeatherTime;
}
} // namespace

//==============================================================================
TEST (HostileJson, EveryReaderRefusesTheTextAndKeepsItsRecord)
{
    ScratchFolder scratch;
    for (const auto& [name, bytes] : hostileJsonTexts())
    {
        SCOPED_TRACE (name);
        // bodyAsReceived gives the bytes as the service would see them in an answer body, so every
        // reader is tested on the same input.
        const auto body = ReaderPromises::bodyAsReceived (bytes);

        EXPECT_TRUE (parseJson (body).isVoid());

        auto reading = unusualReading();
        EXPECT_FALSE (parseForecast (body, reading));
        EXPECT_TRUE (sameReading (reading, unusualReading()));

        double lat = -1.0, lon = -1.0;
        juce::String place, country;
        EXPECT_FALSE (parseIpLocation (parseJson (body), lat, lon, place, country));

        std::vector<PlaceCandidate> found;
        readSearchAnswer (body, found);
        EXPECT_TRUE (found.empty());
        ReverseAnswer reverse;
        EXPECT_FALSE (readReverseAnswer (body, reverse));
        juce::String ownName;
        EXPECT_FALSE (readLookupName (body, ownName));

        // The same bytes written as the settings file must also be refused without touching the
        // preset record.
        writeBytes (scratch.settingsFile(), bytes);
        auto settings = storedRecord();
        EXPECT_FALSE (loadSettings (scratch.settingsFile(), settings));
        EXPECT_TRUE (sameSettings (settings, storedRecord()));
    }
}

// What the bounds leave to be read is read, however much work it asks for (how long that takes is measured
// in the benchmarks).
TEST (HostileJson, TheHeaviestTextsWithinTheBoundsAreRead)
{
    ScratchFolder scratch;
    for (const auto& [name, bytes] : heaviestReadableJsonTexts())
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (parseJson (ReaderPromises::bodyAsReceived (bytes)).isObject());

        writeBytes (scratch.settingsFile(), bytes);
        Settings settings;
        EXPECT_TRUE (loadSettings (scratch.settingsFile(), settings));
    }
}

// One value, as a JSON number or as text, put where each reader looks for a number: every reader either
// refuses it or reads exactly its value, never another finite number.
TEST (HostileJson, NumbersAreReadExactlyOrNotAtAll)
{
    // Text holding a number is converted to a number. The conversion gives 0 for underflow such as
    // "1e-400", stops at the first bad character ("1.2.3" reads 1.2) and reads "-" as 0. Infinite
    // or non-numeric text is refused. Bare tokens such as 1e400 and NaN make the whole text
    // unparseable.
    struct Case
    {
        const char* value;            // as it stands in the JSON text
        bool textRefused;             // the whole text is no JSON that the parser takes
        std::optional<double> number; // what a reader of numbers reads, when the text is taken
    };
    const std::string zeros400 (400, '0');
    const std::string longOne = "\"1" + zeros400 + "e-100\"";  // 1e300, written long
    const std::string tinyOne = "\"0." + zeros400 + "1e400\""; // 0.1, written long
    const std::string hugeOne = "\"1" + zeros400 + "\"";
    const Case cases[] = {
        { "1e400", true, {} },
        { "-1e400", true, {} },
        { "1e4294967297", true, {} },
        { "NaN", true, {} },
        { "Infinity", true, {} },
        { "-Infinity", true, {} },
        { "1e-400", false, 0.0 },
        { "-1e-400", false, 0.0 },
        { "\"1e-400\"", false, 0.0 },
        { "\"1e400\"", false, {} },
        { "\"-1e400\"", false, {} },
        { "\"1e4294967297\"", false, {} },
        { "\"1e-4294967297\"", false, 0.0 },
        { hugeOne.c_str(), false, {} },
        { longOne.c_str(), false, 1e300 },
        { tinyOne.c_str(), false, 0.1 },
        { "\"NaN\"", false, {} },
        { "\"Infinity\"", false, {} },
        { "\"-inf\"", false, {} },
        { "99999999999999999999", false, 1e20 },
        { "-99999999999999999999", false, -1e20 },
        { "9223372036854775807", false, 9223372036854775807.0 },
        { "9223372036854775808", false, 9223372036854775808.0 },
        { "18446744073709551616", false, 18446744073709551616.0 },
        { "\"99999999999999999999\"", false, 1e20 },
        { "1e308", false, 1e308 },
        { "12.5", false, 12.5 },
        { "\" 12.5 \"", false, 12.5 },
        { "\"+12.5\"", false, 12.5 },
        { "\"1.2.3\"", false, 1.2 },
        { "\"-\"", false, 0.0 },
    };

    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.value).substr (0, 40));
        const std::string value = c.value;
        // A value is read only when the text parses and the table expects a number; otherwise
        // every output must keep its sentinel.
        const bool readable = !c.textRefused && c.number.has_value();
        const double number = c.number.value_or (0.0);

        const auto parsed = parseJson ("{\"v\":" + value + "}");
        EXPECT_EQ (parsed.isVoid(), c.textRefused);
        double read = -999.0;
        EXPECT_EQ (readNumber (parsed, { "v" }, read), readable);
        EXPECT_EQ (read, readable ? number : -999.0);

        auto reading = unusualReading();
        EXPECT_EQ (parseForecast ("{\"current\":{\"temperature_2m\":" + value + "}}", reading), readable);
        EXPECT_EQ (reading.temperature2m, readable ? number : unusualReading().temperature2m);

        double lat = -999.0, lon = -999.0;
        juce::String name, country;
        // The IP reader also needs a valid coordinate with the longitude 100. For example, 12.5
        // passes, while 1e20 is read as a number but refused as a latitude.
        const bool validPlace = readable && isValidCoordinate (number, 100.0);
        EXPECT_EQ (parseIpLocation (parseJson (R"({"status":"success","lat":)" + value + R"(,"lon":100})"),
                                    lat, lon, name, country),
                   validPlace);
        EXPECT_EQ (lat, validPlace ? number : -999.0);

        // The one value is placed both as the stored latitude and as the last observation's
        // temperature.
        writeBytes (scratch.settingsFile(), R"({"loc":{"lat":)" + value + R"(,"lon":100},)" +
                                                R"("lastWeather":{"lat":1,"lon":2,"t":)" + value +
                                                R"(,"time":5}})");
        auto settings = storedRecord();
        // A text that parses is loaded even when some of its fields are refused; only a refused
        // text leaves the whole preset record alone.
        ASSERT_EQ (loadSettings (scratch.settingsFile(), settings), !c.textRefused);
        if (c.textRefused)
        {
            EXPECT_TRUE (sameSettings (settings, storedRecord()));
            continue;
        }

        // The file is reloaded into default Settings, so every field checked below comes from the
        // file alone.
        settings = Settings();
        ASSERT_TRUE (loadSettings (scratch.settingsFile(), settings));

        // A place needs valid coordinates; the stored observation needs a temperature a float holds.
        EXPECT_EQ (settings.location.valid && settings.location.lat == number, validPlace);
        // For example, 1e300 is beyond a float's maximum, so no last observation is kept, while
        // 1e20 fits and is stored as a float.
        const bool fitsFloat = readable && std::abs (number) <= std::numeric_limits<float>::max();
        EXPECT_EQ (settings.hasLastWeather, fitsFloat);
        if (fitsFloat)
        {
            EXPECT_EQ (settings.lastWeather.temperature, (float) number);
        }
    }
}

TEST (HostileJson, SeededMutationsOfRealAnswersBreakNoPromise)
{
    ScratchFolder scratch;
    // A fixed seed, so every run tries the same mutations and a failure can be reproduced.
    juce::Random random (20261214);
    constexpr int rounds = 1000;

    int taken = 0;
    for (const auto& seed : ReaderPromises::seedTexts())
    {
        const auto parsedSeed = parseJson (seed);
        ASSERT_TRUE (parsedSeed.isObject() || parsedSeed.isArray()) << "the seeds are valid JSON";

        auto text = seed;
        for (int round = 0; round < rounds; ++round)
        {
            // Mostly fresh mutations of the seed, sometimes a mutation of the previous mutation.
            text = ReaderPromises::mutated (random.nextInt (4) == 0 ? text : seed, random);
            const auto broken = ReaderPromises::brokenPromises (text, scratch.settingsFile());
            ASSERT_EQ (broken, "") << "round " << round << " of seed " << seed.substr (0, 30) << ":\n"
                                   << text;
            const auto parsed = parseJson (ReaderPromises::bodyAsReceived (text));
            // taken is summed over all the seeds, while the bar below is half the rounds of one
            // seed.
            taken += parsed.isObject() || parsed.isArray() ? 1 : 0;
        }
    }

    // The run is only worth something when a good share of the mutations still parses.
    EXPECT_GT (taken, rounds / 2);
}

//==============================================================================
namespace
{
// An unclosed array head followed by 400000 opening brackets, far deeper than any nesting limit.
const std::string bracketBomb = "[-\"," + std::string (400000, '[');

// A service whose IP providers and forecast service are fake servers, and whose settings file is its own.
class HostileAnswers : public testing::Test
{
protected:
    HostileAnswers()
    {
        config = closedServiceConfig (scratch.settingsFile());
        config.endpoints.forecastHost = forecast.hostAndPort();
        // Each of the four provider slots gets its own server, and config's ipProviderHosts at the
        // same index points to it.
        for (size_t i = 0; i < providers.size(); ++i)
        {
            providers[i] = std::make_unique<FakeHttpServer>();
            config.endpoints.ipProviderHosts[i] = providers[i]->hostAndPort();
        }
    }

    ScratchFolder scratch;
    FakeHttpServer forecast;
    std::array<std::unique_ptr<FakeHttpServer>, 4> providers;
    ServiceConfig config;
};
} // namespace

TEST_F (HostileAnswers, AnIpProviderAnsweringTheBracketBombIsPassedOver)
{
    // Provider 0 answers with the bomb; provider 1 has a valid answer, which locateByIp must reach
    // after asking provider 0 once.
    providers[0]->answer ("/json/", FakeAnswer::json (bracketBomb));
    providers[1]->answer ("/", FakeAnswer::json (R"({"success":true,"latitude":43.06,"longitude":141.35,)"
                                                 R"("city":"Sapporo","country_code":"JP"})"));

    WeatherService service (config);
    Location place;
    ASSERT_TRUE (service.locateByIp (place));

    EXPECT_EQ (providers[0]->requests().size(), 1u);
    EXPECT_EQ (place.name, "Sapporo");
    EXPECT_DOUBLE_EQ (place.lat, 43.06);
    EXPECT_DOUBLE_EQ (place.lon, 141.35);
}

TEST_F (HostileAnswers, AForecastAnsweringTheBracketBombIsAFailedFetch)
{
    Settings stored;
    stored.autoLocation = false;
    stored.location.valid = true;
    stored.location.lat = 35.68;
    stored.location.lon = 139.77;
    stored.location.name = "Tokyo";
    stored.location.source = "city";
    stored.location.nameOk = true;
    stored.location.time = 1000;
    ASSERT_TRUE (saveSettings (config.settingsFile, stored));
    forecast.answer ("/v1/forecast", FakeAnswer::json (bracketBomb));

    WeatherService service (config);
    service.startWithoutThread();
    // An unreadable forecast counts as a failed fetch: runPass returns retryBaseDelay and the
    // status is Offline with no weather.
    EXPECT_EQ (service.runPass(), retryBaseDelay) << "the back-off of a failed fetch";

    const auto status = service.getStatus();
    EXPECT_EQ (status.code, ServiceState::Offline);
    EXPECT_FALSE (status.hasWeather);
    EXPECT_GE (forecast.requests().size(), 1u);
}

TEST_F (HostileAnswers, ASettingsFileHoldingTheBracketBombIsUnreadableAtStartUp)
{
    // An unreadable settings file at start-up leaves every default in place: automatic location
    // on, language following the system, no place, no last observation and placeKind None.
    writeBytes (config.settingsFile, bracketBomb);

    IdleService service (config);
    service.ensureStarted();

    const auto settings = service.getSettings();
    EXPECT_TRUE (settings.autoLocation);
    EXPECT_EQ (settings.language, LanguageModes::followSystem);
    EXPECT_FALSE (settings.location.valid);
    EXPECT_FALSE (settings.hasLastWeather);
    EXPECT_EQ (service.getStatus().placeKind, PlaceKind::None);
}
