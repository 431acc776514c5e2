/*
 * Exercises the forecast path from query to observation. formatCoordinate and buildForecastUrl
 * shape the query, parseForecast turns an answer's "current" object into a ForecastReading, and
 * toObservation clamps that reading into a WeatherObservation. WeatherService::fetchForecast is
 * run against a FakeHttpServer. The helpers at the top build answers, and they build a reading in
 * which no field holds its default, so a test can tell whether a refused parse or fetch wrote
 * anything. Clamp rows set reading fields through member pointers and check one observation field
 * each.
 */
#include "service/Forecast.h"
#include "service/WeatherService.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The variable list both the built URL and the fake server's received query must carry, compared
// as one whole string, so its order matters.
const std::string currentVariables = "temperature_2m,relative_humidity_2m,rain,showers,snowfall,weather_code,"
                                     "cloud_cover,pressure_msl,wind_speed_10m,wind_gusts_10m,is_day";

std::string answerWithCurrent (const std::string& fields)
{
    // The fields text is pasted in raw between the braces of "current", so callers must pass valid
    // JSON members; answerWithCurrent("\"rain\":1") ends in "current":{"rain":1}}.
    return "{\"latitude\":35.7,\"longitude\":139.7,\"current_units\":{},\"current\":{" + fields + "}}";
}

// A reading whose every field differs from the defaults, to see what a failed parse left alone.
ForecastReading unusualReading()
{
    ForecastReading reading;
    reading.temperature2m = -7.5;
    reading.relativeHumidity2m = 11.0;
    reading.rain = 1.25;
    reading.showers = 2.5;
    reading.snowfall = 0.75;
    reading.cloudCover = 66.0;
    reading.pressureMsl = 990.0;
    reading.windSpeed10m = 7.0;
    reading.windGusts10m = 13.0;
    reading.weatherCode = 61;
    reading.isDay = 0;
    return reading;
}

// Exact equality per field, so a NaN in either reading would always fail; unusualReading holds
// none.
void expectSameReading (const ForecastReading& actual, const ForecastReading& expected)
{
    EXPECT_EQ (actual.temperature2m, expected.temperature2m);
    EXPECT_EQ (actual.relativeHumidity2m, expected.relativeHumidity2m);
    EXPECT_EQ (actual.rain, expected.rain);
    EXPECT_EQ (actual.showers, expected.showers);
    EXPECT_EQ (actual.snowfall, expected.snowfall);
    EXPECT_EQ (actual.cloudCover, expected.cloudCover);
    EXPECT_EQ (actual.pressureMsl, expected.pressureMsl);
    EXPECT_EQ (actual.windSpeed10m, expected.windSpeed10m);
    EXPECT_EQ (actual.windGusts10m, expected.windGusts10m);
    EXPECT_EQ (actual.weatherCode, expected.weatherCode);
    EXPECT_EQ (actual.isDay, expected.isDay);
}

//==============================================================================
TEST (FormatCoordinate, TwoDecimalsHalvesAwayFromZeroNeverMinusZero)
{
    // Two decimals with halves rounded away from zero (0.005 gives 0.01, -0.005 gives -0.01). A
    // value that rounds to zero loses its sign (-0.004 and -0.0 give 0.00), and NaN prints as
    // 0.00. No wrapping is applied: -179.999 gives -180.00.
    const std::pair<double, const char*> cases[] = {
        { 35.6895, "35.69" },   { 139.6917, "139.69" },    { 139.7, "139.70" },  { 5.0, "5.00" },
        { -33.8688, "-33.87" }, { 51.5, "51.50" },         { -0.1278, "-0.13" }, { 0.004, "0.00" },
        { -0.004, "0.00" },     { -0.0, "0.00" },          { 0.005, "0.01" },    { -0.005, "-0.01" },
        { 0.1, "0.10" },        { -90.0, "-90.00" },       { 180.0, "180.00" },  { -179.999, "-180.00" },
        { 12.345, "12.35" },    { std::nan (""), "0.00" },
    };
    for (const auto& [degrees, expected] : cases)
    {
        // Puts the input degrees into any failure message, so the failing row is identifiable.
        SCOPED_TRACE (degrees);
        EXPECT_EQ (formatCoordinate (degrees), expected);
    }
}

