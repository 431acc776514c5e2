/*
 * Tests for RandomLfo and for the two audio stages, LoFiStage and VibratoStage. The LFO tests
 * check that preparation restarts from zero toward the seed's first draw, and that the LFO glides
 * between successive draws of a juce::Random seeded the same way. The stage tests run audio
 * through runInSubBlocks and then read the per-sample arrays the stages expose (takeSample,
 * levels, cutoffs, gains, held, delays) to check holds, quantising, the cutoff cap, the delay
 * swing and idle passthrough. PlainLoFi and PlainVibrato recompute each stage one channel and one
 * sample at a time, and the stages must match them bit for bit. A last test checks that preparing
 * again repeats the output exactly.
 */
#include "StageTestSupport.h"
#include "engine/LoFiStage.h"
#include "engine/RandomLfo.h"
#include "engine/VibratoStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace StageTesting;

namespace
{
constexpr double rate = 48000.0;

//==============================================================================
struct SeedCase
{
    juce::int64 seed;
    float firstDraw;
};

TEST (RandomLfo, PreparationRestartsFromZeroTowardTheSeedsFirstDraw)
{
    // After preparation the LFO heads toward each seed's first draw; the phase and current value
    // set beforehand must be cleared.
    const SeedCase cases[] = { { 4242, -0.24f }, { 12345, -0.788f } };
    for (const auto& c : cases)
    {
        RandomLfo lfo;
        lfo.phase = 0.7f;
        lfo.current = 0.5f;
        lfo.prepare (rate, c.seed);

        EXPECT_EQ (lfo.phase, 0.0f);
        EXPECT_EQ (lfo.current, 0.0f);
        EXPECT_NEAR (lfo.next, c.firstDraw, 0.005f) << "seed " << c.seed;
    }
}

// 1500 Hz at 48 kHz is exactly 1/32 of a cycle per sample, so the wraps fall on known samples.
TEST (RandomLfo, GlidesAlongAHalfCosineThroughTheGeneratorsValues)
{
    RandomLfo lfo;
    lfo.prepare (rate, 99);
    lfo.rateHz = 1500.0f;

    // Builds the expected path: the LFO starts at 0, and each wrap reaches the next draw of a
    // generator seeded like the LFO, mapped from [0, 1) to [-1, 1) by 2x - 1.
    juce::Random draws (99);
    std::vector<float> values { 0.0f };
    for (int k = 0; k < 6; ++k)
        values.push_back (2.0f * draws.nextFloat() - 1.0f);

    for (int k = 0; k < 5; ++k)
    {
        for (int i = 1; i <= 32; ++i)
        {
            const float v = lfo.nextValue();
            const float from = values[(size_t) k];
            const float to = values[(size_t) k + 1];
            // Halfway through a cycle, a half-cosine blend is exactly the mean of its two ends,
            // whatever their values.
            if (i == 16)
            {
                EXPECT_NEAR (v, 0.5f * (from + to), 1.0e-6f) << "cycle " << k;
            }
            if (i == 32)
            {
                EXPECT_EQ (v, to) << "cycle " << k; // the wrap: the value reached, the next one drawn
            }
            // A half-cosine between two values never overshoots either of them, so every sample
            // lies between them, with a little slack for rounding.
            EXPECT_GE (v, std::min (from, to) - 1.0e-6f);
            EXPECT_LE (v, std::max (from, to) + 1.0e-6f);
        }
    }
}

//==============================================================================
class LoFi : public testing::Test
{
protected:
    void prepare (double sampleRate, int numChannels)
    {
        stage.prepare (sampleRate, specFor (sampleRate, numChannels));
    }

    // Runs a second of silence so that every ramp has reached its target.
    void settle (double sampleRate, int numChannels)
    {
        // One second is longer than the longest ramp, which is 0.15 s for the cutoff in the
        // reference below.
        juce::AudioBuffer<float> silence (numChannels, (int) sampleRate);
        silence.clear();
        runInSubBlocks (stage, silence);
    }

