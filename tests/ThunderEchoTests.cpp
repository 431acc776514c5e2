/*
 * Tests the ambience stages ThunderStage, RainEcho and RandomLfo, often by reading or setting
 * their members directly. Buffer sizes and the generator's seeding and skipping are checked first.
 * The Thunder fixture steps one sample at a time, so each change of state is seen where it
 * happens, and starts cracks and dips by hand. The Echo fixture measures impulse responses and
 * ramp behaviour. PlainEcho restates the echo one sample at a time with juce::dsp::DelayLine, and
 * RainEcho must match its output bit for bit through every parameter change and block size.
 */
#include "AmbienceTestSupport.h"
#include "engine/RainEcho.h"
#include "engine/RandomLfo.h"
#include "engine/ThunderStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace AmbienceTesting;

namespace
{
//==============================================================================
struct BufferSizeCase
{
    double sampleRate;
    int ringSize;
    int echoCapacity;
};

TEST (ThunderAndEcho, BuffersHoldThreeSecondsOfInputAndOnePointTwoSecondsOfEcho)
{
    // Each ring holds three seconds plus 8 samples, for example 3 * 48000 + 8 = 144008. The echo
    // holds ceil(1.2 s) plus 4 samples, 57600 + 4 = 57604, the same sizing that PlainEcho uses.
    const BufferSizeCase cases[] = { { 44100.0, 132308, 52924 }, { 48000.0, 144008, 57604 } };
    for (const auto& c : cases)
    {
        ThunderStage thunder;
        thunder.prepare (c.sampleRate);
        EXPECT_EQ (thunder.ringSize, c.ringSize) << c.sampleRate;
        for (const auto& ring : thunder.rings)
            EXPECT_EQ ((int) ring.size(), c.ringSize);

        RainEcho echo;
        echo.prepare ({ c.sampleRate, (juce::uint32) kSubBlock, 2 });
        EXPECT_EQ (echo.maxDelaySamples, c.echoCapacity) << c.sampleRate;
        EXPECT_EQ (echo.delayLine.getMaximumDelayInSamples(), c.echoCapacity);
    }
}

//==============================================================================
TEST (RandomLfo, SeedsGiveTheirFirstTargetAndSkippingLeavesTheStateSteppingWould)
{
    const std::pair<juce::int64, float> seeds[] = { { 9876, 0.769f }, { 4242, -0.24f } };
    for (const auto& [seed, firstTarget] : seeds)
    {
        RandomLfo lfo;
        lfo.prepare (48000.0, seed);
        lfo.rateHz = 2.0f;
        // prepare leaves current at zero and has already drawn the first target into next, so a
        // seed fixes where the curve first heads.
        EXPECT_NEAR (lfo.next, firstTarget, 0.01f) << seed;
        EXPECT_EQ (lfo.current, 0.0f);
    }

    RandomLfo stepped, skipped;
    stepped.prepare (48000.0, 9876);
    stepped.rateHz = 2.0f;
    skipped.prepare (48000.0, 9876);
    skipped.rateHz = 2.0f;
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float value = stepped.nextValue();
        lowest = std::min (lowest, value);
        highest = std::max (highest, value);
    }
    // One skip of 100000 must leave phase, current and next exactly as 100000 calls of nextValue
    // do. The next value drawn after that must then match as well.
    skipped.skip (100000);
    EXPECT_EQ (skipped.phase, stepped.phase);
    EXPECT_EQ (skipped.current, stepped.current);
    EXPECT_EQ (skipped.next, stepped.next);
    EXPECT_EQ (skipped.nextValue(), stepped.nextValue());
    EXPECT_GE (lowest, -1.0f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_GT (highest - lowest, 0.5f); // it wanders
}

//==============================================================================
// Thunder. The stage is driven one sample at a time so that every change of state is seen where it happens.
class Thunder : public testing::Test
{
protected:
    void prepare (double rate)
    {
        sampleRate = rate;
        thunder.prepare (rate);
        // The crack and dip tests set their events by hand, so a random event must never start in
        // between.
        thunder.amount = 0.0f; // no events but the ones a test starts
    }