TEST (BuildForecastUrl, AsksForTheCurrentConditionsInMetresPerSecond)
{
    // The host is prefixed with no scheme, the coordinates appear as formatCoordinate gives them
    // (35.6895 as 35.69), and wind speed is asked for in metres per second.
    EXPECT_EQ (buildForecastUrl ("api.open-meteo.com", 35.6895, 139.6917),
               "api.open-meteo.com/v1/forecast?latitude=35.69&longitude=139.69&current=" + currentVariables +
                   "&wind_speed_unit=ms");
}

//==============================================================================
TEST (ParseForecast, AnswerWithOnlyTheTemperatureKeepsEveryDefault)
{
    ForecastReading reading;
    // The extra "time" member is not in the variable list, which shows that unknown keys are
    // ignored rather than refused.
    ASSERT_TRUE (
        parseForecast (answerWithCurrent ("\"time\":\"2026-01-01T00:00\",\"temperature_2m\":12.5"), reading));

    ForecastReading expected;
    expected.temperature2m = 12.5;
    expectSameReading (reading, expected);
    // These checks run on expected itself and pin the ForecastReading defaults that an answer
    // carrying only temperature_2m must leave in place.
    EXPECT_EQ (expected.relativeHumidity2m, 50.0);
    EXPECT_EQ (expected.cloudCover, 20.0);
    EXPECT_EQ (expected.pressureMsl, 1013.0);
    EXPECT_EQ (expected.windSpeed10m, 2.0);
    EXPECT_EQ (expected.windGusts10m, 3.0);
    EXPECT_EQ (expected.weatherCode, 0);
    EXPECT_EQ (expected.isDay, 1);
}

TEST (ParseForecast, ReadsEveryFieldAsNumberOrNumericText)
{
    ForecastReading reading;
    // Each field may be a JSON number or text holding one, and spaces around the number are
    // allowed (" 0.4 " reads as 0.4). weather_code and is_day land in integer fields.
    ASSERT_TRUE (parseForecast (answerWithCurrent ("\"temperature_2m\":\"21.5\",\"relative_humidity_2m\":81,"
                                                   "\"rain\":\" 0.4 \",\"showers\":0.3,\"snowfall\":\"0\","
                                                   "\"weather_code\":\"61\",\"cloud_cover\":100,"
                                                   "\"pressure_msl\":\"1002.5\",\"wind_speed_10m\":4.2,"
                                                   "\"wind_gusts_10m\":\"9.1\",\"is_day\":\"0\""),
                                reading));

    EXPECT_EQ (reading.temperature2m, 21.5);
    EXPECT_EQ (reading.relativeHumidity2m, 81.0);
    EXPECT_EQ (reading.rain, 0.4);
    EXPECT_EQ (reading.showers, 0.3);
    EXPECT_EQ (reading.snowfall, 0.0);
    EXPECT_EQ (reading.weatherCode, 61);
    EXPECT_EQ (reading.cloudCover, 100.0);
    EXPECT_EQ (reading.pressureMsl, 1002.5);
    EXPECT_EQ (reading.windSpeed10m, 4.2);
    EXPECT_EQ (reading.windGusts10m, 9.1);
    EXPECT_EQ (reading.isDay, 0);
}

