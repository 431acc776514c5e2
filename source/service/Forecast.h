#pragma once

#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <cstdint>
#include <string>

// The coordinate in degrees with exactly two decimals, halves away from zero, never "-0.00", never an
// exponent or the locale's decimal sign.
std::string formatCoordinate (double degrees);

// The forecast request for the current conditions at the coordinate, without scheme, on the given host.
std::string buildForecastUrl (const juce::String& host, double latitude, double longitude);

// The raw values of the forecast answer's "current" block; a value the answer lacks keeps its default.
struct ForecastReading
{
    double temperature2m = 20.0;      // degrees Celsius
    double relativeHumidity2m = 50.0; // percent
    double rain = 0.0;                // mm
    double showers = 0.0;             // mm
    double snowfall = 0.0;            // cm
    double cloudCover = 20.0;         // percent
    double pressureMsl = 1013.0;      // hPa
    double windSpeed10m = 2.0;        // m/s
    double windGusts10m = 3.0;        // m/s
    int32_t weatherCode = 0;          // the forecast service's weather code
    int32_t isDay = 1;                // 1 day, 0 night

    // Every value clamped to the range the engine is made for; NaN takes the lower bound.
    WeatherObservation toObservation() const;
};

// False, with the reading untouched, unless the body is a JSON object without a true "error" whose
// "current" object has a readable "temperature_2m".
bool parseForecast (const juce::String& body, ForecastReading& reading);