    // Processes one sample per channel in place.
    void step (float& left, float& right)
    {
        // Two one-sample channels make an AudioBlock that the stage changes in place, so the
        // caller's floats hold the output.
        float* channels[] = { &left, &right };
        thunder.process (juce::dsp::AudioBlock<float> (channels, 2, 1));
    }

    double sampleRate = 48000.0;
    ThunderStage thunder;
};

TEST_F (Thunder, EventsStartAtTheirRateAndSixInTenAreCracks)
{
    // A low rate keeps three 900 s runs, 7.2 million samples each, affordable while giving
    // hundreds of events.
    constexpr double rate = 8000.0;
    constexpr double seconds = 900.0;
    int events = 0;
    int cracks = 0;
    double idleSamples = 0.0;

    for (const juce::int64 seed : { 11, 22, 33 })
    {
        prepare (rate);
        thunder.random.setSeed (seed);
        thunder.amount = 1.0f;
        thunder.ratePerSec = 0.3f;

        float left = 0.0f, right = 0.0f;
        for (int i = 0; i < (int) (seconds * rate); ++i)
        {
            const auto before = thunder.state;
            // A sawtooth of period 40 between -0.25 and 0.2375 gives the peak followers a steady
            // level.
            left = right = 0.25f * (float) ((i % 40) - 20) / 20.0f;
            step (left, right);

            if (before == ThunderState::Idle)
                ++idleSamples;
            // An event is counted only on the step that leaves Idle, where the drawn parameters
            // can be checked before they change.
            if (before != ThunderState::Idle || thunder.state == ThunderState::Idle)
                continue;

            ++events;
            if (thunder.state == ThunderState::Crack)
            {
                ++cracks;
                EXPECT_GE (thunder.crackDrive, 25.0f);
                EXPECT_LE (thunder.crackDrive, 80.0f);
                // The decay bounds are per-sample factors for time constants of 0.2 s and 0.45 s.
                // The longer time constant gives the larger factor, so it is the upper bound.
                EXPECT_GE (thunder.decay, std::exp (-1.0f / ((float) rate * 0.2f)) - 1.0e-6f);
                EXPECT_LE (thunder.decay, std::exp (-1.0f / ((float) rate * 0.45f)) + 1.0e-6f);
            }
            else
            {
                EXPECT_EQ (thunder.state, ThunderState::Dip);
                EXPECT_GE (thunder.dipLength, (int) (0.25 * rate));
                EXPECT_LE (thunder.dipLength, (int) (0.45 * rate));
                EXPECT_GE (thunder.dipRate, 0.72f);
                EXPECT_LE (thunder.dipRate, 0.85f);
            }
        }
    }

    // One event per 3.33 s of idle time on average; about 700 events make the standard error about 0.13 s.
    ASSERT_GT (events, 400);
    EXPECT_NEAR (idleSamples / rate / events, 1.0 / 0.3, 0.5);
    EXPECT_NEAR ((double) cracks / events, 0.6, 0.07);
}

TEST_F (Thunder, AmountAtOrBelowOnePercentStartsNothingAndDrawsNothing)
{
    prepare (48000.0);
    thunder.random.setSeed (5);
    thunder.amount = 0.01f;
    thunder.ratePerSec = 1000.0f;

    auto buffer = noise (2, 48000 * 5, 3);
    const auto input = copyOf (buffer);
    processInViews (thunder, buffer);

    EXPECT_EQ (thunder.state, ThunderState::Idle);
    // At or below one percent the stage must pass the audio bit for bit and draw nothing. The
    // generator's next number must therefore equal that of a fresh generator with the same seed.
    EXPECT_TRUE (bitIdentical (buffer, input));
    juce::Random fresh (5);
    EXPECT_EQ (thunder.random.nextInt(), fresh.nextInt());
}

// Without a chance of an event the stage only records, in bulk; with a chance that never comes it records
// sample by sample beside its draws. Both must leave the same rings, peaks and position, across the ring's
// wrap and for views of any length.
TEST_F (Thunder, QuietRecordingKeepsTheSameRingsAndPeaksAsSampleBySample)
{
    ThunderStage quiet, watchful;
    quiet.prepare (48000.0);
    watchful.prepare (48000.0);
    quiet.amount = 0.0f;
    watchful.amount = 1.0f;
    // A rate of zero gives a chance that never comes: watchful takes the per-sample path with
    // draws, while quiet, at amount zero, takes the bulk path.
    watchful.ratePerSec = 0.0f;

    auto input = noise (2, 48000 * 4, 8);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, input.getSample (1, i) * (float) (i % 9000) / 9000.0f);
    auto forWatchful = copyOf (input);
    // Views of these cycling lengths end at scattered positions, including single samples, so both
    // paths meet each boundary and the ring's wrap.
    const int lengths[] = { 512, 1, 333, 64, 7 };
    const juce::dsp::AudioBlock<float> quietBlock (input), watchfulBlock (forWatchful);
    for (int offset = 0, k = 0; offset < input.getNumSamples(); ++k)
    {
        const int n = std::min (lengths[k % 5], input.getNumSamples() - offset);
        quiet.process (quietBlock.getSubBlock ((size_t) offset, (size_t) n));
        watchful.process (watchfulBlock.getSubBlock ((size_t) offset, (size_t) n));
        offset += n;
        ASSERT_EQ (quiet.writePos, watchful.writePos);
        ASSERT_EQ (quiet.peaks[0], watchful.peaks[0]);
        ASSERT_EQ (quiet.peaks[1], watchful.peaks[1]);
    }
    EXPECT_EQ (watchful.state, ThunderState::Idle);
    // Four seconds is 192000 samples, so after one wrap the write position is 192000 - 144008 =
    // 47992.
    EXPECT_EQ (quiet.writePos, 48000 * 4 - quiet.ringSize);
    EXPECT_EQ (quiet.rings[0], watchful.rings[0]);
    EXPECT_EQ (quiet.rings[1], watchful.rings[1]);
    EXPECT_TRUE (bitIdentical (input, forWatchful));
}