    LoFiStage stage;
};

TEST_F (LoFi, FullColdHoldsEveryThirtiethSampleAtEightLevelsWobblingBelowAClosedLowpass)
{
    prepare (rate, 2);
    // In the reference's terms the arguments are: amount 0.9, wobble rate 13 Hz, 4 bits,
    // downsample factor 30, cutoff 2200 Hz.
    stage.setParameters (0.9f, 13.0f, 4.0f, 30.0f, 2200.0f);
    settle (rate, 2);

    std::vector<int> taken;
    float lowestGain = 1.0f, highestGain = 0.0f;
    juce::AudioBuffer<float> buffer = music (2, kSubBlock);
    for (int block = 0; block < 94; ++block) // about a second
    {
        runInSubBlocks (stage, buffer);
        for (int i = 0; i < kSubBlock; ++i)
        {
            if (stage.takeSample[(size_t) i])
                taken.push_back (block * kSubBlock + i);
            // Four bits give 2 to the power 4 - 1 = 8 levels per unit, and 2200 Hz lies below the
            // cap.
            EXPECT_EQ (stage.levels[(size_t) i], 8.0f);
            EXPECT_EQ (stage.cutoffs[(size_t) i], 2200.0f);
            lowestGain = std::min (lowestGain, stage.gains[(size_t) i]);
            highestGain = std::max (highestGain, stage.gains[(size_t) i]);
        }
    }

    // A hold of 30 samples at 48 kHz takes 1600 samples a second, so more than 1500 shows the run
    // covered nearly a second; every gap between takes must be exactly 30.
    ASSERT_GT (taken.size(), 1500u);
    for (size_t k = 1; k < taken.size(); ++k)
        ASSERT_EQ (taken[k] - taken[k - 1], 30) << "hold " << k;

    EXPECT_EQ (stage.wobbleRate, 13.0f);
    // The random LFO runs at 0.7 times the wobble rate: 0.7 x 13 = 9.1 Hz.
    EXPECT_FLOAT_EQ (stage.randomLfo.rateHz, 9.1f);
    // The gain is 1 - (0.5 - 0.5 m) x amount, with the wobble mix m in [-1, 1], so it lies between
    // 1 - 0.9 = 0.1 and 1. The next checks show the wobble came near both ends.
    EXPECT_GE (lowestGain, 0.1f - 1.0e-6f);
    EXPECT_LT (lowestGain, 0.3f);
    EXPECT_LE (highestGain, 1.0f);
    EXPECT_GT (highestGain, 0.9f);
}

// The held value is the input taken to the nearest of `levels` steps per unit, halves away from zero.
TEST_F (LoFi, QuantisesToTheNearestLevelWithHalvesAwayFromZero)
{
    prepare (rate, 1);
    // Downsample 1 takes every sample and amount 0 leaves the gain at 1, so held shows the
    // quantiser alone.
    stage.setParameters (0.0f, 4.0f, 4.0f, 1.0f, 20000.0f);
    settle (rate, 1);

    struct Case
    {
        float input;
        float held;
    };
    // With 8 levels: 0.0625 x 8 = 0.5 rounds away to 1, held 0.125; 0.06 x 8 = 0.48 gives 0; 0.3 x
    // 8 = 2.4 gives 0.25; -0.9 x 8 = -7.2 gives -0.875; 1.7 x 8 = 13.6 gives 14 / 8 = 1.75, so
    // inputs beyond one are not clipped.
    const Case cases[] = { { 0.0625f, 0.125f }, { -0.0625f, -0.125f }, { 0.06f, 0.0f },
                           { 0.3f, 0.25f },     { -0.9f, -0.875f },    { 1.7f, 1.75f } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, c.input);
        runInSubBlocks (stage, buffer);
        EXPECT_EQ (stage.held[0], c.held) << "input " << c.input;
    }
}

struct HoldCase
{
    float downsample;
    int takenPerThree;
};

