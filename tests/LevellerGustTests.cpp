/*
 * Checks two audio stages: GustTremolo, which dips the gain once per cycle and recovers it along a
 * quadratic shape, with a random rate and depth per cycle or a cycle locked to the host's beat
 * division and position; and BandLeveller, which splits the first two channels into three bands,
 * follows each band's peak across both channels and pulls it toward a per-band target. The stages
 * run in sub-blocks through the StageTesting helpers. A sample-by-sample reference leveller checks
 * the block-wise one bit for bit, and a last test shows that preparing again repeats the output
 * exactly.
 */
#include "StageTestSupport.h"
#include "engine/BandLeveller.h"
#include "engine/EffectParams.h"
#include "engine/GustTremolo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace StageTesting;

namespace
{
constexpr double rate = 48000.0;

// Linear gain to decibels, so 0.5 reads about -6.02 dB and 1 reads exactly 0.
float decibels (float gain)
{
    return 20.0f * std::log10 (gain);
}

//==============================================================================
struct DivisionCase
{
    double bpm;
    float rateHz;
    // The division already held by the stage before choosing, in beats per cycle; 0 means none has
    // been chosen yet.
    double stored;
    double chosen;
};

// chooseDivision picks the beats per cycle whose tempo rate is nearest the free rate in
// logarithmic distance, and a stored division from the table is kept unless another is nearer by
// more than 0.15. At 120 BPM a beat lasts 0.5 s, so division 1 is 2 Hz and division 2 is 1 Hz. For
// 1.25 Hz, ln (1.25 / 1) = 0.223 beats ln (2 / 1.25) = 0.470 by 0.247, so a stored 1 gives way.
TEST (GustDivision, NearestBeatDivisionWithHysteresis)
{
    const DivisionCase cases[] = {
        { 120.0, 2.36f, 0.0, 1.0 }, // 2 Hz cycles
        { 120.0, 1.2f, 0.0, 2.0 },  // 1 Hz
        { 120.0, 1.25f, 1.0, 2.0 }, // 0.223 against 0.470: better by more than 0.15
        { 120.0, 1.35f, 1.0, 1.0 }, // 0.300 against 0.393: not better by enough
        { 120.0, 1.35f, 0.0, 2.0 }, // without a stored choice the nearer wins
        { 120.0, 1.41f, 0.0, 2.0 }, // the plain switch is at the square root of 2
        { 120.0, 1.42f, 0.0, 1.0 }, { 120.0, 1.35f, 3.0, 2.0 }, // a stored value outside the table is ignored
        { 120.0, 7.0f, 0.0, 0.25 },                             // 8 Hz is the nearest
        { 120.0, 0.1f, 0.0, 4.0 },                              // nothing slower than four beats
        { 90.0, 2.25f, 0.0, 0.5 },  { 90.0, 2.25f, 4.0, 0.5 },
    };
    // At 90 BPM division 0.5 is 3 Hz and division 1 is 1.5 Hz; 2.25 Hz lies 0.288 from the first
    // and 0.405 from the second, so 0.5 wins whether or not 4 is stored.
    for (const auto& c : cases)
    {
        GustTremolo gust;
        gust.hostBpm = c.bpm;
        gust.rateHz = c.rateHz;
        gust.division = c.stored;
        EXPECT_EQ (gust.chooseDivision(), c.chosen)
            << c.bpm << " BPM, " << c.rateHz << " Hz, stored " << c.stored;
    }
}

// With randomness r the rate factor is drawn across 1 - 0.6 r to 1 + 0.6 r and the depth factor
// across 1 - 0.7 r to 1, so r = 0.5 gives 0.7 to 1.3 and 0.65 to 1. After 2000 draws the extremes
// are expected to lie within 0.01 of each end.
TEST (GustCycle, RandomFactorsSpreadWithTheRandomnessAndTempoKeepsTheRate)
{
    struct Case
    {
        float randomness;
        float lowestRate, highestRate, lowestDepth;
    };
    const Case cases[] = { { 0.0f, 1.0f, 1.0f, 1.0f },
                           { 0.5f, 0.7f, 1.3f, 0.65f },
                           { 1.0f, 0.4f, 1.6f, 0.3f } };

    for (const auto& c : cases)
    {
        GustTremolo gust;
        gust.prepare (rate);
        gust.randomness = c.randomness;

        float rates[2] = { 10.0f, -10.0f }, depths[2] = { 10.0f, -10.0f };
        for (int i = 0; i < 2000; ++i)
        {
            // A free-running start gives back the value it was passed, 3.5 here, and draws fresh
            // factors each time.
            EXPECT_EQ (gust.startCycle (false, 3.5f), 3.5f);
            rates[0] = std::min (rates[0], gust.rateFactor);
            rates[1] = std::max (rates[1], gust.rateFactor);
            depths[0] = std::min (depths[0], gust.depthFactor);
            depths[1] = std::max (depths[1], gust.depthFactor);
        }
        EXPECT_GE (rates[0], c.lowestRate) << "randomness " << c.randomness;
        EXPECT_LE (rates[1], c.highestRate);
        EXPECT_NEAR (rates[0], c.lowestRate, 0.01f);
        EXPECT_NEAR (rates[1], c.highestRate, 0.01f);
        EXPECT_GT (depths[0], c.lowestDepth - 1.0e-6f);
        EXPECT_NEAR (depths[0], c.lowestDepth, 0.01f);
        EXPECT_LE (depths[1], 1.0f);
        EXPECT_NEAR (depths[1], 1.0f, 0.01f);

        // Tempo-locked, the rate stays and only the depth is drawn.
        juce::Random oneDraw = gust.random;
        // Advancing a copy of the generator by one float gives the seed that a single draw leaves
        // behind, so matching seeds show that startCycle took exactly one value.
        oneDraw.nextFloat();
        gust.startCycle (true, 2.0f);
        EXPECT_EQ (gust.rateFactor, 1.0f);
        EXPECT_EQ (gust.random.getSeed(), oneDraw.getSeed());
    }
}

//==============================================================================
class Gust : public testing::Test
{
protected:
    void SetUp() override { gust.prepare (rate); }