struct CrackCase
{
    float amplitude;
    float outputDrive;
};

TEST_F (Thunder, CrackIsLevelMatchedToTheRecentPeakAndEndsAfterItsDecay)
{
    const CrackCase cases[] = { { 0.05f, 1.2f }, { 0.3f, 1.2f }, { 0.8f, 0.5f }, { 0.3f, 3.0f } };
    for (const auto& c : cases)
    {
        prepare (48000.0);
        const double tau = 0.3;
        const auto input = sine (1, 48000 * 5, 220.0, sampleRate, c.amplitude);
        // Channel 1 stays far below the signal, so the crack must fade it to silence rather than
        // drive it.
        const float quiet = 0.000005f; // channel 1: below the silence threshold

        // Let the peak followers settle, then start a crack by hand.
        int i = 0;
        // 4800 samples, a tenth of a second, let the peak followers settle on the sine before the
        // crack starts.
        for (; i < 4800; ++i)
        {
            float left = input.getSample (0, i), right = quiet;
            step (left, right);
        }
        thunder.outputDrive = c.outputDrive;
        thunder.state = ThunderState::Crack;
        thunder.envelope = 0.0f;
        thunder.attacking = true;
        // A 0.3 s time constant, with the drive set to 50, replaces random draws so that the
        // length is predictable.
        thunder.decay = std::exp (-1.0f / ((float) sampleRate * (float) tau));
        thunder.crackDrive = 50.0f;

        int attackSamples = 0;
        int crackSamples = 0;
        float loudestAtFullMix = 0.0f;
        // The input of 240000 samples outlasts the expected 4800 + 720 + 56333 samples, so the
        // crack ends because it decayed and not because the input ran out.
        for (; thunder.state == ThunderState::Crack && i < input.getNumSamples(); ++i, ++crackSamples)
        {
            float left = input.getSample (0, i), right = quiet;
            step (left, right);
            if (thunder.attacking)
                ++attackSamples;
            if (thunder.envelope >= 1.0f / 1.4f)
            {
                loudestAtFullMix = std::max (loudestAtFullMix, std::abs (left));
                ASSERT_EQ (right, 0.0f) << "a silent channel is faded to silence";
            }
        }

        // 15 ms of attack, then a decay to 2 % of the peak.
        EXPECT_NEAR (attackSamples, 0.015 * sampleRate, 2.0);
        // Falling to 2 percent takes tau ln 50 seconds, 0.3 * 3.912 * 48000 = 56333 samples,
        // within 0.2 percent of tau * rate, which is 28.8 samples.
        EXPECT_NEAR (crackSamples - attackSamples, std::log (50.0) * tau * sampleRate,
                     0.002 * tau * sampleRate);
        EXPECT_EQ (thunder.state, ThunderState::Idle);

        // The saturated signal peaks at the input's recent peak times the drive, whatever the input level.
        EXPECT_LE (loudestAtFullMix, c.amplitude * c.outputDrive * 1.0001f) << c.amplitude;
        EXPECT_GE (loudestAtFullMix, c.amplitude * c.outputDrive * 0.99f) << c.amplitude;

        // Afterwards the input passes untouched.
        for (int k = 0; k < 1000; ++k, ++i)
        {
            float left = input.getSample (0, i), right = quiet;
            step (left, right);
            // Equality to the bit shows that the stage is fully out of the signal once the crack
            // is over.
            ASSERT_EQ (left, input.getSample (0, i));
        }
    }
}

