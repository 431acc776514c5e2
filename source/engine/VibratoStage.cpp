#include "engine/VibratoStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::int64 lfoSeed = 12345;
constexpr double depthRampSeconds = 0.1;
constexpr double randomnessRampSeconds = 0.3;

// Room for twice the deepest depth the weather asks for (40 ms) with a wide margin, plus the interpolator's
// reach.
constexpr double capacitySeconds = 0.15;
constexpr int capacityMarginSamples = 8;

// The shortest delay: the third-order interpolator needs samples on both sides of the read position.
constexpr float minimumDelaySamples = 2.0f;

// The random curve runs at this multiple of the sine's rate.
constexpr float randomRateMultiple = 3.0f;
} // namespace

void VibratoStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    delayLine.prepare ((int) spec.numChannels,
                       (int) std::ceil (capacitySeconds * sampleRate) + capacityMarginSamples);
    preparedChannels = (int) spec.numChannels;

    depthMs.reset (sampleRate, depthRampSeconds);
    depthMs.setCurrentAndTargetValue (0.0f);
    randomness.reset (sampleRate, randomnessRampSeconds);
    randomness.setCurrentAndTargetValue (0.0f);

    randomLfo.prepare (sampleRate, lfoSeed);
    sinePhase = 0.0f;
}

void VibratoStage::setParameters (float newDepthMs, float newRateHz, float newRandomness) noexcept
{
    depthMs.setTargetValue (newDepthMs);
    randomness.setTargetValue (newRandomness);
    rateHz = newRateHz;
}

bool VibratoStage::isIdle() const noexcept
{
    return !depthMs.isSmoothing() && depthMs.getTargetValue() < 0.001f;
}

void VibratoStage::process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    if (isIdle())
    {
        keepDelayLineFed (view, numChannels);
        return;
    }

    computeDelays ((int) view.getNumSamples());
    applyDelays (view, numChannels);
}

int VibratoStage::channelsToProcess (const juce::dsp::AudioBlock<float>& view, int numChannels) const noexcept
{
    return std::min ({ numChannels, (int) view.getNumChannels(), preparedChannels });
}

// Idle, the line still takes every sample and its read position keeps moving, so that a vibrato fading in
// starts from recent audio rather than from a stale or silent buffer. The sample it would give is never used,
// so it is not read.
void VibratoStage::keepDelayLineFed (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    const int chans = channelsToProcess (view, numChannels);
    const int numSamples = (int) view.getNumSamples();
    for (int c = 0; c < chans; ++c)
    {
        const float* samples = view.getChannelPointer ((size_t) c);
        for (int i = 0; i < numSamples; ++i)
            delayLine.pushAndSkip (c, samples[i]);
    }
}

void VibratoStage::computeDelays (int numSamples) noexcept
{
    jassert (numSamples <= kSubBlock);

    randomLfo.rateHz = juce::jlimit (0.01f, 200.0f, randomRateMultiple * rateHz);
    const float rate = (float) sampleRate;
    // The same quotient on every sample of the sub-block: divided once.
    const float phaseStep = rateHz / rate;

    for (int i = 0; i < numSamples; ++i)
    {
        const float d = depthMs.getNextValue();
        const float k = randomness.getNextValue();

        sinePhase += phaseStep;
        if (sinePhase >= 1.0f)
            sinePhase -= 1.0f;
        const float s = std::sin (juce::MathConstants<float>::twoPi * sinePhase);
        const float r = randomLfo.nextValue();

        delays[(size_t) i] = rate * 0.001f * d * (k * r + (1.0f - k) * s + 1.0f) + minimumDelaySamples;
    }
}

void VibratoStage::applyDelays (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    const int chans = channelsToProcess (view, numChannels);

    // The channels are independent, so they run side by side: the read position and the interpolation
    // weights of each sample's delay are then worked out once for all of them.
    for (size_t i = 0; i < view.getNumSamples(); ++i)
    {
        const auto tap = delayLine.tapFor (delays[i]);
        for (int c = 0; c < chans; ++c)
        {
            float& sample = view.getChannelPointer ((size_t) c)[i];
            sample = delayLine.pushAndPop (c, sample, tap);
        }
    }
}
