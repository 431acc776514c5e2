/*
 * Maps a weather observation to the numbers that drive the effect stages, blends two such sets,
 * and gives indexed access to every field. mapWeatherToEffects turns each reading into an amount
 * scaled by the influence, then derives every setting from those amounts. blendEffectParams
 * interpolates two sets as flat float arrays, then redoes the three frequency fields
 * geometrically.
 */
#include "engine/EffectParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using ScalarField = float EffectParams::*;

// Must list the scalar fields in declaration order, so that field(i) reaches the same float that
// sits at position i of the struct.
constexpr std::array<ScalarField, EffectParams::numScalarFields> scalarFields {
    &EffectParams::lofiAmount,
    &EffectParams::lofiWobbleRate,
    &EffectParams::lofiBits,
    &EffectParams::lofiDownsample,
    &EffectParams::lofiCutoffHz,
    &EffectParams::heatVibratoDepthMs,
    &EffectParams::heatVibratoRateHz,
    &EffectParams::heatVibratoRandom,
    &EffectParams::pressureVibratoDepthMs,
    &EffectParams::pressureVibratoRateHz,
    &EffectParams::pressureVibratoRandom,
    &EffectParams::gustDepth,
    &EffectParams::gustRateHz,
    &EffectParams::gustRandomness,
    &EffectParams::gustShape,
    &EffectParams::thunderAmount,
    &EffectParams::thunderRatePerSec,
    &EffectParams::thunderDrive,
    &EffectParams::thunderAttackMs,
    &EffectParams::echoTimeMs,
    &EffectParams::echoFeedback,
    &EffectParams::echoWet,
    &EffectParams::echoDampingHz,
    &EffectParams::echoModMs,
    &EffectParams::reverbRoom,
    &EffectParams::reverbDamping,
    &EffectParams::reverbWet,
    &EffectParams::stereoWidth,
    &EffectParams::lowShelfDb,
    &EffectParams::highShelfDb,
    &EffectParams::toneLowpassHz,
    &EffectParams::levellerAmount,
};

// The frequency fields, blended geometrically. The mapping never makes them 0, so the ratio is safe.
constexpr std::array<ScalarField, 3> frequencyFields {
    &EffectParams::lofiCutoffHz,
    &EffectParams::echoDampingHz,
    &EffectParams::toneLowpassHz,
};

float clamp01 (float x) noexcept
{
    return std::clamp (x, 0.0f, 1.0f);
}

// Single-precision power: the mapping must give the same floats on every machine and compiler.
float singlePow (float base, float exponent) noexcept
{
    static_assert (std::is_same_v<decltype (std::pow (base, exponent)), float>);
    return std::pow (base, exponent);
}

// Below this, fog and snow are too faint to decide the reverb's character; it keeps its neutral settings.
constexpr float reverbPresenceFloor = 0.0001f;
} // namespace

float& EffectParams::field (int index) noexcept
{
    // Indices from 32 on go to amounts, so index 35 reads amounts[3], the rain amount.
    return index < numScalarFields ? this->*scalarFields[(size_t) index]
                                   : amounts[(size_t) (index - numScalarFields)];
}

float EffectParams::field (int index) const noexcept
{
    return index < numScalarFields ? this->*scalarFields[(size_t) index]
                                   : amounts[(size_t) (index - numScalarFields)];
}

float smoothstep (float x) noexcept
{
    x = clamp01 (x);
    // Runs from 0 to 1 with zero slope at both ends: x = 0.5 gives (3 - 1) * 0.25 = 0.5, and x =
    // 0.25 gives 2.5 * 0.0625 = 0.15625.
    return (3.0f - 2.0f * x) * x * x;
}