TEST (ParseForecast, RefusedAnswersLeaveTheReadingUntouched)
{
    // Every field but temperature_2m; used below to show that a complete rest does not make an
    // answer acceptable, so temperature_2m is required.
    const std::string everythingButTemperature =
        "\"relative_humidity_2m\":81,\"rain\":1,\"showers\":1,\"snowfall\":1,\"weather_code\":95,"
        "\"cloud_cover\":100,\"pressure_msl\":1000,\"wind_speed_10m\":4,\"wind_gusts_10m\":9,\"is_day\":1";
    // Refused inputs include non-JSON text, a top level that is not an object, and a "current"
    // that is not an object. Also refused are a missing, empty, boolean, null or array
    // temperature, and any error member other than false. So are nesting 100000 levels deep and an
    // answer cut short.
    const std::string cases[] = {
        "",
        "not json",
        "42",
        "[]",
        "[{\"current\":{\"temperature_2m\":1}}]",
        "{}",
        "{\"current\":5}",
        "{\"current\":[1,2]}",
        "{\"current\":\"warm\"}",
        answerWithCurrent (everythingButTemperature),
        answerWithCurrent ("\"temperature_2m\":\"warm\""),
        answerWithCurrent ("\"temperature_2m\":\"\""),
        answerWithCurrent ("\"temperature_2m\":true"),
        answerWithCurrent ("\"temperature_2m\":null"),
        answerWithCurrent ("\"temperature_2m\":[12]"),
        "{\"error\":true,\"reason\":\"Latitude must be in range\",\"current\":{\"temperature_2m\":1}}",
        "{\"error\":1,\"current\":{\"temperature_2m\":1}}",
        "{\"error\":\"true\",\"current\":{\"temperature_2m\":1}}",
        std::string (100000, '['),
        "{\"current\":{\"temperature_2m\":" + std::string (100000, '[') + "}}",
        answerWithCurrent ("\"temperature_2m\":1"), // cut off below
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        auto json = cases[i];
        // answerWithCurrent ends in "}}", so cutting two characters drops both closing braces and
        // leaves incomplete JSON.
        if (i + 1 == std::size (cases))
            json.resize (json.size() - 2);
        // Only the first 80 characters go into the trace, so the 100000-bracket cases stay
        // readable.
        SCOPED_TRACE (json.substr (0, 80));

        // Starting from unusualReading rather than the defaults shows that a refusal writes no
        // field at all, not even the ones read before the failure.
        auto reading = unusualReading();
        EXPECT_FALSE (parseForecast (juce::String (json), reading));
        expectSameReading (reading, unusualReading());
    }
}

TEST (ParseForecast, AFalseErrorIsNoError)
{
    ForecastReading reading;
    // The counterpart of the error cases above: an error member equal to false is treated as if
    // absent.
    EXPECT_TRUE (parseForecast ("{\"error\":false,\"current\":{\"temperature_2m\":3}}", reading));
    EXPECT_EQ (reading.temperature2m, 3.0);
}

