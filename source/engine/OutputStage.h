#pragma once

#include "engine/SubBlock.h"

#include <JuceHeader.h>

#include <array>
#include <cmath>

// Linear up to 0.85, then bends smoothly (continuous value and slope) toward a ceiling of 1, so that the
// effects' peaks never leave the plug-in above full scale.
inline float softClip (float x) noexcept
{
    constexpr float knee = 0.85f;
    constexpr float headroom = 1.0f - knee;

    const float magnitude = std::abs (x);
    if (magnitude <= knee)
        return x;

    return std::copysign (knee + headroom * std::tanh ((magnitude - knee) / headroom), x);
}

// The last step of the chain: the soft-clipped processed signal mixed with the dry copy taken before the
// chain. The mix ramp advances once per sample and is shared by all channels, so the channels stay in step.
// processed holds at most kSubBlock samples.
inline void mixDryWet (const juce::dsp::AudioBlock<float>& processed, const juce::AudioBuffer<float>& dry,
                       juce::SmoothedValue<float>& mix) noexcept
{
    const int numSamples = (int) processed.getNumSamples();
    jassert (numSamples <= kSubBlock);

    std::array<float, kSubBlock> wetShare;
    for (int i = 0; i < numSamples; ++i)
        wetShare[(size_t) i] = mix.getNextValue();

    for (size_t c = 0; c < processed.getNumChannels(); ++c)
    {
        float* out = processed.getChannelPointer (c);
        const float* drySamples = dry.getReadPointer ((int) c);

        for (int i = 0; i < numSamples; ++i)
        {
            const float m = wetShare[(size_t) i];
            out[i] = m * softClip (out[i]) + (1.0f - m) * drySamples[i];
        }
    }
}