TEST_F (Thunder, DipSlowsTheRecentSignalThenCatchesUpWithoutAJump)
{
    prepare (48000.0);
    const float rate = (float) sampleRate;

    // A slow ramp makes the read position visible in the output: output / step = position.
    constexpr float rampStep = 1.0e-5f;
    // Each sample of the ramp equals its index times rampStep, so dividing an output by rampStep
    // gives the position it was read from.
    auto ramp = [] (int i) { return (float) i * rampStep; };
    int i = 0;
    for (; i < 1000; ++i)
    {
        float left = ramp (i), right = -ramp (i);
        step (left, right);
    }

    thunder.state = ThunderState::Dip;
    // A dip of 0.3 s, 14400 samples, at 0.75 speed. slew lets the read rate change by one unit per
    // 0.12 s, and returnPeak caps the catch-up speed at 1.25.
    thunder.dipLength = (int) (0.3f * rate);
    thunder.dipRate = 0.75f;
    thunder.dipCount = 0;
    thunder.lag = 0.0;
    thunder.readRate = 1.0f;
    thunder.returnPeak = 1.25f;
    thunder.slew = 1.0f / (0.12f * rate);
    thunder.returnScale = 0.03f * rate;

    int dipSamples = 0;
    int samplesToReachDipRate = -1;
    float fastest = 1.0f;
    float previousRate = 1.0f;
    double lastLag = 0.0;
    float lastOutput = 0.0f;
    // The limit on i ends the loop if the stage never returns to Idle.
    while (thunder.state != ThunderState::Idle && i < 100000)
    {
        const auto before = thunder.state;
        float left = ramp (i), right = -ramp (i);
        step (left, right);

        // No step may change the read rate by more than slew, which keeps the change of pitch
        // smooth.
        ASSERT_LE (std::abs (thunder.readRate - previousRate), thunder.slew * 1.001f);
        previousRate = thunder.readRate;

        if (before == ThunderState::Dip)
        {
            ++dipSamples;
            if (samplesToReachDipRate < 0 && thunder.readRate == thunder.dipRate)
                samplesToReachDipRate = dipSamples;
        }
        else
        {
            fastest = std::max (fastest, thunder.readRate);
        }

        if (thunder.state != ThunderState::Idle)
        {
            // The output is the recorded input at the lagging position, on both channels.
            const double position = (double) i - thunder.lag;
            // The lag is how far reading trails the live input, so the read position is i minus
            // the lag. A tolerance of 0.05 sample allows for float rounding of the ramp.
            ASSERT_NEAR (left / rampStep, position, 0.05) << "sample " << i;
            // The right channel holds the negated ramp, so equality shows that both channels read
            // the same position.
            ASSERT_NEAR (right, -left, 1.0e-9f);
            lastLag = thunder.lag;
            lastOutput = left;
        }
        ++i;
    }

    EXPECT_EQ (thunder.state, ThunderState::Idle);
    EXPECT_EQ (thunder.lag, 0.0);
    // Dip samples are counted from the state before each step, so they must equal dipLength
    // exactly.
    EXPECT_EQ (dipSamples, thunder.dipLength);
    // From 1 to 0.75 at one unit per 0.12 s.
    EXPECT_NEAR (samplesToReachDipRate, 0.25 * 0.12 * sampleRate, 2.0);
    // The catch-up runs at the highest rate while the lag is long, never faster.
    EXPECT_LE (fastest, 1.25f);
    EXPECT_GT (fastest, 1.249f);
    // The event ends within a sample of the live position, then the live signal continues.
    EXPECT_LT (lastLag, 1.0);
    // lastOutput is from sample i - 2, the last step still in an event, and it must be within two
    // ramp steps of the live value there.
    EXPECT_LT (std::abs (lastOutput - ramp (i - 2)), 2.0f * rampStep);
    float left = ramp (i), right = -ramp (i);
    step (left, right);
    EXPECT_EQ (left, ramp (i));
}