TEST_F (LoFi, DownsampleFactorSetsHowManySamplesAreTaken)
{
    // The hold phase grows by 1 / factor each sample, and a sample is taken each time it passes 1.
    // At factor 1.5, three samples add exactly 2, so each group of three takes two wherever the
    // phase starts.
    const HoldCase cases[] = { { 1.0f, 3 }, { 1.5f, 2 }, { 3.0f, 1 } };
    for (const auto& c : cases)
    {
        prepare (rate, 2);
        // Some wobble keeps the stage at work when the factor alone would leave it idle.
        stage.setParameters (0.5f, 4.0f, 16.0f, c.downsample, 20000.0f);
        settle (rate, 2);

        auto buffer = music (2, 3 * 170);
        runInSubBlocks (stage, buffer);
        // 170 groups of three cover 510 samples.
        for (int start = 0; start < 3 * 170; start += 3)
        {
            int taken = 0;
            for (int i = start; i < start + 3; ++i)
                taken += stage.takeSample[(size_t) i] ? 1 : 0;
            ASSERT_EQ (taken, c.takenPerThree) << "downsample " << c.downsample << " at " << start;
        }
    }
}

struct CapCase
{
    double sampleRate;
    float target;
    float expected;
};

TEST_F (LoFi, CutoffNeverExceedsFortyFivePercentOfTheSampleRate)
{
    // The cap is 0.45 x rate: 44100 gives 19845 and 22050 gives 9922.5, while 48000 gives 21600,
    // which is above the 20000 limit, so 20000 stays.
    const CapCase cases[] = {
        { 44100.0, 20000.0f, 19845.0f }, { 44100.0, 50000.0f, 19845.0f }, // clamped to 20000 first
        { 22050.0, 12000.0f, 9922.5f },  { 48000.0, 20000.0f, 20000.0f },
        { 48000.0, 100.0f, 200.0f }, // the lowest cutoff handed over
    };
    for (const auto& c : cases)
    {
        prepare (c.sampleRate, 2);
        // A little wobble keeps the stage from being idle at the top cutoff.
        stage.setParameters (0.5f, 4.0f, 16.0f, 1.0f, c.target);
        settle (c.sampleRate, 2);

        auto buffer = music (2, kSubBlock);
        runInSubBlocks (stage, buffer);
        // Every sample is checked, so the cap must hold on each value handed to the filter, not
        // only on the target.
        for (int i = 0; i < kSubBlock; ++i)
            ASSERT_FLOAT_EQ (stage.cutoffs[(size_t) i], c.expected)
                << c.sampleRate << " Hz, target " << c.target;
    }
}

TEST_F (LoFi, OnceBackAtTheNeutralSettingsItPassesAudioBitExactly)
{
    prepare (rate, 2);
    // A freshly prepared stage starts at the neutral settings, so it begins idle and passes audio
    // untouched.
    EXPECT_TRUE (stage.isIdle());

    auto untouched = music (2, 2000);
    const auto input = copyOf (untouched);
    runInSubBlocks (stage, untouched);
    expectIdentical (untouched, input);

    stage.setParameters (0.9f, 13.0f, 4.0f, 30.0f, 2200.0f);
    EXPECT_FALSE (stage.isIdle());
    settle (rate, 2);

    // The neutral settings are no wobble, 16 bits, downsample 1 and cutoff 20000 Hz. Getting back
    // to them takes the ramps' time, and during that time the output still differs.
    stage.setParameters (0.0f, 4.0f, 16.0f, 1.0f, 20000.0f);
    auto ramping = music (2, 4000);
    const auto rampingInput = copyOf (ramping);
    runInSubBlocks (stage, ramping);
    EXPECT_TRUE (channelDiffers (ramping, rampingInput, 0));

    // The cutoff's ramp is the longest: 0.15 s.
    settle (rate, 2);
    EXPECT_TRUE (stage.isIdle());
    // While idle, the held value must stay frozen, so the value from before the untouched run must
    // still be there after it.
    const float heldBefore = stage.held[0];
    auto after = music (2, 3000, 5);
    const auto afterInput = copyOf (after);
    runInSubBlocks (stage, after);
    expectIdentical (after, afterInput);
    EXPECT_EQ (stage.held[0], heldBefore);
}