TEST (ParseForecast, WeatherCodeAndDaylightAreTruncatedAndSaturated)
{
    constexpr auto max32 = std::numeric_limits<int32_t>::max();
    constexpr auto min32 = std::numeric_limits<int32_t>::min();
    struct Case
    {
        const char* fields;
        int32_t weatherCode;
        int32_t isDay;
        int32_t condition;
        bool day;
    };
    // Both integer fields are truncated toward zero (99.7 gives 99, -0.9 gives 0) and saturated to
    // the int32 range (1e300 gives max32). Text that does not read as a finite number, such as
    // "1e400", keeps the default, as do null and false. Fog covers 45 to 48, so 47.99 truncating
    // to 47 is none. Thunderstorm covers 95 to 99. Any nonzero is_day, even 2, counts as day.
    const Case cases[] = {
        { "\"weather_code\":48.0", 48, 1, WeatherObservation::fog, true },
        { "\"weather_code\":45", 45, 1, WeatherObservation::fog, true },
        { "\"weather_code\":\"45\"", 45, 1, WeatherObservation::fog, true },
        { "\"weather_code\":95", 95, 1, WeatherObservation::thunderstorm, true },
        { "\"weather_code\":96", 96, 1, WeatherObservation::thunderstorm, true },
        { "\"weather_code\":99.7", 99, 1, WeatherObservation::thunderstorm, true },
        { "\"weather_code\":3", 3, 1, WeatherObservation::none, true },
        { "\"weather_code\":-45", -45, 1, WeatherObservation::none, true },
        { "\"weather_code\":47.99", 47, 1, WeatherObservation::none, true },
        { "\"weather_code\":1e300", max32, 1, WeatherObservation::none, true },
        { "\"weather_code\":-1e300", min32, 1, WeatherObservation::none, true },
        { "\"weather_code\":99999999999999999999", max32, 1, WeatherObservation::none, true },
        { "\"weather_code\":\"1e300\"", max32, 1, WeatherObservation::none, true },
        { "\"weather_code\":\"1e400\"", 0, 1, WeatherObservation::none, true }, // no number: the default
        { "\"weather_code\":null", 0, 1, WeatherObservation::none, true },
        { "\"is_day\":0", 0, 0, WeatherObservation::none, false },
        { "\"is_day\":0.9", 0, 0, WeatherObservation::none, false },
        { "\"is_day\":-0.9", 0, 0, WeatherObservation::none, false },
        { "\"is_day\":1", 0, 1, WeatherObservation::none, true },
        { "\"is_day\":2", 0, 2, WeatherObservation::none, true },
        { "\"is_day\":1e300", 0, max32, WeatherObservation::none, true },
        { "\"is_day\":false", 0, 1, WeatherObservation::none, true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.fields);
        ForecastReading reading;
        ASSERT_TRUE (
            parseForecast (answerWithCurrent (std::string ("\"temperature_2m\":10,") + row.fields), reading));
        EXPECT_EQ (reading.weatherCode, row.weatherCode);
        EXPECT_EQ (reading.isDay, row.isDay);

        const auto observation = reading.toObservation();
        EXPECT_EQ (observation.condition, row.condition);
        EXPECT_EQ (observation.isDay, row.day);
    }
}

TEST (ParseForecast, HugeNumbersClampInsteadOfFailing)
{
    ForecastReading reading;
    // Finite huge numbers are accepted and only clamped later. Rain plus showers of 1.7e308 each
    // overflow to infinity and still clamp to 30. The gust of -1.7e308 ends at 30 because the gust
    // is raised to the already clamped wind.
    ASSERT_TRUE (
        parseForecast (answerWithCurrent ("\"temperature_2m\":1e308,\"rain\":1.7e308,\"showers\":1.7e308,"
                                          "\"pressure_msl\":\"1e308\",\"wind_speed_10m\":1e308,"
                                          "\"wind_gusts_10m\":-1.7e308"),
                       reading));

    const auto observation = reading.toObservation();
    EXPECT_EQ (observation.temperature, 45.0f);
    EXPECT_EQ (observation.precipitation, 30.0f); // the sum is infinite
    EXPECT_EQ (observation.pressure, 1050.0f);
    EXPECT_EQ (observation.wind, 30.0f);
    EXPECT_EQ (observation.gust, 30.0f);
}

//==============================================================================
// One row: the reading's fields that differ from the defaults, and one field of the observation.
struct ClampCase
{
    // Member pointers let one table set any double field of a reading and read any float field of
    // the observation.
    std::vector<std::pair<double ForecastReading::*, double>> inputs;
    float WeatherObservation::*output;
    float expected;
};