    // Runs numSamples of a constant 1 through the stage (so the output is the gain) and returns it.
    std::vector<float> gainsOver (int numSamples, double ppqAtStart = -1.0)
    {
        juce::AudioBuffer<float> ones (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            ones.setSample (0, i, 1.0f);
        runInSubBlocks (gust, ones, kSubBlock,
                        [&] (int offset) {
                            // Before each sub-block the host position is set from the offset: its
                            // seconds times beats per second are added to the start, so 24000
                            // samples at 120 BPM add one beat. A negative start keeps -1, meaning
                            // no position.
                            gust.ppqPosition =
                                ppqAtStart >= 0.0 ? ppqAtStart + offset / rate * gust.hostBpm / 60.0 : -1.0;
                        });
        return { ones.getReadPointer (0), ones.getReadPointer (0) + numSamples };
    }

    // Samples where a dip begins: the gain leaves unity.
    static std::vector<int> dipStarts (const std::vector<float>& gains)
    {
        std::vector<int> starts;
        for (size_t i = 1; i < gains.size(); ++i)
            if (gains[i - 1] == 1.0f && gains[i] < 1.0f)
                starts.push_back ((int) i);
        return starts;
    }

    GustTremolo gust;
};

TEST_F (Gust, DipFallsInTwoMillisecondsAndRecoversQuadraticallyOverTheShape)
{
    // Depth 0.5, 2 Hz, no randomness and shape 0.8, so each cycle lasts 48000 / 2 = 24000 samples.
    gust.setParameters (0.5f, 2.0f, 0.0f, 0.8f);
    gainsOver (48000); // past the depth ramp

    const auto gains = gainsOver (96000);
    const auto starts = dipStarts (gains);
    ASSERT_GE (starts.size(), 3u);

    // The phase is single precision, so cycles may drift by a few samples.
    const float cycle = 24000.0f;
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR ((float) (starts[k] - starts[k - 1]), cycle, 0.001f * cycle);

    const int s = starts[1];
    const auto at = [&] (float fraction)
    { return gains[(size_t) s + (size_t) std::lround (fraction * cycle)]; };

    // The fall: the first step is one 2 ms one-pole step toward the dip.
    EXPECT_NEAR (gains[(size_t) s], 1.0f - 0.5f * gust.edgeCoeff, 1.0e-3f);
    // The edge coefficient is a one-pole step with a 2 ms time constant: 0.002 * 48000 = 96
    // samples.
    EXPECT_NEAR (gust.edgeCoeff, 1.0f - std::exp (-1.0f / 96.0f), 1.0e-6f);
    // The recovery starts rising while the fall is still approaching 0.5, so the lowest gain stays
    // a little above 1 - depth.
    const float lowest = *std::min_element (gains.begin() + s, gains.begin() + s + 2000);
    EXPECT_GT (lowest, 0.5f);
    EXPECT_LT (lowest, 0.53f);

    // The recovery follows 1 - depth (1 - phase / shape)^2 once the fall has met it.
    for (const float fraction : { 0.1f, 0.25f, 0.5f, 0.7f })
    {
        // x is the phase as a share of the shape; at fraction 0.5, x = 0.625 and the gain is 1 -
        // 0.5 * 0.375^2 = 0.9297.
        const float x = fraction / 0.8f;
        EXPECT_NEAR (at (fraction), 1.0f - 0.5f * (1.0f - x) * (1.0f - x), 2.0e-4f) << fraction;
    }
    // From the end of the shape until the next dip the gain holds exactly at unity, which
    // dipStarts relies on.
    for (const float fraction : { 0.8f, 0.9f, 0.99f })
        EXPECT_EQ (at (fraction), 1.0f) << fraction;
}

TEST_F (Gust, FreeRunningCyclesVaryWithRandomnessAndStayRegularWithout)
{
    for (const float randomness : { 0.0f, 1.0f })
    {
        gust.prepare (rate);
        // Depth 0.9 at 2.36 Hz gives regular cycles of 48000 / 2.36, about 20339 samples, so
        // twenty seconds hold about 47 of them.
        gust.setParameters (0.9f, 2.36f, randomness, 0.5f);
        const auto starts = dipStarts (gainsOver (48000 * 20));
        ASSERT_GT (starts.size(), 20u);

        int shortest = 1 << 30, longest = 0;
        for (size_t k = 1; k < starts.size(); ++k)
        {
            shortest = std::min (shortest, starts[k] - starts[k - 1]);
            longest = std::max (longest, starts[k] - starts[k - 1]);
        }

        const float regular = 48000.0f / 2.36f;
        if (randomness == 0.0f)
        {
            EXPECT_NEAR ((float) shortest, regular, 0.001f * regular);
            EXPECT_NEAR ((float) longest, regular, 0.001f * regular);
        }
        else
        {
            // Rate factors of 0.4 to 1.6 make cycles of 1/1.6 to 1/0.4 of the regular one.
            EXPECT_GE ((float) shortest, regular / 1.6f * 0.999f);
            EXPECT_LE ((float) longest, regular / 0.4f * 1.001f);
            // The spread must also pass 1/1.2 and 1/0.8 of the regular cycle, which shows that the
            // random rates vary the cycle lengths.
            EXPECT_LT ((float) shortest, regular / 1.2f);
            EXPECT_GT ((float) longest, regular / 0.8f);
        }
    }
}

TEST_F (Gust, LocksToTheHostsBeatsAndPosition)
{
    // At 120 BPM, 2.36 Hz is nearest one beat per cycle (2 Hz), so once a tempo and a position
    // arrive the stage follows the beat.
    gust.setParameters (0.5f, 2.36f, 0.0f, 0.8f);
    gainsOver (48000); // free-running until the ramp is done

    // At 120 BPM a one-beat cycle is 24000 samples; from 0.75 beats the next beat is 6000 samples away.
    gust.hostBpm = 120.0;
    const auto gains = gainsOver (60000, 0.75);
    EXPECT_EQ (gust.division, 1.0);

    const auto starts = dipStarts (gains);
    // Within 60000 samples only the dips at 6000, 30000 and 54000 fit, each one on a beat.
    ASSERT_EQ (starts.size(), 3u);
    EXPECT_NEAR (starts[0], 6000, 1);
    EXPECT_NEAR (starts[1], 30000, 1);
    EXPECT_NEAR (starts[2], 54000, 1);
}

TEST_F (Gust, StoppedTransportKeepsTheTempoRateWithoutRandomRates)
{
    // Full randomness, yet with a tempo and no position each cycle stays one beat, 24000 samples,
    // to within 0.1%, and the rate factor remains 1.
    gust.setParameters (0.5f, 2.36f, 1.0f, 0.8f);
    gust.hostBpm = 120.0;
    const auto starts = dipStarts (gainsOver (48000 * 6)); // ppq -1: no position
    ASSERT_GE (starts.size(), 10u);
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR (starts[k] - starts[k - 1], 24000, 24);
    EXPECT_EQ (gust.rateFactor, 1.0f);
}

TEST_F (Gust, HostJumpingBackStartsANewCycleAtOnce)
{
    gust.setParameters (0.5f, 2.36f, 1.0f, 0.8f);
    gust.hostBpm = 120.0;
    // Two seconds from beat 2.5 at 120 BPM end at beat 4.5, half way through a one-beat cycle.
    gainsOver (48000, 2.5);

    // Moving on within the cycle draws nothing.
    juce::AudioBuffer<float> view (2, 256);
    view.clear();
    const auto seedBefore = gust.random.getSeed();
    // This is where the stage already stands, 2.5 plus 2 beats, so the phase carries on without
    // starting a new cycle.
    gust.ppqPosition = 2.5 + 48000.0 / rate * 2.0;
    gust.process (juce::dsp::AudioBlock<float> (view), 2);
    EXPECT_EQ (gust.random.getSeed(), seedBefore);

    // A loop back to 0.2 beats: the phase falls behind where the stage was, so a new cycle starts.
    juce::Random oneDraw = gust.random;
    oneDraw.nextFloat();
    gust.ppqPosition = 0.2;
    gust.process (juce::dsp::AudioBlock<float> (view), 2);
    EXPECT_EQ (gust.random.getSeed(), oneDraw.getSeed());
    // The new cycle starts at the host's phase of 0.2 and then advances by 256 samples at 2 cycles
    // a second: 0.2 + 512 / 48000.
    EXPECT_NEAR (gust.phase, 0.2f + 256.0f * 2.0f / 48000.0f, 1.0e-5f);
}

TEST_F (Gust, WithoutDepthItResetsAndLeavesAudioAndGeneratorAlone)
{
    gust.setParameters (0.9f, 2.36f, 1.0f, 0.5f);
    gainsOver (30000);
    EXPECT_NE (gust.phase, 0.0f);

    gust.setParameters (0.0f, 2.36f, 1.0f, 0.5f);
    // 0.15 s, which is 7200 samples, lets the depth glide to zero so that the stage reports idle.
    const int rampSamples = (int) std::floor (0.15 * rate);
    auto ramping = music (2, rampSamples);
    const auto rampingInput = copyOf (ramping);
    runInSubBlocks (gust, ramping);
    EXPECT_TRUE (gust.isIdle());

    // The seed is read after the stage has gone idle, so any draw made while idle would show.
    const auto seed = gust.random.getSeed();
    auto after = music (2, 5000, 3);
    const auto afterInput = copyOf (after);
    runInSubBlocks (gust, after, 100);
    expectIdentical (after, afterInput);
    EXPECT_EQ (gust.phase, 0.0f);
    EXPECT_EQ (gust.gain, 1.0f);
    EXPECT_EQ (gust.random.getSeed(), seed);
}

// Depth is limited to 0 to 1, the rate to at least 0.1 Hz, randomness to 0 to 1 and the shape to
// 0.2 to 1. Depth is smoothed, so its target is what gets checked.
TEST_F (Gust, ParametersAreKeptInRange)
{
    struct Case
    {
        float depth, rateHz, randomness, shape;
        float depthTarget, rateKept, randomnessKept, shapeKept;
    };
    const Case cases[] = {
        { 0.92f, 7.0f, 1.0f, 0.8f, 0.92f, 7.0f, 1.0f, 0.8f },
        { 1.5f, 0.0f, 2.0f, 0.0f, 1.0f, 0.1f, 1.0f, 0.2f },
        { -1.0f, -3.0f, -1.0f, 4.0f, 0.0f, 0.1f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        gust.setParameters (c.depth, c.rateHz, c.randomness, c.shape);
        EXPECT_EQ (gust.depth.getTargetValue(), c.depthTarget);
        EXPECT_EQ (gust.rateHz, c.rateKept);
        EXPECT_EQ (gust.randomness, c.randomnessKept);
        EXPECT_EQ (gust.shape, c.shapeKept);
    }
}

TEST_F (Gust, ActsOnEveryChannelWithTheSameGain)
{
    gust.setParameters (0.9f, 7.0f, 0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (3, 20000);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 20000; ++i)
            buffer.setSample (c, i, 0.5f);
    runInSubBlocks (gust, buffer, 300);

    for (int i = 0; i < 20000; ++i)
    {
        // Exact equality: one gain per sample is applied to all three channels.
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
        ASSERT_EQ (buffer.getSample (2, i), buffer.getSample (0, i));
    }
    // Dips of up to 0.92 times a depth factor of at least 0.65 reach below 0.2 of the level.
    EXPECT_LT (buffer.findMinMax (0, 0, 20000).getStart(), 0.25f);
}

//==============================================================================
struct GainCase
{
    float levelDb, targetDb, amount;
    float expectedDb;
};

// The pull is (target - level) times the strength. A positive pull is scaled by smoothstep ((level
// + 75) / 25), so lifting fades in from -75 to -50 dB, and the result is limited to -18 to +24 dB.
// At -62.5 dB toward -16, 46.5 * 0.75 = 34.875 dB, halved by smoothstep (0.5) to 17.44.
TEST (LevellerGain, PullsTowardTheTargetAndLiftsNothingNearSilence)
{
    const GainCase cases[] = {
        { -120.0f, -16.0f, 1.0f, 0.0f },  // silence: no boost
        { -75.0f, -16.0f, 1.0f, 0.0f },   // the boost starts above -75 dB
        { -16.0f, -16.0f, 1.0f, 0.0f },   // at the target
        { 4.0f, -16.0f, 1.0f, -15.0f },   // 20 dB above: 15 dB down at full amount
        { 4.0f, -16.0f, 0.4f, -6.0f },    // ... and in proportion to the amount
        { -40.0f, -16.0f, 1.0f, 18.0f },  // a full boost above -50 dB
        { -50.0f, -16.0f, 1.0f, 24.0f },  // 25.5 dB asked, 24 dB at most
        { -62.5f, -16.0f, 1.0f, 17.44f }, // half way up the fade: 34.875 dB halved
        { -70.0f, -14.0f, 1.0f, 4.37f },  // 42 dB times smoothstep (0.2)
        { 10.0f, -22.0f, 1.0f, -18.0f },  // 24 dB cut asked, 18 dB at most
        { -30.0f, -22.0f, 0.0f, 0.0f },   // no amount, no change
    };
    for (const auto& c : cases)
    {
        // The strength is the amount times 0.75, so a full amount pulls three quarters of the way
        // toward the target.
        const float gain = BandLeveller::bandGain (c.levelDb, c.targetDb, c.amount * 0.75f);
        EXPECT_NEAR (decibels (gain), c.expectedDb, 0.01f) << c.levelDb << " dB toward " << c.targetDb;
    }
    // Exactly unity, not just within rounding, at the target and in silence.
    EXPECT_EQ (BandLeveller::bandGain (-16.0f, -16.0f, 0.75f), 1.0f);
    EXPECT_EQ (BandLeveller::bandGain (-120.0f, -22.0f, 0.75f), 1.0f);
}

class Leveller : public testing::Test
{
protected:
    void prepare (int numChannels) { leveller.prepare (specFor (rate, numChannels)); }

    static juce::AudioBuffer<float> tone (int numChannels, int numSamples, float hz, float peakDb)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // -200 dB is the floor at or below which decibelsToGain returns 0.
        const float amplitude = juce::Decibels::decibelsToGain (peakDb, -200.0f);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (
                    c, i,
                    amplitude * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / (float) rate));
        return buffer;
    }

