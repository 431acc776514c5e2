#pragma once

#include "engine/EffectParams.h"
#include "shared/WeatherObservation.h"

#include <array>
#include <cstdint>

inline constexpr int kMorphSlots = 8;
inline constexpr float kMorphSeconds = 15.0f;

// Cross-fades the effect settings from one weather to the next over 15 seconds. Weather may change again
// before a fade ends, so earlier states are kept as a small weighted bank rather than one source: a change
// mid-fade then continues from what was being played instead of jumping. Plain data, audio thread only.
struct WeatherMorph
{
    struct Slot
    {
        WeatherObservation observation;
        float weight = 0.0f;
    };

    // The effect settings for this block. dtSeconds is the block's duration; 0 handles a change of target
    // without advancing the fade.
    EffectParams process (const WeatherObservation& weather, float influence, double dtSeconds) noexcept;

    // Weighted mean of the mapped sets of the slots in use.
    EffectParams mixSlots (float influence) const noexcept;

    std::array<Slot, kMorphSlots> slots {};
    int32_t slotCount = 0;
    WeatherObservation target;
    float progress = 1.0f;
    bool started = false;

private:
    void retarget (const WeatherObservation& weather) noexcept;
    void keepOldTarget (float share) noexcept;
    void compact() noexcept;
    void collapseTo (const WeatherObservation& observation) noexcept;
};

// True when the weather differs from the reference enough to start a new fade.
bool isNewWeather (const WeatherObservation& weather, const WeatherObservation& reference) noexcept;
