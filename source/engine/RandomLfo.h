#pragma once

#include <JuceHeader.h>

// A smooth random curve in -1..1: a new random value is aimed at rateHz times per second and reached along a
// half cosine, so the curve wanders without steps. Plain data, audio thread only once prepared.
struct RandomLfo
{
    // Restarts the curve at 0 with a fixed seed, so that a prepared stage repeats its output exactly.
    void prepare (double newSampleRate, juce::int64 seed, float newRateHz) noexcept;

    // Advances one sample and returns the curve's value there.
    float nextValue() noexcept;

    // Advances numSamples samples exactly as nextValue would, for a caller that does not need the values.
    void skip (int numSamples) noexcept;

    juce::Random random;
    double sampleRate = 44100.0;
    float rateHz = 1.0f;
    float phase = 0.0f;
    float current = 0.0f;
    float next = 0.0f;

private:
    void advancePhase() noexcept;
};