// The idle test uses the thresholds, not exact neutral values.
TEST_F (LoFi, SettingsJustInsideTheThresholdsCountAsIdle)
{
    struct Case
    {
        float amount, bits, downsample, cutoff;
        bool idle;
    };
    // The cases bound the thresholds. Idle needs amount below a limit between 0.0009 and 0.0011,
    // bits above one between 15.8 and 15.95, downsample below one between 1.0009 and 1.002, and
    // cutoff above one between 18000 and 19500.
    const Case cases[] = {
        { 0.0009f, 15.95f, 1.0009f, 19500.0f, true }, { 0.0011f, 16.0f, 1.0f, 20000.0f, false },
        { 0.0f, 15.8f, 1.0f, 20000.0f, false },       { 0.0f, 16.0f, 1.002f, 20000.0f, false },
        { 0.0f, 16.0f, 1.0f, 18000.0f, false },
    };
    for (const auto& c : cases)
    {
        prepare (rate, 2);
        stage.setParameters (c.amount, 4.0f, c.bits, c.downsample, c.cutoff);
        // Right after preparation the values ramp from the neutral start toward even these
        // near-neutral targets, and a stage that is still ramping is not idle.
        EXPECT_FALSE (stage.isIdle()); // still ramping
        settle (rate, 2);
        EXPECT_EQ (stage.isIdle(), c.idle)
            << c.amount << " " << c.bits << " " << c.downsample << " " << c.cutoff;
    }
}

TEST_F (LoFi, ActsOnTheFirstTwoChannelsOnly)
{
    for (const int numChannels : { 1, 3 })
    {
        prepare (rate, numChannels);
        stage.setParameters (0.9f, 13.0f, 4.0f, 30.0f, 2200.0f);

        auto buffer = music (numChannels, 3000);
        const auto input = copyOf (buffer);
        runInSubBlocks (stage, buffer, 300);

        // Channels 0 and 1, where present, must change; channel 2 of the three-channel run must
        // come through untouched.
        for (int c = 0; c < std::min (numChannels, 2); ++c)
            EXPECT_TRUE (channelDiffers (buffer, input, c)) << numChannels << " channels, channel " << c;
        for (int c = 2; c < numChannels; ++c)
            expectChannelIdentical (buffer, input, c);
    }
}

// The stage shares its per-sample values between the channels and recomputes the filter and the level
// only when they move; the output must still be exactly what the plain per-channel, per-sample algorithm
// gives. The reference below is that plain algorithm.
class PlainLoFi
{
public:
    // The seed 4242 and the ramp times (0.1 s for amount, downsample and bits; 0.15 s
    // multiplicative for the cutoff) must match what the stage uses, or the bit-exact comparison
    // below fails.
    void prepare (double sampleRate, const juce::dsp::ProcessSpec& spec)
    {
        sr = sampleRate;
        lfo.prepare (sampleRate, 4242);
        for (auto* s : { &amount, &downsample, &bits })
            s->reset (sampleRate, 0.1);
        cutoff.reset (sampleRate, 0.15);
        amount.setCurrentAndTargetValue (0.0f);
        downsample.setCurrentAndTargetValue (1.0f);
        bits.setCurrentAndTargetValue (16.0f);
        cutoff.setCurrentAndTargetValue (20000.0f);
        filter.prepare (spec);
        filter.reset();
    }