    BandLeveller leveller;
};

struct BandCase
{
    float hz;
    int band;
};

// A tone well inside one band must leave that band's follower more than 10 dB above the other two,
// which places the crossovers between 100 and 400 Hz and between 2000 and 6000 Hz.
TEST_F (Leveller, SplitsAtOneHundredFortyAndTwentyEightHundredHertz)
{
    const BandCase cases[] = { { 50.0f, BandLeveller::low },    { 100.0f, BandLeveller::low },
                               { 400.0f, BandLeveller::mid },   { 1000.0f, BandLeveller::mid },
                               { 2000.0f, BandLeveller::mid },  { 6000.0f, BandLeveller::high },
                               { 12000.0f, BandLeveller::high } };
    for (const auto& c : cases)
    {
        prepare (2);
        leveller.setAmount (1.0f);
        auto buffer = tone (2, 24000, c.hz, -20.0f);
        runInSubBlocks (leveller, buffer);

        for (int b = 0; b < BandLeveller::numBands; ++b)
            if (b != c.band)
            {
                EXPECT_GT (decibels (leveller.envelopes[(size_t) c.band]),
                           decibels (leveller.envelopes[(size_t) b]) + 10.0f)
                    << c.hz << " Hz, band " << b;
            }
    }
}

struct PullCase
{
    float hz;
    int band;
    float inputDb;
};

// A steady tone ends up where the gain law puts it for the level its band's follower reads: loud bands come
// down, quiet ones up, none past the target. The tones sit far from the crossovers and at levels where what
// leaks into the other bands is too quiet to be lifted much (a lifted leak would add to the tone).
TEST_F (Leveller, SteadyToneIsPulledTowardItsBandsTarget)
{
    const PullCase cases[] = {
        { 630.0f, BandLeveller::mid, -10.0f },    { 630.0f, BandLeveller::mid, -40.0f },
        { 630.0f, BandLeveller::mid, -90.0f },    { 30.0f, BandLeveller::low, -8.0f },
        { 30.0f, BandLeveller::low, -30.0f },     { 11000.0f, BandLeveller::high, -18.0f },
        { 11000.0f, BandLeveller::high, -45.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.hz) + " Hz at " + std::to_string (c.inputDb) + " dB");
        prepare (2);
        leveller.setAmount (1.0f);
        auto buffer = tone (2, 48000, c.hz, c.inputDb);
        runInSubBlocks (leveller, buffer);

        // The plain reference below uses -14, -16 and -22 dB for the low, mid and high bands.
        const float targetDb = leveller.targetsDb[(size_t) c.band];
        const float followedDb = decibels (leveller.envelopes[(size_t) c.band]);
        // The follower tracks peaks, so the envelope of a steady sine sits near its peak level.
        EXPECT_NEAR (followedDb, c.inputDb, 1.5f);

        // The expected pull applies the gain law to the level that was actually followed, not to
        // the nominal input.
        float pullDb = (targetDb - followedDb) * 0.75f;
        if (pullDb > 0.0f)
            pullDb *= smoothstep ((followedDb + 75.0f) / 25.0f);
        pullDb = juce::jlimit (-18.0f, 24.0f, pullDb);

        // The last quarter second, from sample 36000, is measured after the attack, the release
        // and the 0.15 s amount glide have settled.
        const float outputDb = decibels (buffer.getMagnitude (0, 36000, 12000));
        EXPECT_NEAR (outputDb - c.inputDb, pullDb, 0.5f);

        // Toward the target, never past it.
        if (c.inputDb > targetDb)
        {
            EXPECT_LT (outputDb, c.inputDb - 2.0f);
            EXPECT_GT (outputDb, targetDb);
        }
        else if (c.inputDb > -50.0f)
        {
            // Between -50 dB and the target the smoothstep fade is complete, so the lift is at
            // least 3 dB.
            EXPECT_GT (outputDb, c.inputDb + 3.0f);
            EXPECT_LT (outputDb, targetDb);
        }
        else
        {
            // At -90 dB, below where lifting begins, the tone comes out within 0.5 dB of its
            // input.
            EXPECT_NEAR (outputDb, c.inputDb, 0.5f);
        }
    }
}

