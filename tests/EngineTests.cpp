/*
 * Tests the processor's driver around the effect chain. The checks cover the soft clipper's values
 * and shape, how host tempo and position are read, how long blocks are cut into sub-blocks,
 * channel handling, the dry/wet mix and its ramp, and how the meters follow the weather fade. They
 * also cover faults: running before preparation, bad sample rates, non-finite parameters, weather
 * fields or input samples. Many tests set influence to zero so that every stage stays idle, which
 * leaves the output equal to softClip of the input and lets the driver be checked alone.
 * Determinism is checked by comparing two runs bit for bit.
 */
#include "EngineTestSupport.h"
#include "engine/HostTransport.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace EngineTesting;

namespace
{
constexpr double rate = 48000.0;
// Used to poison parameters, weather fields and input samples.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A signal that spends time below, at and above the clipper's knee, different on each channel.
juce::AudioBuffer<float> loudSignal (int numChannels, int numSamples, int seed = 1)
{
    // Amplitude 1.6 at 0.01 rad per sample, a period of about 628 samples, with noise of ±0.1.
    // Each channel starts 37 samples further along.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (
                c, i, 1.6f * std::sin (0.01f * (float) (i + 37 * c)) + 0.2f * (random.nextFloat() - 0.5f));
    return buffer;
}

// A deep copy keeps the input intact while the processor works in place.
juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (source);
    return copy;
}

void process (PluvikonAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Runs numSamples of silence through in blocks of blockSize.
void run (PluvikonAudioProcessor& processor, int numSamples, int blockSize)
{
    // numSamples is rounded up to whole blocks: 7.5 s at 48 kHz is 360000 samples, which is 750
    // blocks of 480.
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.clear();
        process (processor, buffer);
    }
}

// Exact float equality, sample by sample; the first mismatch ends the test and reports its channel
// and sample.
void expectBitIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                << "channel " << c << " sample " << i;
}

// Holds only when the mix is fully wet and the stages are idle.
void expectSoftClipped (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
{
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), softClip (input.getSample (c, i)))
                << "channel " << c << " sample " << i;
}

std::array<float, MeterLevels::numLevels> meters (const PluvikonAudioProcessor& processor)
{
    std::array<float, MeterLevels::numLevels> levels {};
    for (int i = 0; i < MeterLevels::numLevels; ++i)
        levels[(size_t) i] = processor.meterLevels.get (i);
    return levels;
}

//==============================================================================
TEST (SoftClip, WorkedValues)
{
    // The clipper is the identity up to the knee at 0.85, then bends toward 1: for example, 0.9
    // gives 0.89823 and 1.0 gives 0.96424.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },     { 0.5f, 0.5f },     { -0.85f, -0.85f },      { 0.85f, 0.85f },
        { 0.9f, 0.89823f }, { 1.0f, 0.96424f }, { -2.0f, -0.99999994f }, { 10.0f, 1.0f },
    };
    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (softClip (x), expected, 1.0e-5f) << x;

    // -2 gives the float just short of -1, and 10 saturates to exactly 1.
    EXPECT_EQ (softClip (-2.0f), -0.99999994f);
    EXPECT_EQ (softClip (10.0f), 1.0f);
}

TEST (SoftClip, IsOddBoundedAndSmoothThroughTheKnee)
{
    // About 8000 points from -4 to 4 are checked for bound, exact odd symmetry and no decrease.
    float previous = softClip (-4.0f);
    for (float x = -4.0f; x <= 4.0f; x += 0.001f)
    {
        const float y = softClip (x);
        EXPECT_LE (std::abs (y), 1.0f);
        EXPECT_EQ (softClip (-x), -y);
        EXPECT_GE (y, previous); // never folds back
        previous = y;
    }

    // Unit slope on both sides of the knee: no corner.
    const float h = 1.0e-3f;
    // A forward difference just above the knee must still be close to 1, so the curve has no
    // corner at 0.85.
    EXPECT_NEAR ((softClip (0.85f + h) - softClip (0.85f)) / h, 1.0f, 0.01f);
}

//==============================================================================
struct TransportCase
{
    const char* name;
    bool hasPlayHead;
    bool hasPosition;
    bool hasBpm;
    double bpm;
    bool playing;
    double ppq;
    // 0 means the tempo cannot be locked to.
    double expectedLockBpm;
    // -1 means there is no usable position.
    double expectedPpq;
};

