#pragma once

#include <atomic>
#include <cstdint>

// One observation of the current weather at one place. The record enforces no range: whoever produces it
// clamps, and readers accept any value.
struct WeatherObservation
{
    float temperature = 20.0f;  // degrees Celsius
    float precipitation = 0.0f; // rain plus showers, mm/h
    float snowfall = 0.0f;      // cm/h
    float wind = 2.0f;          // m/s
    float gust = 3.0f;          // m/s
    float humidity = 50.0f;     // percent
    float cloudCover = 20.0f;   // percent
    float pressure = 1013.0f;   // hPa at sea level
    bool isDay = true;
    int32_t condition = 0; // 0 none, 1 fog, 2 thunderstorm

    enum Condition : int32_t
    {
        none = 0,
        fog = 1,
        thunderstorm = 2
    };

    bool operator== (const WeatherObservation& other) const noexcept;
    bool operator!= (const WeatherObservation& other) const noexcept { return !(*this == other); }
};

// A WeatherObservation that one writer publishes while any thread, the audio thread included, reads it
// without a lock. The fields are not read as a unit: a load racing a store may mix two observations, which
// is harmless for weather. The valid flag is stored after the fields, so a reader that sees it set never
// mixes the construction defaults with a published observation.
class AtomicWeatherObservation
{
public:
    AtomicWeatherObservation() noexcept;

    void store (const WeatherObservation& observation) noexcept;
    WeatherObservation load() const noexcept;

    std::atomic<bool> valid { false };

private:
    std::atomic<float> temperature, precipitation, snowfall, wind, gust, humidity, cloudCover, pressure;
    std::atomic<int32_t> isDay, condition;

    AtomicWeatherObservation (const AtomicWeatherObservation&) = delete;
    AtomicWeatherObservation& operator= (const AtomicWeatherObservation&) = delete;
};
