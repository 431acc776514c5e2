#include "engine/WeatherMorph.h"

#include <algorithm>
#include <cmath>

namespace
{
// Forecast values arrive rounded; smaller differences are noise, not new weather.
constexpr float changeThreshold = 0.001f;

// Slots lighter than this contribute nothing audible and only cost mappings.
constexpr float weightFloor = 0.0001f;

bool differs (float a, float b) noexcept
{
    return std::abs (a - b) > changeThreshold;
}
} // namespace

bool isNewWeather (const WeatherObservation& w, const WeatherObservation& r) noexcept
{
    return differs (w.temperature, r.temperature) || differs (w.precipitation, r.precipitation) ||
           differs (w.snowfall, r.snowfall) || differs (w.wind, r.wind) || differs (w.gust, r.gust) ||
           differs (w.humidity, r.humidity) || differs (w.cloudCover, r.cloudCover) ||
           differs (w.pressure, r.pressure) || w.isDay != r.isDay || w.condition != r.condition;
}

EffectParams WeatherMorph::process (const WeatherObservation& weather, float influence,
                                    double dtSeconds) noexcept
{
    if (!started)
    {
        // The first block after preparation plays the weather as it is: there is nothing to fade from.
        collapseTo (weather);
        target = weather;
        progress = 1.0f;
        started = true;
        return mapWeatherToEffects (target, influence);
    }

    if (isNewWeather (weather, target))
        retarget (weather);

    progress = std::min (1.0f, (float) dtSeconds / kMorphSeconds + progress);

    if (progress >= 1.0f)
    {
        collapseTo (target);
        return mapWeatherToEffects (target, influence);
    }

    return blendEffectParams (mixSlots (influence), mapWeatherToEffects (target, influence),
                              smoothstep (progress));
}

EffectParams WeatherMorph::mixSlots (float influence) const noexcept
{
    auto mean = mapWeatherToEffects (slots[0].observation, influence);
    float total = slots[0].weight;

    for (int i = 1; i < slotCount; ++i)
    {
        const auto& slot = slots[(size_t) i];
        total += slot.weight;
        mean =
            blendEffectParams (mean, mapWeatherToEffects (slot.observation, influence), slot.weight / total);
    }

    return mean;
}

void WeatherMorph::retarget (const WeatherObservation& weather) noexcept
{
    // The share the old target had reached; with the bank scaled by the rest, the bank's mean reproduces
    // what was just being played.
    const float reached = progress >= 1.0f ? 1.0f : smoothstep (progress);

    for (int i = 0; i < slotCount; ++i)
        slots[(size_t) i].weight *= 1.0f - reached;

    if (reached > weightFloor)
        keepOldTarget (reached);

    compact();

    target = weather;
    progress = 0.0f;
}

void WeatherMorph::keepOldTarget (float share) noexcept
{
    if (slotCount < kMorphSlots)
    {
        slots[(size_t) slotCount++] = { target, share };
        return;
    }

    // Full bank: the old target displaces the lightest slot, and only when it weighs more.
    auto lightest = slots.begin();
    for (auto it = slots.begin() + 1; it != slots.begin() + slotCount; ++it)
        if (it->weight < lightest->weight)
            lightest = it;

    if (lightest->weight < share)
        *lightest = { target, share };
}

void WeatherMorph::compact() noexcept
{
    int kept = 0;
    float total = 0.0f;

    for (int i = 0; i < slotCount; ++i)
    {
        if (slots[(size_t) i].weight > weightFloor)
        {
            total += slots[(size_t) i].weight;
            slots[(size_t) kept++] = slots[(size_t) i];
        }
    }

    if (kept == 0)
    {
        collapseTo (target);
        return;
    }

    slotCount = kept;
    for (int i = 0; i < slotCount; ++i)
        slots[(size_t) i].weight /= total;
}

void WeatherMorph::collapseTo (const WeatherObservation& observation) noexcept
{
    slots[0] = { observation, 1.0f };
    slotCount = 1;
}