EffectParams mapWeatherToEffects (const WeatherObservation& w, float influence) noexcept
{
    const float x = influence;

    // Cold grows as temperature falls below 16 and is full at 0; at 8 the input is 0.5, giving 0.5
    // before influence. Heat starts at 27 and is full at 35.
    const float cold = smoothstep ((w.temperature - 16.0f) * -0.0625f) * x;
    const float heat = smoothstep ((w.temperature - 27.0f) * 0.125f) * x;
    const float wind = smoothstep (0.5f * clamp01 (w.gust / 15.0f) + 0.5f * clamp01 (w.wind / 10.0f)) * x;
    const float rain = clamp01 (w.precipitation * 0.125f) * x;
    const float snow = clamp01 (w.snowfall / 1.5f) * x;
    const float fog = (w.condition == WeatherObservation::fog ? 1.0f : 0.0f) * x;
    const float thunder = (w.condition == WeatherObservation::thunderstorm ? 1.0f : 0.0f) * x;
    const float cloud = smoothstep ((w.cloudCover / 100.0f - 0.2f) / 0.8f) * x;
    const float pressure = smoothstep ((w.pressure - 1010.0f) / -35.0f) * x;
    const float night = (w.isDay ? 0.0f : 1.0f) * x;

    EffectParams p;

    p.lofiAmount = 0.9f * cold;
    p.lofiWobbleRate = 4.0f + 9.0f * cold;
    p.lofiBits = 16.0f - 12.0f * cold;
    p.lofiDownsample = 1.0f + 29.0f * cold * cold;
    // The cutoff falls geometrically, from 20000 Hz at cold 0 to 20000 * 0.11 = 2200 Hz at cold 1.
    p.lofiCutoffHz = 20000.0f * singlePow (0.11f, cold);

    p.heatVibratoDepthMs = 12.0f * heat;
    p.heatVibratoRateHz = 0.7f + 4.8f * heat;
    p.heatVibratoRandom = 0.85f * heat;
    p.pressureVibratoDepthMs = 40.0f * pressure;
    p.pressureVibratoRateHz = 0.25f;

    // Gusts only begin once the wind amount passes 0.1 and are at full depth by 0.7.
    constexpr float gustRampStart = 0.1f;
    constexpr float gustRampWidth = 0.7f - gustRampStart;
    // With a wind amount of 0.4, (0.4 - 0.1) / 0.6 = 0.5, smoothstep gives 0.5, and the depth is
    // 0.46.
    p.gustDepth = 0.92f * smoothstep ((wind - gustRampStart) / gustRampWidth);
    // Rate and irregularity describe the air itself, so they follow the raw wind whatever the influence.
    p.gustRateHz = 1.2f + 5.8f * clamp01 (w.wind / 10.0f);
    p.gustRandomness = clamp01 ((w.gust - w.wind) / 10.0f + 0.15f);
    p.gustShape = 0.8f;

    p.thunderAmount = thunder;
    p.thunderRatePerSec = 0.3f;
    p.thunderDrive = 1.2f;
    p.thunderAttackMs = 15.0f;

    p.echoTimeMs = 380.0f;
    p.echoFeedback = 0.3f + 0.62f * rain;
    p.echoWet = (0.1f + 0.5f * rain) * std::max (x, 0.0f);
    p.echoDampingHz = 14000.0f - 11500.0f * std::max (0.6f * rain, clamp01 (w.humidity / 100.0f) * x);
    p.echoModMs = 3.0f * rain;

    const float fogAndSnow = fog + snow;
    // Below the floor the reverb keeps the struct's defaults, and a division by a near-zero sum is
    // never made. Above it, room and damping are weighted averages, so fog alone gives room 0.35
    // and damping 0.7.
    if (fogAndSnow > reverbPresenceFloor)
    {
        p.reverbRoom = (0.35f * fog + 0.93f * snow) / fogAndSnow;
        p.reverbDamping = (0.7f * fog + 0.15f * snow) / fogAndSnow;
        p.reverbWet = std::max (0.4f * fog, 0.5f * snow);
    }

    p.stereoWidth = 1.0f - 0.9f * cloud;
    p.lowShelfDb = 5.0f * night;
    p.highShelfDb = 4.0f * snow - 10.0f * night;
    p.toneLowpassHz = 20000.0f * singlePow (0.125f, fog);

    // Calm is 1 when no weather is present and 0 once heat, rain, cold or wind reaches full. The
    // leveller amount then runs from 0.3 * x when calm up to x.
    const float calm =
        (1.0f - heat) * (1.0f - rain) * (1.0f - cold) * (1.0f - wind) * (1.0f - 0.5f * thunder);
    p.levellerAmount = ((1.0f - calm) * 0.7f + 0.3f) * x;

    p.amounts = { cold, heat, wind, rain, snow, fog, thunder, cloud, pressure, night };
    return p;
}

EffectParams blendEffectParams (const EffectParams& a, const EffectParams& b, float t) noexcept
{
    // As one flat vector the linear part compiles to a few vector instructions; the morph blends up to eight
    // sets per block.
    using Fields = std::array<float, EffectParams::numFields>;
    Fields from;
    Fields to;
    // The header's static_asserts make the struct exactly 42 standard-layout floats, so the copy
    // holds the fields in declaration order with amounts last.
    std::memcpy (from.data(), &a, sizeof (EffectParams));
    std::memcpy (to.data(), &b, sizeof (EffectParams));

    Fields blended;
    for (size_t i = 0; i < blended.size(); ++i)
        blended[i] = from[i] + (to[i] - from[i]) * t;

    EffectParams result;
    std::memcpy (&result, blended.data(), sizeof (EffectParams));

    for (const auto frequency : frequencyFields)
        result.*frequency = a.*frequency * singlePow (b.*frequency / a.*frequency, t);

    return result;
}