//==============================================================================
// Rain echo.
constexpr double echoRate = 48000.0;

class Echo : public testing::Test
{
protected:
    void prepare (double rate, int numChannels = 2)
    {
        // The maximum block is kSubBlock, the size of the stage's per-sub-block value arrays.
        echo.prepare ({ rate, (juce::uint32) kSubBlock, (juce::uint32) numChannels });
    }

    // Lets every ramp finish on silence.
    void settle (double rate) { runSilence (echo, (int) (0.3 * rate)); }

    juce::AudioBuffer<float> impulseResponse (int numChannels, int numSamples)
    {
        // A unit impulse at sample 0 on each channel makes every later output sample a tap of the
        // echo.
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, 0, 1.0f);
        processInViews (echo, buffer);
        return buffer;
    }

    RainEcho echo;
};

TEST_F (Echo, NeutralEchoRepeatsLeftAfter380MsAndRightAfter1Point37TimesThat)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        prepare (rate);
        // 0.6 s ends before the second left repeat at 0.76 s, so only the first repeat of each
        // channel is seen.
        const int length = (int) (0.6 * rate);
        const auto response = impulseResponse (2, length);

        const float leftDelay = (float) (0.38 * rate);
        const int left = (int) leftDelay;
        // The left delay must land on a whole sample, for example 0.38 * 48000 = 18240, so its
        // single tap is 0.1 exactly.
        ASSERT_EQ ((float) left, leftDelay);
        const float rightDelay = leftDelay * 1.37f;
        const int right = (int) std::floor (rightDelay);
        const float fraction = rightDelay - (float) right;

        for (int i = 1; i < length; ++i)
        {
            const float expectedLeft = i == left ? 0.1f : 0.0f;
            // Linear interpolation splits the 0.1 of the right repeat between floor and floor + 1.
            // At 48000 Hz the delay is 24988.8, so 24988 gets 0.02 and 24989 gets 0.08.
            const float expectedRight = i == right       ? 0.1f * (1.0f - fraction)
                                        : i == right + 1 ? 0.1f * fraction
                                                         : 0.0f;
            ASSERT_NEAR (response.getSample (0, i), expectedLeft, 1.0e-6f) << rate << " left " << i;
            ASSERT_NEAR (response.getSample (1, i), expectedRight, 1.0e-6f) << rate << " right " << i;
        }
    }
    EXPECT_NEAR (0.38 * 48000.0 * 1.37, 24988.8, 1.0e-6);
}

