#include "engine/RainEcho.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double maxDelaySeconds = 1.2;
constexpr int delayMargin = 4;
constexpr juce::int64 wobbleSeed = 9876;
constexpr float wobbleRateHz = 2.0f;

// The right channel repeats this much later than the left, so the echo spreads across the image.
constexpr float rightDelayFactor = 1.37f;

template <typename Smoothed>
void fill (float* values, Smoothed& smoothed, int numSamples) noexcept
{
    if (!smoothed.isSmoothing())
    {
        std::fill (values, values + numSamples, smoothed.getTargetValue());
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        values[i] = smoothed.getNextValue();
}
} // namespace

RainEcho::RainEcho() = default;

void RainEcho::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxDelaySamples = (int32_t) std::ceil (maxDelaySeconds * sampleRate) + delayMargin;
    delayLine.prepare (2, maxDelaySamples);
    dampState[0] = dampState[1] = 0.0f;

    delayTime.reset (sampleRate, 0.25);
    feedback.reset (sampleRate, 0.1);
    wet.reset (sampleRate, 0.1);
    dampingHz.reset (sampleRate, 0.2);
    modMs.reset (sampleRate, 0.2);
    delayTime.setCurrentAndTargetValue ((float) (0.38 * sampleRate));
    feedback.setCurrentAndTargetValue (0.3f);
    wet.setCurrentAndTargetValue (0.1f);
    dampingHz.setCurrentAndTargetValue (14000.0f);
    modMs.setCurrentAndTargetValue (0.0f);

    randomLfo.prepare (sampleRate, wobbleSeed);
    randomLfo.rateHz = wobbleRateHz;
}

void RainEcho::setParameters (float delaySamples, float feedbackGain, float wetLevel, float dampingCornerHz,
                              float modulationMs) noexcept
{
    delayTime.setTargetValue (delaySamples);
    feedback.setTargetValue (feedbackGain);
    wet.setTargetValue (wetLevel);
    dampingHz.setTargetValue (dampingCornerHz);
    modMs.setTargetValue (modulationMs);
}

float RainEcho::dampingCoefficient (float cornerHz) const noexcept
{
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * cornerHz / (float) sampleRate);
}

// The values both channels share, once per sample. A value whose ramp has ended is the same on every sample,
// so it is computed once for the sub-block; the wobble is skipped while its depth is held at 0, since it
// then adds exactly nothing (its generator still advances, so the sequence stays the same).
void RainEcho::computeSharedValues (int numSamples) noexcept
{
    const float rate = (float) sampleRate;

    if (!delayTime.isSmoothing() && !modMs.isSmoothing() && modMs.getTargetValue() == 0.0f)
    {
        randomLfo.skip (numSamples);
        std::fill (delays, delays + numSamples, delayTime.getTargetValue());
        delaysHeld = true;
    }
    else
    {
        delaysHeld = false;
        for (int i = 0; i < numSamples; ++i)
        {
            const float t = delayTime.getNextValue();
            const float m = modMs.getNextValue();
            const float r = randomLfo.nextValue();
            delays[i] = t + r * m * 0.001f * rate;
        }
    }

    fill (feedbacks, feedback, numSamples);
    fill (wets, wet, numSamples);

    if (!dampingHz.isSmoothing())
    {
        std::fill (dampCoeffs, dampCoeffs + numSamples, dampingCoefficient (dampingHz.getTargetValue()));
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            dampCoeffs[i] = dampingCoefficient (dampingHz.getNextValue());
    }
}

template <int numChannels, bool delaysHeldForBlock>
void RainEcho::processChannels (float* const* channels, int numSamples) noexcept
{
    const float longest = (float) (maxDelaySamples - 3);
    constexpr float factors[2] = { 1.0f, rightDelayFactor };

    EchoDelayLine::Tap taps[2];
    float s[2] = { dampState[0], dampState[1] };

    auto tapAt = [&] (int c, int i)
    { return delayLine.tapFor (std::max (std::min (delays[i] * factors[c], longest), 2.0f)); };

    // A delay held for the whole sub-block splits the same way on every sample: split it once.
    if constexpr (delaysHeldForBlock)
        for (int c = 0; c < numChannels; ++c)
            taps[c] = tapAt (c, 0);

    // The channels share nothing but the per-sample values, so they run side by side.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            if constexpr (!delaysHeldForBlock)
                taps[c] = tapAt (c, i);
            const float v = delayLine.popSample (c, taps[c]);
            s[c] += (v - s[c]) * dampCoeffs[i];
            delayLine.pushSample (c, feedbacks[i] * s[c] + channels[c][i]);
            channels[c][i] += wets[i] * v;
        }
    }

    for (int c = 0; c < numChannels; ++c)
        dampState[c] = s[c];
}

void RainEcho::process (const juce::dsp::AudioBlock<float>& view) noexcept
{
    const int numSamples = (int) view.getNumSamples();
    jassert (numSamples <= kSubBlock);

    computeSharedValues (numSamples);

    float* channels[2] = { view.getChannelPointer (0), nullptr };
    if (view.getNumChannels() >= 2)
    {
        channels[1] = view.getChannelPointer (1);
        if (delaysHeld)
            processChannels<2, true> (channels, numSamples);
        else
            processChannels<2, false> (channels, numSamples);
    }
    else
    {
        if (delaysHeld)
            processChannels<1, true> (channels, numSamples);
        else
            processChannels<1, false> (channels, numSamples);
    }
}