TEST (ForecastToObservation, ClampsEveryValueAtItsBounds)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    using R = ForecastReading;
    using W = WeatherObservation;
    // Bounds: temperature -20 to 45, rain plus showers 0 to 30 (20 + 15 = 35 gives 30), snowfall 0
    // to 5, wind 0 to 30, humidity and cloud cover 0 to 100, pressure 950 to 1050. The gust is at
    // least the clamped wind and at most 45. NaN goes to the lower bound, except that a NaN gust
    // falls back to the wind (4 gives 4).
    const ClampCase cases[] = {
        { { { &R::temperature2m, -25.0 } }, &W::temperature, -20.0f },
        { { { &R::temperature2m, -20.0 } }, &W::temperature, -20.0f },
        { { { &R::temperature2m, -19.5 } }, &W::temperature, -19.5f },
        { { { &R::temperature2m, 45.0 } }, &W::temperature, 45.0f },
        { { { &R::temperature2m, 50.0 } }, &W::temperature, 45.0f },
        { { { &R::temperature2m, nan } }, &W::temperature, -20.0f },
        { { { &R::rain, 0.4 }, { &R::showers, 0.3 } }, &W::precipitation, 0.7f },
        { { { &R::rain, 40.0 } }, &W::precipitation, 30.0f },
        { { { &R::rain, 20.0 }, { &R::showers, 15.0 } }, &W::precipitation, 30.0f },
        { { { &R::rain, -1.0 }, { &R::showers, 0.5 } }, &W::precipitation, 0.0f },
        { { { &R::rain, nan }, { &R::showers, 5.0 } }, &W::precipitation, 0.0f },
        { { { &R::snowfall, 7.0 } }, &W::snowfall, 5.0f },
        { { { &R::snowfall, -0.1 } }, &W::snowfall, 0.0f },
        { { { &R::snowfall, nan } }, &W::snowfall, 0.0f },
        { { { &R::windSpeed10m, 35.0 } }, &W::wind, 30.0f },
        { { { &R::windSpeed10m, -3.0 } }, &W::wind, 0.0f },
        { { { &R::windSpeed10m, nan } }, &W::wind, 0.0f },
        { { { &R::windSpeed10m, 35.0 } }, &W::gust, 30.0f },
        { { { &R::windSpeed10m, 5.0 }, { &R::windGusts10m, 1.0 } }, &W::gust, 5.0f },
        { { { &R::windSpeed10m, 10.0 }, { &R::windGusts10m, 60.0 } }, &W::gust, 45.0f },
        { { { &R::windSpeed10m, 4.0 }, { &R::windGusts10m, nan } }, &W::gust, 4.0f },
        { { { &R::windSpeed10m, nan }, { &R::windGusts10m, nan } }, &W::gust, 0.0f },
        { { { &R::windSpeed10m, 40.0 }, { &R::windGusts10m, -5.0 } }, &W::gust, 30.0f },
        { { { &R::relativeHumidity2m, -5.0 } }, &W::humidity, 0.0f },
        { { { &R::relativeHumidity2m, 120.0 } }, &W::humidity, 100.0f },
        { { { &R::relativeHumidity2m, nan } }, &W::humidity, 0.0f },
        { { { &R::cloudCover, 101.0 } }, &W::cloudCover, 100.0f },
        { { { &R::cloudCover, -1.0 } }, &W::cloudCover, 0.0f },
        { { { &R::cloudCover, nan } }, &W::cloudCover, 0.0f },
        { { { &R::pressureMsl, 900.0 } }, &W::pressure, 950.0f },
        { { { &R::pressureMsl, 950.0 } }, &W::pressure, 950.0f },
        { { { &R::pressureMsl, 1100.0 } }, &W::pressure, 1050.0f },
        { { { &R::pressureMsl, nan } }, &W::pressure, 950.0f },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("row " + std::to_string (i));
        ForecastReading reading;
        // Only the listed fields change; every other field keeps its default, so each row tests
        // one bound in isolation.
        for (const auto& [field, value] : cases[i].inputs)
            reading.*field = value;

        // EXPECT_FLOAT_EQ allows a few units in the last place, since 0.4 + 0.3 summed as doubles
        // and narrowed to float need not equal 0.7f exactly.
        EXPECT_FLOAT_EQ (reading.toObservation().*cases[i].output, cases[i].expected);
    }
}