TEST_F (Echo, MonoViewEchoesItsChannelWithTheLeftDelay)
{
    prepare (echoRate, 1);
    const auto response = impulseResponse (1, 20000);
    // A single channel is echoed with the left delay, 0.38 * 48000 = 18240, not with the right
    // one.
    for (int i = 1; i < 20000; ++i)
        ASSERT_NEAR (response.getSample (0, i), i == 18240 ? 0.1f : 0.0f, 1.0e-7f) << i;
}

TEST_F (Echo, FeedbackIsLowpassedWhileTheEchoItselfIsNot)
{
    // The coefficient is 1 - exp(-2 pi f / rate); for example, 14000 Hz at 44100 gives 1 -
    // exp(-1.995) = 0.864.
    const std::pair<float, float> corners[] = { { 14000.0f, 0.864f }, { 2500.0f, 0.300f } };
    for (const auto& [cornerHz, coefficient] : corners)
    {
        prepare (44100.0);
        const float delay = (float) (0.38 * 44100.0);
        echo.setParameters (delay, 0.5f, 0.2f, cornerHz, 0.0f);
        settle (44100.0);
        EXPECT_NEAR (echo.dampCoeffs[0], coefficient, 0.001f) << cornerHz;

        const int d = (int) delay;
        const auto response = impulseResponse (1, 2 * d + 10);
        // First repeat: the impulse itself. Second: through the one-pole, c (1 - c)^k.
        EXPECT_FLOAT_EQ (response.getSample (0, d), 0.2f);
        EXPECT_EQ (response.getSample (0, d + 1), 0.0f);
        const float c = echo.dampCoeffs[0];
        // The second repeat passed through the one-pole once: wet times feedback times c (1 -
        // c)^k, k samples after 2d.
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (response.getSample (0, 2 * d + k), 0.2f * 0.5f * c * std::pow (1.0f - c, (float) k),
                         1.0e-7f)
                << cornerHz << " k " << k;
    }
}

TEST_F (Echo, DelayIsHeldBetweenTwoSamplesAndTheCapacity)
{
    // With no feedback and full wet, the impulse is heard once, at the clamped delay. Values up to
    // 2 rise to 2 samples, and a huge target stops at the capacity minus 3, 57604 - 3 = 57601.
    const std::pair<float, int> cases[] = {
        { 0.0f, 2 }, { 1.0f, 2 }, { 2.0f, 2 }, { 3.0f, 3 }, { 1.0e7f, 57601 }
    };
    for (const auto& [target, expectedDelay] : cases)
    {
        prepare (echoRate, 1);
        echo.setParameters (target, 0.0f, 1.0f, 14000.0f, 0.0f);
        settle (echoRate);

        const auto response = impulseResponse (1, 58000);
        for (int i = 1; i < 58000; ++i)
            ASSERT_EQ (response.getSample (0, i), i == expectedDelay ? 1.0f : 0.0f) << target << " at " << i;
    }
}