TEST (HostTransport, ReadsTempoAndPositionOnlyWhenTheyMeanSomething)
{
    // A stopped host keeps its tempo but loses its position. The bounds 20 and 400 are inclusive.
    // A missing, zero or NaN tempo drops the position as well, and a negative position such as
    // pre-roll reads as -1.
    const TransportCase cases[] = {
        { "playing", true, true, true, 120.0, true, 10.0, 120.0, 10.0 },
        { "stopped keeps the tempo but not the position", true, true, true, 120.0, false, 10.0, 120.0, -1.0 },
        { "too slow to lock", true, true, true, 19.9, true, 10.0, 0.0, 10.0 },
        { "too fast to lock", true, true, true, 401.0, true, 10.0, 0.0, 10.0 },
        { "slowest lockable", true, true, true, 20.0, true, 10.0, 20.0, 10.0 },
        { "fastest lockable", true, true, true, 400.0, true, 10.0, 400.0, 10.0 },
        { "no tempo", true, true, false, 0.0, true, 10.0, 0.0, -1.0 },
        { "zero tempo", true, true, true, 0.0, true, 10.0, 0.0, -1.0 },
        { "tempo not a number", true, true, true, std::nan (""), true, 10.0, 0.0, -1.0 },
        { "position not a number", true, true, true, 120.0, true, std::nan (""), 120.0, -1.0 },
        { "pre-roll", true, true, true, 120.0, true, -2.0, 120.0, -1.0 },
        { "no position", true, false, true, 120.0, true, 10.0, 0.0, -1.0 },
        { "no play head", false, true, true, 120.0, true, 10.0, 0.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        FakePlayHead playHead;
        playHead.hasPosition = c.hasPosition;
        playHead.hasBpm = c.hasBpm;
        playHead.bpm = c.bpm;
        playHead.playing = c.playing;
        playHead.ppq = c.ppq;

        const auto transport = HostTransport::read (c.hasPlayHead ? &playHead : nullptr);
        EXPECT_EQ (transport.lockableTempo(), c.expectedLockBpm) << c.name;
        // The position at sample offset 0 of the block.
        EXPECT_EQ (transport.ppqAt (0, rate), c.expectedPpq) << c.name;
    }
}

//==============================================================================
class Processor : public ProcessorTest
{
protected:
    // Each test gets a fresh processor through the fixture.
    PluvikonAudioProcessor processor;
};

// With no weather influence every effect stage stays idle, so that the driver's own work (sub-blocks, mix,
// channel handling) can be checked against the soft clipper alone.
void idleTheStages (PluvikonAudioProcessor& p)
{
    setPercent (p, "influence", 0.0f);
}

TEST_F (Processor, LongBlockIsCutIntoSubBlocksThatAdvanceTheGustPosition)
{
    FakePlayHead playHead;
    playHead.bpm = 132.0;
    playHead.ppq = 17.25;
    processor.setPlayHead (&playHead);
    idleTheStages (processor);
    // The processor is prepared for at most 1300 samples, yet a 1536- and a 1537-sample block
    // still arrive.
    processor.prepareToPlay (rate, 1300);

    // 132 BPM is 2.2 quarter notes per second, about 4.583e-5 per sample at 48 kHz.
    const auto quarterNotesPerSample = 132.0 / 60.0 / rate;
    // The last sub-block of a block starts at its last multiple of 512.
    const std::pair<int, int> blocks[] = {
        { 512, 0 }, { 1024, 512 }, { 1300, 1024 }, { 1536, 1024 }, { 1537, 1536 }
    };

    for (const auto& [blockSize, lastOffset] : blocks)
    {
        auto buffer = loudSignal (2, blockSize);
        const auto input = copyOf (buffer);
        process (processor, buffer);

        EXPECT_EQ (processor.gust.hostBpm, 132.0);
        // The play head is not advanced, so each block starts at 17.25. For a 1537-sample block,
        // the last sub-block holds one sample at offset 1536: 17.25 + 1536 × 2.2 / 48000 =
        // 17.3204.
        EXPECT_DOUBLE_EQ (processor.gust.ppqPosition, 17.25 + lastOffset * quarterNotesPerSample)
            << "block of " << blockSize;
        expectSoftClipped (buffer, input); // every sub-block, the short last one included, went through
    }

    // Matching the transport rules, stopping drops the position to -1 but keeps the tempo.
    playHead.playing = false;
    auto buffer = loudSignal (2, 1300);
    process (processor, buffer);
    EXPECT_EQ (processor.gust.ppqPosition, -1.0);
    EXPECT_EQ (processor.gust.hostBpm, 132.0);

    processor.setPlayHead (nullptr);
    process (processor, buffer);
    // Without a play head, the tempo reads as 0 as well.
    EXPECT_EQ (processor.gust.hostBpm, 0.0);
}

TEST_F (Processor, ChannelsWithoutInputAreZeroed)
{
    idleTheStages (processor);
    processor.prepareToPlay (rate, 256);

    // Four channels reach a stereo processor; the two extra channels must come out as silence.
    auto buffer = loudSignal (4, 256);
    auto input = copyOf (buffer);
    process (processor, buffer);

    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);

    // These buffers wrap the first two channels' pointers without copying them.
    juce::AudioBuffer<float> firstTwo (buffer.getArrayOfWritePointers(), 2, 256);
    juce::AudioBuffer<float> firstTwoInput (input.getArrayOfWritePointers(), 2, 256);
    expectSoftClipped (firstTwo, firstTwoInput);
}

