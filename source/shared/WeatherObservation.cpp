/*
 * Compares observations field by field and moves them into and out of the lock-free twin. store
 * writes every field and then raises valid. load reads each field on its own and clamps the
 * condition into 0 to 2, so a reader always gets a known condition.
 */
#include "shared/WeatherObservation.h"

#include <algorithm>

bool WeatherObservation::operator== (const WeatherObservation& o) const noexcept
{
    // Plain float equality: a field holding NaN makes an observation unequal even to itself.
    return temperature == o.temperature && precipitation == o.precipitation && snowfall == o.snowfall &&
           wind == o.wind && gust == o.gust && humidity == o.humidity && cloudCover == o.cloudCover &&
           pressure == o.pressure && isDay == o.isDay && condition == o.condition;
}

AtomicWeatherObservation::AtomicWeatherObservation() noexcept
{
    // Copying from a default WeatherObservation keeps these values in step with its member
    // defaults; valid stays false, so readers can tell nothing was published yet.
    const WeatherObservation defaults;
    temperature = defaults.temperature;
    precipitation = defaults.precipitation;
    snowfall = defaults.snowfall;
    wind = defaults.wind;
    gust = defaults.gust;
    humidity = defaults.humidity;
    cloudCover = defaults.cloudCover;
    pressure = defaults.pressure;
    isDay = defaults.isDay ? 1 : 0;
    condition = defaults.condition;
}

void AtomicWeatherObservation::store (const WeatherObservation& observation) noexcept
{
    temperature = observation.temperature;
    precipitation = observation.precipitation;
    snowfall = observation.snowfall;
    wind = observation.wind;
    gust = observation.gust;
    humidity = observation.humidity;
    cloudCover = observation.cloudCover;
    pressure = observation.pressure;
    isDay = observation.isDay ? 1 : 0;
    condition = observation.condition;
    // valid is raised last, with the atomics' default sequentially consistent order, so a reader
    // that sees it set also sees the fields of that store or a later one.
    valid = true;
}

WeatherObservation AtomicWeatherObservation::load() const noexcept
{
    WeatherObservation result;
    result.temperature = temperature;
    result.precipitation = precipitation;
    result.snowfall = snowfall;
    result.wind = wind;
    result.gust = gust;
    result.humidity = humidity;
    result.cloudCover = cloudCover;
    result.pressure = pressure;
    result.isDay = isDay != 0;
    // Any stored value outside the enum reads back in range: 5 gives 2 (thunderstorm) and -1 gives
    // 0 (none).
    result.condition = std::clamp (condition.load(), int32_t { 0 }, int32_t { 2 });
    return result;
}