    // Works in two passes: first one set of values per sample, shared by the channels, then each
    // channel sample by sample. The order of calls within a sample decides which LFO value and
    // which smoothed step each sample gets.
    void process (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        // The random LFO runs at 0.7 times the wobble rate, kept within 0.01 to 200 Hz. It is set
        // once per block, so a change of rate takes effect at block starts.
        lfo.rateHz = juce::jlimit (0.01f, 200.0f, 0.7f * wobbleRate);
        std::vector<float> gains, levels, cutoffs;
        std::vector<bool> take;
        for (int i = 0; i < n; ++i)
        {
            const float a = amount.getNextValue(), ds = downsample.getNextValue(), b = bits.getNextValue();
            wobblePhase += wobbleRate / (float) sr;
            if (wobblePhase >= 1.0f)
                wobblePhase -= 1.0f;
            const float s = std::sin (2.0f * juce::MathConstants<float>::pi * wobblePhase);
            const float r = lfo.nextValue();
            // The wobble mix m is 0.7 sine + 0.3 random, in [-1, 1]. The gain is 1 - (0.5 - 0.5 m)
            // x amount, so m = 1 leaves the gain at 1 and m = -1 lowers it by the full amount.
            gains.push_back (1.0f - (0.5f - (0.7f * s + 0.3f * r) * 0.5f) * a);
            // Factors below 1 count as 1, so at most one sample is taken per step; the while loop
            // then drops the whole part of the phase.
            holdPhase += 1.0f / std::max (ds, 1.0f);
            take.push_back (holdPhase >= 1.0f);
            while (holdPhase >= 1.0f)
                holdPhase -= 1.0f;
            // Levels per unit = 2 to the power (bits - 1), with at least 2: 16 bits give 32768 and
            // 4 bits give 8.
            levels.push_back (std::pow (2.0f, std::max (b - 1.0f, 1.0f)));
            // The cap of 0.45 x rate is applied to the smoothed cutoff, after smoothing.
            cutoffs.push_back (std::min (cutoff.getNextValue(), (float) sr * 0.45f));
        }
        for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
        {
            // Each of the first two channels keeps its own held value across blocks, and the
            // filter keeps separate state per channel through the channel index.
            float h = held[(size_t) c];
            for (int i = 0; i < n; ++i)
            {
                if (take[(size_t) i])
                    h = std::round (buffer.getSample (c, start + i) * levels[(size_t) i]) /
                        levels[(size_t) i];
                // Setting the cutoff before every sample of every channel gives the plain result,
                // which the stage's shared recalculation must match.
                filter.setCutoffFrequency (cutoffs[(size_t) i]);
                buffer.setSample (c, start + i, filter.processSample (c, gains[(size_t) i] * h));
            }
            held[(size_t) c] = h;
        }
    }

    juce::SmoothedValue<float> amount, downsample, bits;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff;
    juce::dsp::StateVariableTPTFilter<float> filter;
    RandomLfo lfo;
    std::array<float, 2> held {};
    double sr = 44100.0;
    float wobbleRate = 4.0f, wobblePhase = 0.0f, holdPhase = 0.0f;
};

TEST_F (LoFi, SharingWorkBetweenChannelsKeepsTheOutputOfThePlainAlgorithm)
{
    for (const int numChannels : { 2, 1 })
    {
        PlainLoFi plain;
        const auto spec = specFor (rate, numChannels);
        prepare (rate, numChannels);
        plain.prepare (rate, spec);

        // Settings that keep the cutoff and the bit depth ramping for most of the run.
        struct Settings
        {
            float amount, wobble, bits, downsample, cutoff;
        };
        // Four settings, each held for one pass of the block sizes below.
        const Settings script[] = { { 0.9f, 13.0f, 4.0f, 30.0f, 2200.0f },
                                    { 0.3f, 6.0f, 11.5f, 2.5f, 9000.0f },
                                    { 0.0f, 4.0f, 16.0f, 1.0f, 20000.0f },
                                    { 0.6f, 9.0f, 7.0f, 7.3f, 3000.0f } };

        auto expected = music (numChannels, 20000);
        auto actual = copyOf (expected);
        int offset = 0;
        for (const auto& s : script)
            for (const int n : { 512, 100, 512, 7, 512, 333, 512, 1, 512, 512, 512 })
            {
                // Set again before each block with unchanged values. In JUCE, a smoothed value
                // given its current target keeps ramping rather than restarting, and the stage has
                // to behave the same way for the outputs to match.
                stage.setParameters (s.amount, s.wobble, s.bits, s.downsample, s.cutoff);
                plain.amount.setTargetValue (s.amount);
                plain.wobbleRate = s.wobble;
                plain.bits.setTargetValue (s.bits);
                plain.downsample.setTargetValue (s.downsample);
                plain.cutoff.setTargetValue (s.cutoff);

                const int count = std::min (n, 20000 - offset);
                if (count <= 0)
                    break;
                juce::dsp::AudioBlock<float> whole (actual);
                // The stage works in place on a sub-block view of actual, while the reference
                // writes into expected at the same offset.
                stage.process (whole.getSubBlock ((size_t) offset, (size_t) count), numChannels);
                plain.process (expected, offset, count);
                offset += count;
            }

        ASSERT_GT (offset, 15000);
        expectIdentical (actual, expected);
    }
}

//==============================================================================
class Vibrato : public testing::Test
{
protected:
    void prepare (double sampleRate, int numChannels) { stage.prepare (specFor (sampleRate, numChannels)); }