TEST_F (Processor, MixBlendsSoftClippedWetWithDryAndAppliesAtOnceOnPreparation)
{
    idleTheStages (processor);
    for (const float mixPercent : { 0.0f, 25.0f, 50.0f, 100.0f })
    {
        setPercent (processor, "mix", mixPercent);
        // Preparing after setting the mix applies it at once, with no ramp.
        processor.prepareToPlay (rate, 512);

        auto buffer = loudSignal (2, 700);
        const auto input = copyOf (buffer);
        process (processor, buffer);

        const float m = mixPercent * 0.01f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 700; ++i)
            {
                const float x = input.getSample (c, i);
                // For example, with 25 % mix and x = 1.0, the output is 0.25 × 0.96424 + 0.75 × 1
                // = 0.99106.
                ASSERT_EQ (buffer.getSample (c, i), m * softClip (x) + (1.0f - m) * x)
                    << "mix " << mixPercent;
            }
    }
}

TEST_F (Processor, MixAtZeroGivesTheDryInputExactlyOnceTheRampHasRun)
{
    idleTheStages (processor);
    processor.prepareToPlay (rate, 512);
    // Set after preparation, the mix ramps from full wet over 50 ms, which is 2400 samples at 48
    // kHz.
    setPercent (processor, "mix", 0.0f);

    const int rampSamples = (int) std::floor (0.05 * rate);
    auto ramp = loudSignal (2, rampSamples);
    const auto rampInput = copyOf (ramp);
    process (processor, ramp);

    // The ramp starts from full wet and glides; it does not jump.
    EXPECT_NEAR (ramp.getSample (0, 0), softClip (rampInput.getSample (0, 0)), 1.0e-3f);
    // Halfway through the ramp, the output is still neither dry nor wet.
    EXPECT_NE (ramp.getSample (0, rampSamples / 2), rampInput.getSample (0, rampSamples / 2));

    auto buffer = loudSignal (2, 3000, 7);
    const auto input = copyOf (buffer);
    process (processor, buffer);
    // Once the ramp is over, mix 0 must give back the input bit for bit.
    expectBitIdentical (buffer, input);
}

TEST_F (Processor, InfluenceZeroLeavesOnlyTheSoftClipper)
{
    setPercent (processor, "influence", 0.0f);
    freezeWeather (processor, worstCaseWeather());
    processor.prepareToPlay (rate, 512);

    auto buffer = loudSignal (2, 2048);
    const auto input = copyOf (buffer);
    process (processor, buffer);

    expectSoftClipped (buffer, input);
    // Influence zero also holds every meter at 0, even with the worst-case weather.
    for (const float level : meters (processor))
        EXPECT_EQ (level, 0.0f);
}