TEST_F (Leveller, SilenceStaysSilent)
{
    prepare (2);
    leveller.setAmount (1.0f);
    juce::AudioBuffer<float> silence (2, 10000);
    silence.clear();
    runInSubBlocks (leveller, silence);
    // Exact zeros: the band filters add nothing to silent input, and silence gets no lift.
    EXPECT_EQ (silence.getMagnitude (0, 10000), 0.0f);
    EXPECT_EQ (silence.getMagnitude (1, 0, 10000), 0.0f);
    for (const float e : leveller.envelopes)
        EXPECT_EQ (e, 0.0f);
}

// One follower per band for both channels: a quiet channel beside a loud one is cut with it, not lifted.
TEST_F (Leveller, ChannelsShareTheirDetection)
{
    prepare (2);
    leveller.setAmount (1.0f);
    auto buffer = tone (2, 48000, 630.0f, -10.0f);
    // The right channel is 30 dB quieter, at -40 dB, on the same frequency.
    buffer.applyGain (1, 0, 48000, juce::Decibels::decibelsToGain (-30.0f));
    runInSubBlocks (leveller, buffer);

    const float left = decibels (buffer.getMagnitude (0, 36000, 12000));
    const float right = decibels (buffer.getMagnitude (1, 36000, 12000));
    EXPECT_LT (left, -10.0f - 2.0f);
    EXPECT_NEAR (right - left, -30.0f, 0.1f); // cut alike, although -40 dB alone would be lifted
}

