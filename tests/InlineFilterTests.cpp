// The leveller's crossover filters, the lo-fi's lowpass and the vibratos' delay line are inline copies of
// JUCE classes, kept only because they are cheaper: they must give the general classes' samples to the bit,
// at every setting the stages can reach and at the edges they cannot.

#include "engine/CrossoverFilter.h"
#include "engine/StateVariableFilter.h"
#include "engine/VibratoDelayLine.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct CrossoverCase
{
    juce::dsp::LinkwitzRileyFilterType type;
    double sampleRate;
    float cutoffHz, laterCutoffHz;
    int numChannels;
};

TEST (CrossoverFilter, GivesTheSamplesOfJucesLinkwitzRileyFilter)
{
    using Type = juce::dsp::LinkwitzRileyFilterType;
    const CrossoverCase cases[] = {
        { Type::lowpass, 48000.0, 140.0f, 2800.0f, 2 },  { Type::lowpass, 48000.0, 2800.0f, 140.0f, 1 },
        { Type::allpass, 48000.0, 2800.0f, 9000.0f, 2 }, { Type::allpass, 44100.0, 140.0f, 40.0f, 1 },
        { Type::highpass, 96000.0, 2800.0f, 140.0f, 2 }, { Type::highpass, 22050.0, 140.0f, 10000.0f, 2 },
    };

    for (const auto& c : cases)
    {
        juce::dsp::LinkwitzRileyFilter<float> reference;
        reference.prepare ({ c.sampleRate, 512, (juce::uint32) c.numChannels });
        reference.setType (c.type);
        reference.setCutoffFrequency (c.cutoffHz);
        reference.reset();
        CrossoverFilter filter;
        filter.prepare (c.sampleRate);
        filter.setType (c.type);
        filter.setCutoffFrequency (c.cutoffHz);

        juce::Random random (77);
        for (int i = 0; i < 20000; ++i)
        {
            if (i == 12000)
            {
                reference.setCutoffFrequency (c.laterCutoffHz);
                filter.setCutoffFrequency (c.laterCutoffHz);
            }
            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                // Loud and quiet stretches, and a run of silence in which the state decays toward zero.
                const float scale = i % 5000 < 1000 ? 0.0f : (i % 3000 < 1500 ? 1.0f : 0.001f);
                const float x = scale * (random.nextFloat() * 2.0f - 1.0f);

                const float expectedOne = reference.processSample (ch, x);
                float expectedLow = 0.0f, expectedHigh = 0.0f;
                reference.processSample (ch, x, expectedLow, expectedHigh);
                const float one = filter.processSample (ch, x);
                float low = 0.0f, high = 0.0f;
                filter.processSample (ch, x, low, high);

                ASSERT_TRUE (sameBits (one, expectedOne)) << "sample " << i << ", channel " << ch;
                ASSERT_TRUE (sameBits (low, expectedLow)) << "sample " << i << ", channel " << ch;
                ASSERT_TRUE (sameBits (high, expectedHigh)) << "sample " << i << ", channel " << ch;
            }
        }

        reference.reset();
        filter.reset();
        EXPECT_TRUE (sameBits (filter.processSample (0, 0.5f), reference.processSample (0, 0.5f)));
    }
}

struct StateVariableCase
{
    juce::dsp::StateVariableTPTFilterType type;
    double sampleRate;
    int numChannels;
};

TEST (StateVariableFilter, GivesTheSamplesOfJucesTptFilterWhileItsCutoffMoves)
{
    using Type = juce::dsp::StateVariableTPTFilterType;
    const StateVariableCase cases[] = { { Type::lowpass, 48000.0, 2 },
                                        { Type::lowpass, 22050.0, 1 },
                                        { Type::bandpass, 44100.0, 2 },
                                        { Type::highpass, 96000.0, 1 } };

    for (const auto& c : cases)
    {
        juce::dsp::StateVariableTPTFilter<float> reference;
        reference.prepare ({ c.sampleRate, 512, (juce::uint32) c.numChannels });
        reference.setType (c.type);
        StateVariableFilter filter;
        filter.prepare (c.sampleRate);
        filter.setType (c.type);

        juce::Random random (5);
        float cutoff = 20000.0f;
        for (int i = 0; i < 20000; ++i)
        {
            // Sweeps down and up as the lo-fi's ramps do, capped below Nyquist, with steady stretches
            // between.
            if (i % 4000 < 2500)
            {
                cutoff = juce::jlimit (200.0f, (float) c.sampleRate * 0.45f,
                                       cutoff * (i % 8000 < 4000 ? 0.999f : 1.001f));
                reference.setCutoffFrequency (cutoff);
                filter.setCutoffFrequency (cutoff);
            }
            ASSERT_TRUE (sameBits (filter.getCutoffFrequency(), reference.getCutoffFrequency()));
            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                ASSERT_TRUE (sameBits (filter.processSample (ch, x), reference.processSample (ch, x)))
                    << "sample " << i << ", channel " << ch;
            }
        }
    }
}

struct DelayLineCase
{
    int capacity;
    int numChannels;
    float shortest, longest; // the delays asked for, beyond the line's range at both ends in some cases
};

TEST (VibratoDelayLine, GivesTheSamplesOfJucesLagrangeDelayLine)
{
    const DelayLineCase cases[] = {
        { 7208, 2, 2.0f, 3842.0f }, // the pressure vibrato at its deepest
        { 7208, 1, 2.0f, 1154.0f }, // the heat vibrato, mono
        { 5, 2, -1.0f, 7.0f },      // a tiny line read everywhere, clamped at both ends
        { 0, 1, 0.0f, 3.0f },       // the smallest line there is
        { 64, 2, 0.0f, 64.0f },     // reads reaching the wrap from every position
    };

    for (const auto& c : cases)
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        reference.setMaximumDelayInSamples (c.capacity);
        reference.prepare ({ 48000.0, 512, (juce::uint32) c.numChannels });
        reference.reset();
        VibratoDelayLine line;
        line.prepare (c.numChannels, c.capacity);
        ASSERT_EQ (line.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        juce::Random random (99);
        for (int i = 0; i < 30000; ++i)
        {
            const float delay = c.shortest + (c.longest - c.shortest) * random.nextFloat();
            // Now and then whole-sample delays, and stretches where the sample read is not used.
            const float asked = i % 7 == 0 ? std::floor (delay) : delay;
            const bool skipping = (i / 500) % 4 == 3;
            const auto tap = line.tapFor (asked);
            reference.setDelay (asked);
            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                reference.pushSample (ch, x);
                const float expected = reference.popSample (ch);
                if (skipping)
                {
                    line.pushAndSkip (ch, x);
                    continue;
                }
                const float actual = line.pushAndPop (ch, x, tap);
                ASSERT_TRUE (sameBits (actual, expected)) << "capacity " << c.capacity << ", sample " << i
                                                          << ", channel " << ch << ", delay " << asked;
            }
        }
    }
}
} // namespace