    VibratoStage stage;
};

struct CapacityCase
{
    double sampleRate;
    int capacity;
};

TEST_F (Vibrato, DelayLineHoldsAHundredAndFiftyMillisecondsAndEightSamples)
{
    // Capacity = ceil(0.15 x rate) + 8: 48000 gives 7200 + 8, 44100 gives 6615 + 8, 96000 gives
    // 14400 + 8, and 22050 gives ceil(3307.5) = 3308, plus 8.
    const CapacityCase cases[] = {
        { 48000.0, 7208 }, { 44100.0, 6623 }, { 96000.0, 14408 }, { 22050.0, 3316 }
    };
    for (const auto& c : cases)
    {
        prepare (c.sampleRate, 2);
        EXPECT_EQ (stage.delayLine.getMaximumDelayInSamples(), c.capacity) << c.sampleRate;
    }
}

struct SwingCase
{
    float depthMs;
    float randomness;
    float longest; // samples at 48 kHz
};

TEST_F (Vibrato, DelaySwingsBetweenTwoSamplesAndTwiceTheDepth)
{
    // The delay is rate / 1000 x depth x (mix + 1) + 2 samples, with the mix in [-1, 1]. So it
    // runs from 2 to 2 + 2 x depth in samples: 12 ms at 48 kHz gives 2 + 2 x 576 = 1154, and 40 ms
    // gives 2 + 2 x 1920 = 3842.
    const SwingCase cases[] = { { 12.0f, 0.0f, 1154.0f },
                                { 12.0f, 0.85f, 1154.0f },
                                { 40.0f, 0.25f, 3842.0f } };
    for (const auto& c : cases)
    {
        prepare (rate, 2);
        // The arguments are depth in ms, sine rate 5.5 Hz and randomness.
        stage.setParameters (c.depthMs, 5.5f, c.randomness);

        float shortest = 1.0e9f, longest = 0.0f;
        auto buffer = music (2, kSubBlock);
        for (int block = 0; block < 400; ++block)
        {
            runInSubBlocks (stage, buffer);
            if (block < 30) // past the ramps
                continue;
            for (const float d : stage.delays)
            {
                shortest = std::min (shortest, d);
                longest = std::max (longest, d);
            }
        }

        // The upper check allows a slack of one part in a thousand of the longest delay.
        EXPECT_GE (shortest, 2.0f - 1.0e-3f) << c.depthMs << " ms, randomness " << c.randomness;
        EXPECT_LE (longest, c.longest + 1.0e-3f * c.longest);
        if (c.randomness == 0.0f)
        {
            // A pure sine reaches both ends.
            EXPECT_LT (shortest, 2.01f);
            EXPECT_GT (longest, c.longest - 0.01f);
        }
        else
        {
            // With randomness the mix need not reach plus or minus one, so each end only has to
            // come within a quarter of the span.
            EXPECT_LT (shortest, 2.0f + 0.25f * (c.longest - 2.0f));
            EXPECT_GT (longest, c.longest - 0.25f * (c.longest - 2.0f));
        }
    }
}

