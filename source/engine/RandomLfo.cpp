/*
 * Sets up the seeded curve, draws its targets, and advances it without computing values.
 */
#include "engine/RandomLfo.h"

#include <cmath>

void RandomLfo::prepare (double newSampleRate, juce::int64 seed) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0f;
    current = 0.0f;
    random.setSeed (seed);
    // The first glide runs from 0 to this target.
    drawNext();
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