TEST_F (Processor, MetersFollowTheMorph)
{
    freezeWeather (processor, WeatherObservation());
    processor.prepareToPlay (rate, 480);
    // One 10 ms block with the default weather; no fade is in progress, so the meters show that
    // weather's amounts.
    run (processor, 480, 480);

    const auto from = mapWeatherToEffects (WeatherObservation(), 1.0f).amounts;
    const auto to = mapWeatherToEffects (worstCaseWeather(), 1.0f).amounts;
    for (int i = 0; i < MeterLevels::numLevels; ++i)
        EXPECT_FLOAT_EQ (processor.meterLevels.get (i), from[(size_t) i]);

    freezeWeather (processor, worstCaseWeather());
    run (processor, (int) (7.5 * rate), 480);

    // After 7.5 s the fade is halfway, and the meters follow smoothstep of the progress.
    EXPECT_NEAR (processor.weatherMorph.progress, 0.5f, 1.0e-4f);
    for (int i = 0; i < MeterLevels::numLevels; ++i)
    {
        const float halfWay = from[(size_t) i] + (to[(size_t) i] - from[(size_t) i]) * smoothstep (0.5f);
        EXPECT_NEAR (processor.meterLevels.get (i), halfWay, 2.0e-4f) << "meter " << i;
    }
    // The cold meter goes from 0 to 1 here, so halfway reads 0.5.
    EXPECT_NEAR (processor.meterLevels.get (EffectParams::cold), 0.5f, 2.0e-4f);

    // After 7.5 + 7.6 = 15.1 s in all, every meter must sit exactly on its target.
    run (processor, (int) (7.6 * rate), 480);
    for (int i = 0; i < MeterLevels::numLevels; ++i)
        EXPECT_EQ (processor.meterLevels.get (i), to[(size_t) i]) << "meter " << i;
}

TEST_F (Processor, PreparationRestartsTheMorphWithoutAFade)
{
    freezeWeather (processor, WeatherObservation());
    processor.prepareToPlay (rate, 512);
    run (processor, 512, 512);

    freezeWeather (processor, worstCaseWeather());
    run (processor, 512, 512);
    // After only 512 samples, the fade toward the worst case has barely begun.
    EXPECT_LT (processor.meterLevels.get (EffectParams::cold), 0.01f); // fading

    processor.prepareToPlay (rate, 512);
    run (processor, 512, 512);
    // Preparing again jumps straight to the current weather.
    EXPECT_EQ (processor.meterLevels.get (EffectParams::cold), 1.0f);
}

TEST_F (Processor, EmptyBlockUpdatesTheMetersWithoutAdvancingTheFade)
{
    freezeWeather (processor, worstCaseWeather());
    processor.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);
    // Even a zero-length block sets the meters from the weather.
    EXPECT_EQ (processor.meterLevels.get (EffectParams::thunder), 1.0f);

    freezeWeather (processor, WeatherObservation());
    process (processor, empty);
    // The new weather becomes the target, but an empty block does not move the fade forward.
    EXPECT_EQ (processor.weatherMorph.progress, 0.0f);
    EXPECT_EQ (processor.weatherMorph.target, WeatherObservation());
}

TEST_F (Processor, BufferWithoutChannelsDoesNothing)
{
    freezeWeather (processor, worstCaseWeather());
    processor.prepareToPlay (rate, 512);

    juce::AudioBuffer<float> noChannels (0, 512);
    process (processor, noChannels);

    // With no channels, the fade never starts and the meters stay at 0.
    EXPECT_FALSE (processor.weatherMorph.started);
    for (const float level : meters (processor))
        EXPECT_EQ (level, 0.0f);
}

