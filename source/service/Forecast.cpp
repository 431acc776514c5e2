/*
 * Builds the forecast request for a coordinate, parses the JSON answer's "current" block into a
 * ForecastReading, and maps that reading onto the clamped WeatherObservation the engine uses.
 * WeatherService::fetchForecast runs these steps in order: it builds the URL on the configured
 * forecast host, fetches it with the HTTPS-then-HTTP fallback, and parses the body; a failed fetch
 * leaves the reading untouched.
 */
#include "service/Forecast.h"

#include "service/JsonReading.h"
#include "service/WeatherService.h"

#include <algorithm>
#include <cmath>

std::string formatCoordinate (double degrees)
{
    // std::round takes halves away from zero; the saturating conversion turns -0 into 0 and keeps a
    // nonsense input (NaN, infinity) from being undefined.
    const auto hundredths = saturatingInt64 (std::round (degrees * 100.0));
    // Negating in unsigned arithmetic wraps modulo 2^64, so even the most negative int64 yields
    // its exact magnitude without overflow.
    const auto magnitude = hundredths < 0 ? 0 - (uint64_t) hundredths : (uint64_t) hundredths;
    const auto fraction = magnitude % 100;

    // 0.07 gives 7 hundredths, so magnitude 7 and fraction 7, padded to "0.07"; -0.004 rounds to
    // zero and prints "0.00" with no sign.
    return std::string (hundredths < 0 ? "-" : "") + std::to_string (magnitude / 100) + "." +
           (fraction < 10 ? "0" : "") + std::to_string (fraction);
}

std::string buildForecastUrl (const juce::String& host, double latitude, double longitude)
{
    return host.toStdString() + "/v1/forecast?latitude=" + formatCoordinate (latitude) +
           "&longitude=" + formatCoordinate (longitude) +
           "&current=temperature_2m,relative_humidity_2m,rain,showers,snowfall,weather_code,cloud_cover,"
           "pressure_msl,wind_speed_10m,wind_gusts_10m,is_day" +
           "&wind_speed_unit=ms";
}

bool parseForecast (const juce::String& body, ForecastReading& reading)
{
    const auto answer = parseJson (body);
    auto* object = answer.getDynamicObject();
    if (object == nullptr)
        return false;

    // A missing "error" property reads as a void var, which converts to false.
    if (static_cast<bool> (object->getProperty ("error")))
        return false;

    const auto current = object->getProperty ("current");
    if (!current.isObject())
        return false;

    double temperature = 0.0;
    // Only the temperature is required, and it is read into a local so that a failure writes
    // nothing. The later reads ignore their results, so a field the answer lacks keeps the
    // reading's current value.
    if (!readNumber (current, { "temperature_2m" }, temperature))
        return false;
    reading.temperature2m = temperature;

    readNumber (current, { "relative_humidity_2m" }, reading.relativeHumidity2m);
    readNumber (current, { "rain" }, reading.rain);
    readNumber (current, { "showers" }, reading.showers);
    readNumber (current, { "snowfall" }, reading.snowfall);
    readNumber (current, { "cloud_cover" }, reading.cloudCover);
    readNumber (current, { "pressure_msl" }, reading.pressureMsl);
    readNumber (current, { "wind_speed_10m" }, reading.windSpeed10m);
    readNumber (current, { "wind_gusts_10m" }, reading.windGusts10m);

    double code = 0.0;
    if (readNumber (current, { "weather_code" }, code))
        reading.weatherCode = saturatingInt32 (code);

    double day = 0.0;
    if (readNumber (current, { "is_day" }, day))
        reading.isDay = saturatingInt32 (day);

    return true;
}

namespace
{
// A value not above the lower bound, NaN included, becomes the lower bound; then the upper bound applies.
double clampToRange (double value, double lower, double upper) noexcept
{
    // NaN > lower is false, so clampToRange (NaN, 0, 30) gives 0; 50 gives 30.
    return std::min (upper, value > lower ? value : lower);
}

int32_t conditionOf (int32_t weatherCode) noexcept
{
    // Only fog and thunderstorm codes pick a condition; rain and snow come from the amounts
    // instead.
    switch (weatherCode)
    {
        case 45:
        case 48:
            return WeatherObservation::fog;
        case 95:
        case 96:
        case 99:
            return WeatherObservation::thunderstorm;
        default:
            return WeatherObservation::none;
    }
}
} // namespace

WeatherObservation ForecastReading::toObservation() const
{
    const auto wind = clampToRange (windSpeed10m, 0.0, 30.0);
    // Gusts never fall below the wind: wind 12 with gusts 8 gives gust 12.
    const auto gust = std::max (wind, clampToRange (windGusts10m, 0.0, 45.0));

    WeatherObservation observation;
    observation.temperature = (float) clampToRange (temperature2m, -20.0, 45.0);
    // Rain and showers are summed before clamping: 20 + 15 gives 30.
    observation.precipitation = (float) clampToRange (rain + showers, 0.0, 30.0);
    observation.snowfall = (float) clampToRange (snowfall, 0.0, 5.0);
    observation.wind = (float) wind;
    observation.gust = (float) gust;
    observation.humidity = (float) clampToRange (relativeHumidity2m, 0.0, 100.0);
    observation.cloudCover = (float) clampToRange (cloudCover, 0.0, 100.0);
    observation.pressure = (float) clampToRange (pressureMsl, 950.0, 1050.0);
    // Any non-zero value counts as day.
    observation.isDay = isDay != 0;
    observation.condition = conditionOf (weatherCode);
    return observation;
}

bool WeatherService::fetchForecast (ForecastReading& reading, double latitude, double longitude)
{
    const auto address = juce::String::fromUTF8 (
        buildForecastUrl (config.endpoints.forecastHost, latitude, longitude).c_str());

    juce::String body;
    if (!httpGetWithFallback (address, body))
        return false;

    return parseForecast (body, reading);
}
