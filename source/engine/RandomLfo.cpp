#include "engine/RandomLfo.h"

#include <cmath>

void RandomLfo::prepare (double newSampleRate, juce::int64 seed) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
    current = 0.0f;
    random.setSeed (seed);
    drawNext();
}

float RandomLfo::nextValue() noexcept
{
    advancePhase();
    const float glide = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * phase);
    return current + (next - current) * glide;
}

void RandomLfo::drawNext() noexcept
{
    next = 2.0f * random.nextFloat() - 1.0f;
}

void RandomLfo::skip (int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        advancePhase();
}

void RandomLfo::advancePhase() noexcept
{
    phase += rateHz / (float) sampleRate;
    while (phase >= 1.0f)
    {
        phase -= 1.0f;
        current = next;
        drawNext();
    }
}
