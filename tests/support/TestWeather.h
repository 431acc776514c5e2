#pragma once

#include "shared/WeatherObservation.h"

// The weather that asks most of every stage at once. Fog and thunderstorm are one field and exclude each
// other; the snow keeps the reverb busy instead.
inline WeatherObservation worstCaseWeather()
{
    WeatherObservation w;
    w.temperature = -5.0f;
    w.precipitation = 10.0f;
    w.snowfall = 2.0f;
    w.wind = 15.0f;
    w.gust = 25.0f;
    w.humidity = 100.0f;
    w.cloudCover = 100.0f;
    w.pressure = 970.0f;
    w.isDay = false;
    w.condition = WeatherObservation::thunderstorm;
    return w;
}

// An observation of the given fields, in the order of their keys (t, r, s, w, g, h, c, p, d, k).
inline WeatherObservation weather (float temperature, float precipitation, float snowfall, float wind,
                                   float gust, float humidity, float cloudCover, float pressure, bool isDay,
                                   int condition)
{
    WeatherObservation o;
    o.temperature = temperature;
    o.precipitation = precipitation;
    o.snowfall = snowfall;
    o.wind = wind;
    o.gust = gust;
    o.humidity = humidity;
    o.cloudCover = cloudCover;
    o.pressure = pressure;
    o.isDay = isDay;
    o.condition = condition;
    return o;
}