TEST_F (Leveller, ActsOnTheFirstTwoChannelsOnly)
{
    for (const int numChannels : { 1, 2, 3 })
    {
        prepare (numChannels);
        leveller.setAmount (1.0f);
        auto buffer = music (numChannels, 6000);
        const auto input = copyOf (buffer);
        runInSubBlocks (leveller, buffer, 200);

        for (int c = 0; c < std::min (numChannels, 2); ++c)
            EXPECT_TRUE (channelDiffers (buffer, input, c)) << numChannels << " channels, channel " << c;
        // From the third channel on, the samples come back untouched even at full amount.
        for (int c = 2; c < numChannels; ++c)
            expectChannelIdentical (buffer, input, c);
    }
}

TEST_F (Leveller, WithoutAmountItPassesAudioBitExactly)
{
    prepare (2);
    // A fresh stage has an amount of 0 and is idle, so audio passes through bit for bit.
    EXPECT_TRUE (leveller.isIdle());
    auto buffer = music (2, 3000);
    const auto input = copyOf (buffer);
    runInSubBlocks (leveller, buffer);
    expectIdentical (buffer, input);

    leveller.setAmount (0.8f);
    auto active = music (2, 20000);
    runInSubBlocks (leveller, active);
    leveller.setAmount (0.0f);
    // 0.15 s lets the amount glide fully to zero before the stage reports idle again.
    auto ramping = music (2, (int) std::floor (0.15 * rate));
    runInSubBlocks (leveller, ramping);
    EXPECT_TRUE (leveller.isIdle());

    auto after = music (2, 3000, 9);
    const auto afterInput = copyOf (after);
    runInSubBlocks (leveller, after);
    expectIdentical (after, afterInput);
}

