#pragma once

#include "shared/WeatherObservation.h"

#include <array>
#include <type_traits>

// The 42 numbers that drive every effect stage, as one weather state asks for them. The values below are
// the neutral set; a mapped set starts from it and overwrites what the weather touches. The field order is
// fixed: the morph and the meters rely on it, and `amounts` must stay last.
struct EffectParams
{
    static constexpr int numAmounts = 10;
    static constexpr int numScalarFields = 32;
    static constexpr int numFields = numScalarFields + numAmounts;

    // Indices into `amounts`, in meter order.
    enum Amount
    {
        cold = 0,
        heat,
        wind,
        rain,
        snow,
        fog,
        thunder,
        cloud,
        pressure,
        night
    };

    float lofiAmount = 0.0f;
    float lofiWobbleRate = 4.0f;
    float lofiBits = 16.0f;
    float lofiDownsample = 1.0f;
    float lofiCutoffHz = 20000.0f;
    float heatVibratoDepthMs = 0.0f;
    float heatVibratoRateHz = 0.7f;
    float heatVibratoRandom = 0.0f;
    float pressureVibratoDepthMs = 0.0f;
    float pressureVibratoRateHz = 0.2f;
    float pressureVibratoRandom = 0.25f;
    float gustDepth = 0.0f;
    float gustRateHz = 1.2f;
    float gustRandomness = 0.0f;
    float gustShape = 0.8f;
    float thunderAmount = 0.0f;
    float thunderRatePerSec = 0.3f;
    float thunderDrive = 1.2f;
    float thunderAttackMs = 15.0f;
    float echoTimeMs = 380.0f;
    float echoFeedback = 0.3f;
    float echoWet = 0.1f;
    float echoDampingHz = 14000.0f;
    float echoModMs = 0.0f;
    float reverbRoom = 0.5f;
    float reverbDamping = 0.5f;
    float reverbWet = 0.0f;
    float stereoWidth = 1.0f;
    float lowShelfDb = 0.0f;
    float highShelfDb = 0.0f;
    float toneLowpassHz = 20000.0f;
    float levellerAmount = 0.3f;
    std::array<float, numAmounts> amounts {};

    // Field i in the order above (0..41), for code that treats the set as one vector.
    float& field (int index) noexcept;
    float field (int index) const noexcept;
};

static_assert (std::is_trivially_copyable_v<EffectParams> && std::is_standard_layout_v<EffectParams>);
static_assert (sizeof (EffectParams) == EffectParams::numFields * sizeof (float));

// (3 - 2x) x^2 of x clamped to 0..1.
float smoothstep (float x) noexcept;

// The effect settings one weather state asks for. influence scales every amount (nominally 0..1; it is not
// clamped here). Pure and allocation-free: the audio thread calls it several times per block.
EffectParams mapWeatherToEffects (const WeatherObservation& observation, float influence) noexcept;

// a moved toward b by t: linear for every field except the three frequencies, which move geometrically so
// that a fade sweeps evenly in pitch.
EffectParams blendEffectParams (const EffectParams& a, const EffectParams& b, float t) noexcept;