TEST_F (Processor, MonoLayoutProcessesItsOneChannel)
{
    ASSERT_TRUE (
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    idleTheStages (processor);
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (processor.dryBuffer.getNumChannels(), 1);
    // The dry buffer is sized to one sub-block for the single channel; 1000 samples is one full
    // sub-block plus 488.
    EXPECT_EQ (processor.dryBuffer.getNumSamples(), kSubBlock);

    auto buffer = loudSignal (1, 1000);
    const auto input = copyOf (buffer);
    process (processor, buffer);
    expectSoftClipped (buffer, input);
}

TEST_F (Processor, TwoProcessorsPreparedAlikeGiveBitIdenticalOutput)
{
    PluvikonAudioProcessor other;
    FakePlayHead playHead;

    // Both processors share one play head whose values never change, so any difference must come
    // from state inside a processor.
    auto runScript = [&playHead] (PluvikonAudioProcessor& p)
    {
        p.setPlayHead (&playHead);
        freezeWeather (p, WeatherObservation());
        p.prepareToPlay (rate, 4096);

        std::vector<float> output;
        const int blockSizes[] = { 64, 1300, 512, 1, 4096, 0, 700 };
        for (int round = 0; round < 4; ++round)
        {
            freezeWeather (p, round % 2 == 0 ? worstCaseWeather() : WeatherObservation());
            // Over the four rounds, the mix goes 40, 60, 80 and 100 % while influence goes 100,
            // 70, 40 and 10 %, and the weather alternates between the worst case and the default.
            setPercent (p, "mix", 40.0f + 20.0f * (float) round);
            setPercent (p, "influence", 100.0f - 30.0f * (float) round);

            for (const int n : blockSizes)
            {
                auto buffer = loudSignal (2, n, round * 10 + n);
                process (p, buffer);
                for (int c = 0; c < 2; ++c)
                    output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            }
        }
        return output;
    };

    const auto first = runScript (processor);
    const auto second = runScript (other);
    ASSERT_EQ (first.size(), second.size());
    EXPECT_EQ (std::memcmp (first.data(), second.data(), first.size() * sizeof (float)), 0);
}

//==============================================================================
// Faults the host or the network can cause.

TEST_F (Processor, BeforePreparationAudioPassesThroughUntouched)
{
    // Before preparation, the two input channels pass through unchanged while the third channel is
    // zeroed.
    auto buffer = loudSignal (3, 1300);
    auto input = copyOf (buffer);
    process (processor, buffer);

    juce::AudioBuffer<float> inputChannels (buffer.getArrayOfWritePointers(), 2, 1300);
    juce::AudioBuffer<float> expected (input.getArrayOfWritePointers(), 2, 1300);
    expectBitIdentical (inputChannels, expected);
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ (buffer.getSample (2, i), 0.0f);

    EXPECT_FALSE (processor.weatherMorph.started);
    EXPECT_EQ (processor.dryBuffer.getNumChannels(), 0);

    // A sample rate that is not a positive number leaves it unprepared too.
    for (const double badRate : { 0.0, -44100.0, std::nan ("") })
    {
        processor.prepareToPlay (badRate, 512);
        auto again = loudSignal (2, 600);
        const auto againInput = copyOf (again);
        process (processor, again);
        expectBitIdentical (again, againInput);
    }
}

TEST_F (Processor, ParameterThatIsNotANumberReadsAsItsDefault)
{
    const WeatherObservation weather = worstCaseWeather();
    const auto atFullInfluence = mapWeatherToEffects (weather, 1.0f).amounts;

    // The same script on a processor whose parameters are at their defaults (100 %) must give the same
    // samples: the effect chain is busy with this weather, so only a twin can tell what "read as 100" gives.
    auto runScript = [&weather] (PluvikonAudioProcessor& p, float bad, bool poisoned)
    {
        freezeWeather (p, weather);
        if (poisoned)
        {
            // Raw values are written straight into the parameter store, bypassing the parameter
            // objects.
            p.parameters.getRawParameterValue ("influence")->store (bad);
            p.parameters.getRawParameterValue ("mix")->store (bad);
        }
        p.prepareToPlay (rate, 512);

        std::vector<float> output;
        auto keep = [&output] (const juce::AudioBuffer<float>& b)
        {
            for (int c = 0; c < b.getNumChannels(); ++c)
                output.insert (output.end(), b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples());
        };

        auto buffer = loudSignal (2, 1300);
        process (p, buffer);
        keep (buffer);

        // A bad value arriving after preparation is caught too.
        p.parameters.getRawParameterValue ("mix")->store (0.0f);
        run (p, 4800, 480);
        p.parameters.getRawParameterValue ("mix")->store (poisoned ? bad : 100.0f);
        run (p, 4800, 480);
        auto later = loudSignal (2, 512);
        process (p, later);
        keep (later);
        return output;
    };

    for (const float bad : { nan, inf, -inf })
    {
        PluvikonAudioProcessor poisoned;
        PluvikonAudioProcessor clean;
        const auto fromPoisoned = runScript (poisoned, bad, true);
        const auto fromClean = runScript (clean, bad, false);

        ASSERT_EQ (fromPoisoned.size(), fromClean.size());
        EXPECT_EQ (std::memcmp (fromPoisoned.data(), fromClean.data(), fromClean.size() * sizeof (float)), 0)
            << "with " << bad;
        // The meters match the full-influence mapping, so a bad influence reads as 100 %.
        for (int i = 0; i < MeterLevels::numLevels; ++i)
            EXPECT_EQ (poisoned.meterLevels.get (i), atFullInfluence[(size_t) i])
                << "meter " << i << " with " << bad;
    }
}

struct WeatherField
{
    const char* name;
    float WeatherObservation::*field;
};

TEST_F (Processor, WeatherFieldThatIsNotANumberIsReplacedByTheDefault)
{
    // Eight fields times three bad values give 24 cases.
    const WeatherField fields[] = {
        { "temperature", &WeatherObservation::temperature },
        { "precipitation", &WeatherObservation::precipitation },
        { "snowfall", &WeatherObservation::snowfall },
        { "wind", &WeatherObservation::wind },
        { "gust", &WeatherObservation::gust },
        { "humidity", &WeatherObservation::humidity },
        { "cloudCover", &WeatherObservation::cloudCover },
        { "pressure", &WeatherObservation::pressure },
    };

    processor.prepareToPlay (rate, 512);

    for (const auto& f : fields)
    {
        for (const float bad : { nan, inf, -inf })
        {
            auto poisoned = worstCaseWeather();
            poisoned.*f.field = bad;
            auto repaired = worstCaseWeather();
            repaired.*f.field = WeatherObservation().*f.field;

            // Through the live weather of the service and through the frozen weather alike.
            processor.freezeActive = false;
            processor.service->currentObservation.store (poisoned);
            EXPECT_EQ (processor.getCurrentWeather(), repaired) << f.name << " live";

            freezeWeather (processor, poisoned);
            EXPECT_EQ (processor.getCurrentWeather(), repaired) << f.name << " frozen";

            // Preparing again skips the fade, so the meters show the repaired weather at once.
            processor.prepareToPlay (rate, 512);
            run (processor, 512, 512);
            const auto expected = mapWeatherToEffects (repaired, 1.0f).amounts;
            for (int i = 0; i < MeterLevels::numLevels; ++i)
                EXPECT_EQ (processor.meterLevels.get (i), expected[(size_t) i]) << f.name << " meter " << i;
        }
    }

    // The service is left holding the default weather.
    processor.freezeActive = false;
    processor.service->currentObservation.store (WeatherObservation());
}

TEST_F (Processor, NonFiniteInputIsSilencedAndLeavesNoTrace)
{
    PluvikonAudioProcessor reference;
    for (auto* p : { &processor, &reference })
    {
        freezeWeather (*p, worstCaseWeather());
        setPercent (*p, "mix", 60.0f);
        p->prepareToPlay (rate, 1024);
    }

    auto poisoned = loudSignal (2, 1024);
    auto clean = copyOf (poisoned);
    // Index % 2 picks the channel: 3 goes to channel 1, 500 to channel 0, 511 to channel 1 and 900
    // to channel 0.
    const std::pair<int, float> bad[] = { { 3, nan }, { 500, inf }, { 511, -inf }, { 900, nan } };
    for (const auto& [index, value] : bad)
    {
        poisoned.setSample (index % 2, index, value);
        // The reference is given silence at each poisoned place, so a non-finite sample must act
        // exactly like 0.
        clean.setSample (index % 2, index, 0.0f);
    }

    process (processor, poisoned);
    process (reference, clean);
    expectBitIdentical (poisoned, clean);

    // Twenty more blocks of 777 samples must still match the reference bit for bit, so no
    // non-finite value stayed in any stage's state.
    for (int block = 0; block < 20; ++block)
    {
        auto a = loudSignal (2, 777, block);
        auto b = copyOf (a);
        process (processor, a);
        process (reference, b);
        expectBitIdentical (a, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 777; ++i)
                ASSERT_TRUE (std::isfinite (a.getSample (c, i)));
    }
}
} // namespace