TEST_F (Vibrato, IdleItPassesAudioButKeepsItsDelayLineFed)
{
    prepare (rate, 2);
    EXPECT_TRUE (stage.isIdle());

    // A slow ramp, so that "recent input" is easy to recognise.
    juce::AudioBuffer<float> ramp (2, 3000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
            ramp.setSample (c, i, 0.0001f * (float) i * (c == 0 ? 1.0f : -1.0f));
    const auto input = copyOf (ramp);
    runInSubBlocks (stage, ramp, 200);
    expectIdentical (ramp, input);

    // Switched on, the first samples come from the last input, about two samples back, not from silence.
    stage.setParameters (12.0f, 5.5f, 0.0f);
    juce::AudioBuffer<float> next (2, 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            next.setSample (c, i, 0.0001f * (float) (3000 + i) * (c == 0 ? 1.0f : -1.0f));
    runInSubBlocks (stage, next);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (next.getSample (c, 0), 0.0001f * 2998.0f * (c == 0 ? 1.0f : -1.0f), 0.0005f) << c;
}

TEST_F (Vibrato, DepthFallingToZeroModulatesUntilItsRampEndsThenPassesAudioUnchanged)
{
    prepare (rate, 2);
    stage.setParameters (12.0f, 5.5f, 0.85f);
    auto warm = music (2, 24000);
    runInSubBlocks (stage, warm);

    stage.setParameters (0.0f, 5.5f, 0.85f);
    // The depth ramp lasts 0.1 s, which is 4800 samples at 48 kHz.
    const int rampSamples = (int) std::floor (0.1 * rate);
    auto ramping = music (2, rampSamples, 3);
    const auto rampingInput = copyOf (ramping);
    runInSubBlocks (stage, ramping);
    EXPECT_TRUE (channelDiffers (ramping, rampingInput, 0));
    // Two samples before the ramp ends, the depth is still above zero, so even there the output
    // differs.
    EXPECT_NE (ramping.getSample (0, rampSamples - 2), rampingInput.getSample (0, rampSamples - 2));
    // Once the ramp has ended at a zero target, the stage reports idle and the next audio must
    // pass unchanged.
    EXPECT_TRUE (stage.isIdle());

    auto after = music (2, 5000, 4);
    const auto afterInput = copyOf (after);
    runInSubBlocks (stage, after);
    expectIdentical (after, afterInput);
}

TEST_F (Vibrato, ActsOnEveryChannelOfTheView)
{
    for (const int numChannels : { 1, 2, 3 })
    {
        prepare (rate, numChannels);
        // Depth 40 ms, sine rate 0.25 Hz, randomness 0.25.
        stage.setParameters (40.0f, 0.25f, 0.25f);
        auto buffer = music (numChannels, 6000);
        const auto input = copyOf (buffer);
        runInSubBlocks (stage, buffer, 250);
        for (int c = 0; c < numChannels; ++c)
            EXPECT_TRUE (channelDiffers (buffer, input, c)) << numChannels << " channels, channel " << c;
    }
}

// As for the lo-fi: the channels run side by side and the line's delay is set once per sample, and the output
// must be exactly that of the plain per-channel algorithm below, idle stretches included.
class PlainVibrato
{
public:
    // Capacity, ramp times (0.1 s for depth, 0.3 s for randomness) and seed 12345 must match the
    // stage's for the comparison to hold.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sr = spec.sampleRate;
        line.setMaximumDelayInSamples ((int) std::ceil (0.15 * sr) + 8);
        line.prepare (spec);
        line.reset();
        depthMs.reset (sr, 0.1);
        depthMs.setCurrentAndTargetValue (0.0f);
        randomness.reset (sr, 0.3);
        randomness.setCurrentAndTargetValue (0.0f);
        lfo.prepare (sr, 12345);
    }

    void process (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        // Idle is decided once per block, and only when the depth ramp has ended below 0.001 ms. A
        // block in which the ramp ends is still processed in full.
        if (!depthMs.isSmoothing() && depthMs.getTargetValue() < 0.001f)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                {
                    // Idle blocks still push every input and pop at 2 samples, and leave the
                    // buffer as it is. Because popSample moves the line's read position, the line
                    // is fed and in step when modulation starts again.
                    line.pushSample (c, buffer.getSample (c, start + i));
                    line.popSample (c, 2.0f);
                }
            return;
        }

        // The random LFO runs at 3 times the sine rate, kept within 0.01 to 200 Hz.
        lfo.rateHz = juce::jlimit (0.01f, 200.0f, 3.0f * rateHz);
        std::vector<float> delays;
        for (int i = 0; i < n; ++i)
        {
            const float d = depthMs.getNextValue(), k = randomness.getNextValue();
            sinePhase += rateHz / (float) sr;
            if (sinePhase >= 1.0f)
                sinePhase -= 1.0f;
            const float s = std::sin (2.0f * juce::MathConstants<float>::pi * sinePhase);
            const float r = lfo.nextValue();
            // Delay in samples = rate x depth in seconds x (k r + (1 - k) s + 1) + 2. Here k
            // blends the random LFO into the sine, and the + 2 keeps the delay at 2 samples or
            // more.
            delays.push_back ((float) sr * 0.001f * d * (k * r + (1.0f - k) * s + 1.0f) + 2.0f);
        }
        // Here the delay is given per channel and per sample; the stage must give the same output
        // while setting the line's delay once per sample.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                line.pushSample (c, buffer.getSample (c, start + i));
                buffer.setSample (c, start + i, line.popSample (c, delays[(size_t) i]));
            }
    }

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    juce::SmoothedValue<float> depthMs, randomness;
    RandomLfo lfo;
    double sr = 44100.0;
    float rateHz = 0.8f, sinePhase = 0.0f;
};