// The leveller follows its bands sample by sample and then computes the gains in one pass per band; the
// output must be exactly that of the plain sample-by-sample algorithm below.
class PlainLeveller
{
public:
    // Attack and release are one-pole coefficients for 3 ms and 80 ms at the sample rate, and the
    // amount glides over 0.15 s starting from 0.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        for (auto* f : { &lowSplit, &highSplit, &lowAllpass })
            f->prepare (spec);
        lowSplit.setCutoffFrequency (140.0f);
        highSplit.setCutoffFrequency (2800.0f);
        // The low band goes through a 2800 Hz allpass so that it carries the same phase shift that
        // highSplit gives the mid and high bands, which keeps the sum of the three bands flat at
        // equal gains.
        lowAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        lowAllpass.setCutoffFrequency (2800.0f);
        attack = (float) std::exp (-1.0 / (0.003 * spec.sampleRate));
        release = (float) std::exp (-1.0 / (0.08 * spec.sampleRate));
        amount.reset (spec.sampleRate, 0.15);
        amount.setCurrentAndTargetValue (0.0f);
    }

    void process (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        // Once settled below 0.001 the buffer is left exactly as it was, matching the bit-exact
        // passing of the idle stage.
        if (!amount.isSmoothing() && amount.getTargetValue() < 0.001f)
            return;
        const float targets[3] = { -14.0f, -16.0f, -22.0f };
        for (int i = start; i < start + n; ++i)
        {
            // The amount advances one step per sample, before any channel is handled, so both
            // channels share the same value.
            const float a = amount.getNextValue() * 0.75f;
            const int chans = std::min (buffer.getNumChannels(), 2);
            // Room for two channels only; any further channels are neither split nor written.
            float band[2][3] {};
            for (int c = 0; c < chans; ++c)
            {
                float low1, high1;
                lowSplit.processSample (c, buffer.getSample (c, i), low1, high1);
                highSplit.processSample (c, high1, band[c][1], band[c][2]);
                band[c][0] = lowAllpass.processSample (c, low1);
            }
            float gain[3];
            for (int b = 0; b < 3; ++b)
            {
                float peak = 0.0f;
                for (int c = 0; c < chans; ++c)
                    peak = std::max (peak, std::abs (band[c][b]));
                // One follower per band reads the larger of the two channels' peaks, using the
                // attack coefficient when rising and the release coefficient when falling.
                envelopes[b] = peak + (envelopes[b] - peak) * (peak > envelopes[b] ? attack : release);
                // The level is floored at 1e-6, which is -120 dB, so silence still gives a finite
                // level.
                const float levelDb = 20.0f * std::log10 (std::max (envelopes[b], 0.000001f));
                float diff = (targets[b] - levelDb) * a;
                if (diff > 0.0f)
                    diff *= smoothstep ((levelDb + 75.0f) / 25.0f);
                // Decibels to linear: 10^(dB / 20).
                gain[b] = std::pow (10.0f, juce::jlimit (-18.0f, 24.0f, diff) * 0.05f);
            }
            // Each channel gets its three bands recombined with the per-band gains.
            for (int c = 0; c < chans; ++c)
                buffer.setSample (c, i, band[c][0] * gain[0] + band[c][1] * gain[1] + band[c][2] * gain[2]);
        }
    }

    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAllpass;
    juce::SmoothedValue<float> amount;
    float envelopes[3] {};
    float attack = 0.0f, release = 0.0f;
};