TEST_F (Echo, WobbleMovesTheDelayByUpToThreeMillisecondsPerMillisecondOfDepth)
{
    prepare (echoRate);
    const float delay = (float) (0.38 * echoRate);
    runSilence (echo, 48000); // a second without wobble: the generator still advances

    echo.setParameters (delay, 0.3f, 0.1f, 14000.0f, 3.0f);
    runSilence (echo, (int) (0.25 * echoRate));

    // The same curve from a generator that was stepped the whole time.
    RandomLfo reference;
    reference.prepare (echoRate, 9876);
    reference.rateHz = 2.0f;
    // The two skips add up to 60000 samples, the whole time the echo has run, so the reference
    // stands where the echo's generator does.
    reference.skip (48000 + (int) (0.25 * echoRate) / kSubBlock * kSubBlock);
    const int extra = (int) (0.25 * echoRate) % kSubBlock;
    reference.skip (extra);

    float lowest = delay, highest = delay;
    juce::AudioBuffer<float> block (2, kSubBlock);
    for (int b = 0; b < 400; ++b)
    {
        block.clear();
        echo.process (juce::dsp::AudioBlock<float> (block));
        for (int i = 0; i < kSubBlock; ++i)
        {
            // Depth in milliseconds becomes samples through the rate: 3 ms at 48000 Hz moves the
            // delay by up to 144 samples, the bound checked below.
            const float expected = delay + reference.nextValue() * 3.0f * 0.001f * (float) echoRate;
            ASSERT_EQ (echo.delays[i], expected) << b << " " << i;
            lowest = std::min (lowest, echo.delays[i]);
            highest = std::max (highest, echo.delays[i]);
        }
    }
    EXPECT_GE (lowest, delay - 144.0f);
    EXPECT_LE (highest, delay + 144.0f);
    EXPECT_GT (highest - lowest, 100.0f);
}

TEST_F (Echo, SilentEchoLeavesTheAudioAloneButKeepsRecirculating)
{
    prepare (echoRate);
    echo.setParameters ((float) (0.1 * echoRate), 0.9f, 0.0f, 14000.0f, 0.0f);
    settle (echoRate);

    auto buffer = noise (2, 24000, 4);
    const auto input = copyOf (buffer);
    processInViews (echo, buffer);
    // With the wet level at zero the output is bit-identical to the input, while feedback of 0.9
    // keeps the line filling.
    EXPECT_TRUE (bitIdentical (buffer, input));

    // The input of the silent second still circulates and is heard once the echo opens.
    echo.setParameters ((float) (0.1 * echoRate), 0.9f, 0.5f, 14000.0f, 0.0f);
    juce::AudioBuffer<float> after (2, 24000);
    after.clear();
    processInViews (echo, after);
    // The first 4800 samples, one delay's length, can only hold what circulated during the silent
    // pass.
    EXPECT_GT (rms (after, 0, 4800), 0.01);
    EXPECT_GT (rms (after, 1, 4800), 0.01);
}

// The echo as written out plainly: juce::dsp::DelayLine, every per-sample value computed on every sample.
// The stage computes held values once per sub-block and runs its own inline delay line; its output must be
// the same to the bit.
class PlainEcho
{
public:
    void prepare (double rate)
    {
        sampleRate = rate;
        // Capacity and clamps match the stage: ceil(1.2 s) plus 4 samples, with delays held
        // between 2 and capacity minus 3.
        maxDelaySamples = (int) std::ceil (1.2 * rate) + 4;
        line.setMaximumDelayInSamples (maxDelaySamples);
        line.prepare ({ rate, (juce::uint32) kSubBlock, 2 });
        line.reset();
        delayTime.reset (rate, 0.25);
        feedback.reset (rate, 0.1);
        wet.reset (rate, 0.1);
        dampingHz.reset (rate, 0.2);
        modMs.reset (rate, 0.2);
        // Starting values and ramp times, together with the generator's seed 9876 at 2 Hz, must be
        // the stage's own, or the two outputs part from the first sample.
        delayTime.setCurrentAndTargetValue ((float) (0.38 * rate));
        feedback.setCurrentAndTargetValue (0.3f);
        wet.setCurrentAndTargetValue (0.1f);
        dampingHz.setCurrentAndTargetValue (14000.0f);
        modMs.setCurrentAndTargetValue (0.0f);
        lfo.prepare (rate, 9876);
        lfo.rateHz = 2.0f;
    }

    void setParameters (float d, float f, float w, float hz, float ms)
    {
        delayTime.setTargetValue (d);
        feedback.setTargetValue (f);
        wet.setTargetValue (w);
        dampingHz.setTargetValue (hz);
        modMs.setTargetValue (ms);
    }