TEST (ForecastToObservation, DefaultReadingGivesTheDefaultObservation)
{
    // Ties the reading defaults to the observation defaults through WeatherObservation's
    // operator==.
    EXPECT_EQ (ForecastReading().toObservation(), WeatherObservation());
}

//==============================================================================
class FetchForecast : public testing::Test
{
protected:
    // Only the forecast host is pointed at the fake server; the settings file is an empty File and
    // the locale is default-constructed.
    static ServiceConfig loopbackConfig (const std::string& host)
    {
        ServiceConfig config;
        config.endpoints.forecastHost = juce::String (host);
        config.settingsFile = juce::File();
        config.locale = {};
        return config;
    }

    FakeHttpServer server;
    // Members are built in declaration order, so server exists and has its host and port before
    // service is constructed from them.
    WeatherService service { loopbackConfig (server.hostAndPort()) };
};

TEST_F (FetchForecast, SendsTheQueryTheServiceExpectsAndReadsTheAnswer)
{
    // One answer serves every row, so the rows differ only in the query sent.
    server.answer ("/v1/forecast", FakeAnswer::json (answerWithCurrent (
                                       "\"temperature_2m\":18.25,\"rain\":0.5,\"weather_code\":95,"
                                       "\"is_day\":0,\"wind_speed_10m\":6")));
    struct Case
    {
        double latitude, longitude;
        const char* latitudeText;
        const char* longitudeText;
    };
    const Case cases[] = {
        { 35.6895, 139.6917, "35.69", "139.69" },
        { 51.5, -0.1278, "51.50", "-0.13" },
        { 0.004, -0.004, "0.00", "0.00" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.latitudeText);
        // Counting requests before each fetch checks that each fetch sends exactly one request.
        const auto before = server.requests().size();

        ForecastReading reading;
        ASSERT_TRUE (service.fetchForecast (reading, row.latitude, row.longitude));
        EXPECT_EQ (reading.temperature2m, 18.25);
        EXPECT_EQ (reading.rain, 0.5);
        EXPECT_EQ (reading.weatherCode, 95);
        EXPECT_EQ (reading.isDay, 0);
        EXPECT_EQ (reading.windSpeed10m, 6.0);

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ (request.path, "/v1/forecast");
        // Exactly four parameters, so nothing beyond latitude, longitude, current and
        // wind_speed_unit may be sent.
        EXPECT_EQ (request.params.size(), 4u);
        EXPECT_EQ (request.param ("latitude"), row.latitudeText);
        EXPECT_EQ (request.param ("longitude"), row.longitudeText);
        EXPECT_EQ (request.param ("current"), currentVariables);
        EXPECT_EQ (request.param ("wind_speed_unit"), "ms");
    }
}

TEST_F (FetchForecast, AFailedFetchLeavesTheReadingUntouched)
{
    // An error body fails even with status 200. A body that would parse fails with status 500, so
    // the status alone can refuse an answer. HTML and empty bodies fail as unreadable.
    const FakeAnswer cases[] = {
        FakeAnswer::json ("{\"error\":true,\"reason\":\"Parameter 'current' is invalid\"}", 200),
        FakeAnswer::json ("{\"error\":true,\"reason\":\"Latitude must be in range\"}", 400),
        FakeAnswer::json ("{\"current\":{\"temperature_2m\":20}}", 500),
        FakeAnswer::json ("<html>maintenance</html>"),
        FakeAnswer::json (""),
    };

    for (const auto& answer : cases)
    {
        SCOPED_TRACE (answer.body + " " + std::to_string (answer.status));
        // Each pass replaces the answer for the same path, so each case is served on its own.
        server.answer ("/v1/forecast", answer);

        auto reading = unusualReading();
        // As in the parse tests, starting from unusualReading shows that a failed fetch writes no
        // field.
        EXPECT_FALSE (service.fetchForecast (reading, 35.0, 139.0));
        expectSameReading (reading, unusualReading());
    }
}
} // namespace