TEST_F (Leveller, SplittingTheWorkIntoPassesKeepsTheOutputOfThePlainAlgorithm)
{
    for (const int numChannels : { 2, 1 })
    {
        PlainLeveller plain;
        prepare (numChannels);
        plain.prepare (specFor (rate, numChannels));

        auto expected = music (numChannels, 26340);
        expected.applyGain (10000, 10000, 0.01f); // a quiet stretch, lifted rather than cut
        auto actual = copyOf (expected);
        const juce::dsp::AudioBlock<float> whole (actual);
        int offset = 0;
        // The sub-block sizes sum to 12 * 512 + 100 + 7 + 333 + 1 = 6585, so four amounts fill the
        // 26340 samples exactly.
        for (const float amountToUse : { 0.3728f, 1.0f, 0.0f, 0.6f })
            for (const int n : { 512, 100, 512, 7, 512, 333, 512, 1, 512, 512, 512, 512, 512, 512, 512, 512 })
            {
                const int count = std::min (n, 26340 - offset);
                if (count <= 0)
                    break;
                // Both versions get the same target at every sub-block, so their glides start
                // together.
                leveller.setAmount (amountToUse);
                plain.amount.setTargetValue (amountToUse);
                leveller.process (whole.getSubBlock ((size_t) offset, (size_t) count), numChannels);
                plain.process (expected, offset, count);
                offset += count;
            }

        ASSERT_EQ (offset, 26340);
        expectIdentical (actual, expected);
    }
}