TEST_F (Vibrato, SharingWorkBetweenChannelsKeepsTheOutputOfThePlainAlgorithm)
{
    for (const int numChannels : { 2, 1 })
    {
        const auto spec = specFor (rate, numChannels);
        PlainVibrato plain;
        prepare (rate, numChannels);
        plain.prepare (spec);

        struct Settings
        {
            float depth, rateHz, randomness;
        };
        // The script starts idle, turns on, lets the depth fall to zero, stays idle while rate and
        // randomness change, and then turns on again.
        const Settings script[] = { { 0.0f, 0.8f, 0.0f },
                                    { 12.0f, 5.5f, 0.85f },
                                    { 0.0f, 5.5f, 0.85f },
                                    { 0.0f, 0.25f, 0.25f },
                                    { 40.0f, 0.25f, 0.25f } };

        auto expected = music (numChannels, 40000);
        auto actual = copyOf (expected);
        const juce::dsp::AudioBlock<float> whole (actual);
        int offset = 0;
        for (const auto& s : script)
            for (const int n : { 512, 100, 512, 7, 512, 333, 512, 1, 512, 512, 512, 512, 512, 512 })
            {
                const int count = std::min (n, 40000 - offset);
                if (count <= 0)
                    break;
                // The parameters are set after the count check, so both sides see the same targets
                // before each block.
                stage.setParameters (s.depth, s.rateHz, s.randomness);
                plain.depthMs.setTargetValue (s.depth);
                plain.rateHz = s.rateHz;
                plain.randomness.setTargetValue (s.randomness);
                stage.process (whole.getSubBlock ((size_t) offset, (size_t) count), numChannels);
                plain.process (expected, offset, count);
                offset += count;
            }

        ASSERT_GT (offset, 25000);
        expectIdentical (actual, expected);
    }
}

//==============================================================================
// The seeds are fixed at preparation: a second run after preparing again repeats the first exactly, for
// both stages, with the same parameters and block sizes.
TEST (LoFiAndVibrato, PreparingAgainRepeatsTheOutputExactly)
{
    LoFiStage loFi;
    VibratoStage vibrato;
    const auto spec = specFor (rate, 2);

    // Prepares both stages, then runs the lo-fi and after it the vibrato over the same view, using
    // a cycle of seven block sizes. The lambda reuses the same two stage objects, so the second
    // call repeats the first only if preparation resets all their state, seeds included.
    auto runOnce = [&]
    {
        loFi.prepare (rate, spec);
        vibrato.prepare (spec);
        auto buffer = music (2, 30000);
        const juce::dsp::AudioBlock<float> whole (buffer);
        const int sizes[] = { 512, 64, 512, 300, 1, 512, 512 };
        // Stops at the first block that would pass 30000 samples, so the tail is left unprocessed
        // in both runs alike.
        for (int offset = 0, round = 0; offset + sizes[round % 7] <= 30000;
             offset += sizes[round % 7], ++round)
        {
            // The lo-fi settings change every block and repeat after 40 rounds, which keeps its
            // ramps moving.
            const float step = (float) (round % 40);
            loFi.setParameters (0.9f - 0.01f * step, 13.0f, 4.0f + 0.1f * step, 30.0f,
                                2200.0f + 50.0f * step);
            vibrato.setParameters (12.0f, 5.5f, 0.85f);
            const auto view = whole.getSubBlock ((size_t) offset, (size_t) sizes[round % 7]);
            loFi.process (view, 2);
            vibrato.process (view, 2);
        }
        return buffer;
    };

    const auto first = runOnce();
    const auto second = runOnce();
    expectIdentical (second, first);
}
} // namespace