    void process (const juce::dsp::AudioBlock<float>& view)
    {
        // n must not exceed kSubBlock, the size of the local arrays.
        const int n = (int) view.getNumSamples();
        float delays[kSubBlock], feedbacks[kSubBlock], wets[kSubBlock], coefficients[kSubBlock];
        // Values are computed once per sample and shared by both channels, so the smoothers and
        // the generator advance once per sample whatever the channel count.
        for (int i = 0; i < n; ++i)
        {
            const float t = delayTime.getNextValue();
            const float m = modMs.getNextValue();
            const float r = lfo.nextValue();
            delays[i] = t + r * m * 0.001f * (float) sampleRate;
            feedbacks[i] = feedback.getNextValue();
            wets[i] = wet.getNextValue();
            coefficients[i] = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * dampingHz.getNextValue() /
                                               (float) sampleRate);
        }
        for (int c = 0; c < std::min ((int) view.getNumChannels(), 2); ++c)
        {
            float* x = view.getChannelPointer ((size_t) c);
            float s = damp[c];
            for (int i = 0; i < n; ++i)
            {
                const float d = std::max (
                    std::min (delays[i] * (c == 0 ? 1.0f : 1.37f), (float) (maxDelaySamples - 3)), 2.0f);
                line.setDelay (d);
                // The delayed sample is read before the new one is written. It is damped by the
                // one-pole and fed back with the input, while the dry signal passes with the
                // undamped echo added.
                const float v = line.popSample (c);
                s = s + (v - s) * coefficients[i];
                line.pushSample (c, feedbacks[i] * s + x[i]);
                x[i] = x[i] + wets[i] * v;
            }
            // The filter state is kept per channel across calls. Channels past the second are left
            // untouched.
            damp[c] = s;
        }
    }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    juce::SmoothedValue<float> delayTime, feedback, wet, dampingHz, modMs;
    RandomLfo lfo;
    float damp[2] = { 0.0f, 0.0f };
    double sampleRate = 44100.0;
    int maxDelaySamples = 4;
};

TEST_F (Echo, GivesExactlyThePlainAlgorithmsSamplesThroughEveryKindOfChange)
{
    struct Setting
    {
        float delayMs, feedback, wet, dampingHz, modMs;
    };
    // Steps move each parameter, with depth and delay changing while feedback is high, so ramps
    // that are still running cross the block boundaries.
    const Setting script[] = {
        { 380.0f, 0.3f, 0.1f, 14000.0f, 0.0f }, { 380.0f, 0.92f, 0.6f, 2500.0f, 3.0f },
        { 120.0f, 0.92f, 0.6f, 2500.0f, 3.0f }, { 120.0f, 0.5f, 0.0f, 8250.0f, 0.0f },
        { 1300.0f, 0.7f, 0.4f, 3000.0f, 1.5f }, { 380.0f, 0.3f, 0.1f, 8250.0f, 0.0f },
    };

    for (const int numChannels : { 2, 1 })
    {
        prepare (echoRate, numChannels);
        PlainEcho plain;
        plain.prepare (echoRate);

        int seed = 0;
        for (const auto& s : script)
            for (const int blockSize : { 4096, 64, 1300, 333, 1, 512 })
            {
                // The 2-sample floor keeps the requested delay equal to what both clamps allow.
                const float delay = std::max (s.delayMs * 0.001f * (float) echoRate, 2.0f);
                echo.setParameters (delay, s.feedback, s.wet, s.dampingHz, s.modMs);
                plain.setParameters (delay, s.feedback, s.wet, s.dampingHz, s.modMs);

                // Each run uses new noise and lasts eight blocks, long enough for the echo to
                // sound inside it at the short delays.
                auto buffer = noise (numChannels, blockSize * 8, ++seed, 0.3f);
                auto expected = copyOf (buffer);
                processInViews (echo, buffer);
                processInViews (plain, expected);
                ASSERT_TRUE (bitIdentical (buffer, expected))
                    << numChannels << " channels, block " << blockSize << " of setting " << s.delayMs;
            }
    }
}
} // namespace