// Preparing resets the filters, followers, ramps and random generator, so a second run from
// scratch gives identical samples.
TEST (LevellerAndGust, PreparingAgainRepeatsTheOutputExactly)
{
    BandLeveller leveller;
    GustTremolo gust;

    auto runOnce = [&]
    {
        leveller.prepare (specFor (rate, 2));
        gust.prepare (rate);
        // The tempo and position fields are set again each run, because the stage keeps them from
        // one run to the next.
        gust.hostBpm = 0.0;
        gust.ppqPosition = -1.0;
        auto buffer = music (2, 48000);
        const juce::dsp::AudioBlock<float> whole (buffer);
        const int sizes[] = { 512, 64, 512, 300, 1, 512, 512 };
        // The loop stops before a block would overrun 48000: 19 rounds of 2413 samples plus six
        // more blocks reach 47748, so the last 252 samples stay unprocessed in both runs alike.
        for (int offset = 0, round = 0; offset + sizes[round % 7] <= 48000;
             offset += sizes[round % 7], ++round)
        {
            // The amount climbs from 0.3 by 0.01 per round and wraps after 70 rounds, so it keeps
            // gliding throughout.
            leveller.setAmount (0.3f + 0.01f * (float) (round % 70));
            gust.setParameters (0.92f, 7.0f, 1.0f, 0.8f);
            const auto view = whole.getSubBlock ((size_t) offset, (size_t) sizes[round % 7]);
            leveller.process (view, 2);
            gust.process (view, 2);
        }
        return buffer;
    };

    const auto first = runOnce();
    const auto second = runOnce();
    expectIdentical (second, first);
}
} // namespace
