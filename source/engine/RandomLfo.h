#pragma once

#include <JuceHeader.h>

#include <cmath>

// A smooth random curve in -1..1: a new random value arrives rateHz times a second and the curve glides to it
// along a half cosine, so that it has no corners a listener could hear. Audio thread only.
class RandomLfo
{
public:
    // Restarts the curve from 0 with a fixed seed, so that a prepared stage repeats its output exactly.
    void prepare (double newSampleRate, juce::int64 seed) noexcept;

    // Advances one sample and returns the value there.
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
    void drawNext() noexcept;
    void advancePhase() noexcept;
};

// Inline: several stages call these on every sample.
inline float RandomLfo::nextValue() noexcept
{
    advancePhase();
    const float glide = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * phase);
    return current + (next - current) * glide;
}

inline void RandomLfo::advancePhase() noexcept
{
    phase += rateHz / (float) sampleRate;
    while (phase >= 1.0f)
    {
        phase -= 1.0f;
        current = next;
        drawNext();
    }
}
