/*
 * Checks how the processor hands weather-derived settings to its effect stages, and how those
 * stages hold up. Most tests follow the same steps: freeze a weather observation, set influence,
 * prepare, process one or more blocks, then read the stages' targets or the output. The checks
 * cover per-stage parameter values and their clamps, which stages wake for the worst case, the
 * tempo range for gust locking, and exact repeatability after preparing again. They also confirm
 * that no non-finite sample appears under extreme weather and hostile input, and that each stage
 * gives the same output in short sub-blocks as in full ones.
 */
#include "EngineTestSupport.h"
#include "StageTestSupport.h"
#include "engine/BandLeveller.h"
#include "engine/GustTremolo.h"
#include "engine/LoFiStage.h"
#include "engine/VibratoStage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace EngineTesting;
using namespace StageTesting;

namespace
{
constexpr double rate = 48000.0;

// processBlock needs a MIDI buffer, so each call gets a fresh empty one.
void process (PluvikonAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Hot, windy, gusty weather with low pressure and dry air, so it differs clearly from both the
// default and the worst case; every other field keeps its default.
WeatherObservation hotWindyLowPressure()
{
    WeatherObservation w;
    w.temperature = 36.0f;
    w.wind = 12.0f;
    w.gust = 20.0f;
    w.pressure = 975.0f;
    w.humidity = 30.0f;
    return w;
}

// Cold and still, with zero wind and gust; every other field keeps its default.
WeatherObservation calmCold()
{
    WeatherObservation w;
    w.temperature = 4.0f;
    w.wind = 0.0f;
    w.gust = 0.0f;
    return w;
}

//==============================================================================
// The parameter push hands each stage its fields of the block's set, kept within the ranges the stages
// accept.
TEST_F (ProcessorTest, EachStageReceivesItsFieldsOfTheBlocksParameters)
{
    // Four weathers times three influences gives twelve fresh processors, so no setting carries
    // over from one case to the next.
    const WeatherObservation weathers[] = { worstCaseWeather(), WeatherObservation(), hotWindyLowPressure(),
                                            calmCold() };
    for (const auto& weather : weathers)
    {
        for (const float influence : { 100.0f, 40.0f, 0.0f })
        {
            PluvikonAudioProcessor processor;
            freezeWeather (processor, weather);
            setPercent (processor, "influence", influence);
            // One 256-sample block is enough for the parameter push to run; the test reads
            // smoothed targets, not the values reached so far.
            processor.prepareToPlay (rate, 512);
            auto buffer = music (2, 256);
            process (processor, buffer);

            // The expected set comes from the same mapping, with influence turned from percent
            // into a fraction: 40 % becomes 0.4.
            const auto p = mapWeatherToEffects (weather, influence * 0.01f);
            const auto& loFi = processor.loFi;
            // Exact equality: amount, wobble rate, bits and downsample must arrive unchanged,
            // while the cutoff is held within 200 to 20000 Hz.
            EXPECT_EQ (loFi.amount.getTargetValue(), p.lofiAmount);
            EXPECT_EQ (loFi.wobbleRate, p.lofiWobbleRate);
            EXPECT_EQ (loFi.bits.getTargetValue(), p.lofiBits);
            EXPECT_EQ (loFi.downsample.getTargetValue(), p.lofiDownsample);
            EXPECT_EQ (loFi.cutoff.getTargetValue(), juce::jlimit (200.0f, 20000.0f, p.lofiCutoffHz));

            // Both vibratos get their depth, rate and randomness unclamped.
            EXPECT_EQ (processor.pressureVibrato.depthMs.getTargetValue(), p.pressureVibratoDepthMs);
            EXPECT_EQ (processor.pressureVibrato.rateHz, p.pressureVibratoRateHz);
            EXPECT_EQ (processor.pressureVibrato.randomness.getTargetValue(), p.pressureVibratoRandom);
            EXPECT_EQ (processor.heatVibrato.depthMs.getTargetValue(), p.heatVibratoDepthMs);
            EXPECT_EQ (processor.heatVibrato.rateHz, p.heatVibratoRateHz);
            EXPECT_EQ (processor.heatVibrato.randomness.getTargetValue(), p.heatVibratoRandom);

            // Gust depth and randomness are held within 0 to 1, the rate is floored at 0.1 Hz and
            // the shape is held within 0.2 to 1.
            EXPECT_EQ (processor.gust.depth.getTargetValue(), juce::jlimit (0.0f, 1.0f, p.gustDepth));
            EXPECT_EQ (processor.gust.rateHz, std::max (p.gustRateHz, 0.1f));
            EXPECT_EQ (processor.gust.randomness, juce::jlimit (0.0f, 1.0f, p.gustRandomness));
            EXPECT_EQ (processor.gust.shape, juce::jlimit (0.2f, 1.0f, p.gustShape));

            EXPECT_EQ (processor.leveller.amount.getTargetValue(),
                       juce::jlimit (0.0f, 1.0f, p.levellerAmount));
        }
    }
}

// Default influence with the worst case: heat vibrato gets zero depth, and it is the only stage
// expected to stay idle.
TEST_F (ProcessorTest, WorstCaseWeatherSetsEveryStageOfThisHalfToWork)
{
    PluvikonAudioProcessor processor;
    freezeWeather (processor, worstCaseWeather());
    processor.prepareToPlay (rate, 512);
    auto buffer = music (2, 512);
    process (processor, buffer);

    EXPECT_EQ (processor.loFi.bits.getTargetValue(), 4.0f);
    EXPECT_EQ (processor.loFi.downsample.getTargetValue(), 30.0f);
    // The cutoff and the gust depth are compared within a few float steps; the other values must
    // match exactly.
    EXPECT_FLOAT_EQ (processor.loFi.cutoff.getTargetValue(), 2200.0f);
    EXPECT_EQ (processor.pressureVibrato.depthMs.getTargetValue(), 40.0f);
    EXPECT_EQ (processor.pressureVibrato.rateHz, 0.25f);
    EXPECT_EQ (processor.heatVibrato.depthMs.getTargetValue(), 0.0f);
    EXPECT_FLOAT_EQ (processor.gust.depth.getTargetValue(), 0.92f);
    EXPECT_EQ (processor.gust.rateHz, 7.0f);
    EXPECT_EQ (processor.leveller.amount.getTargetValue(), 1.0f);

    EXPECT_FALSE (processor.loFi.isIdle());
    EXPECT_FALSE (processor.pressureVibrato.isIdle());
    EXPECT_TRUE (processor.heatVibrato.isIdle());
    EXPECT_FALSE (processor.gust.isIdle());
    EXPECT_FALSE (processor.leveller.isIdle());
}

TEST_F (ProcessorTest, GustLocksToTheHostTempoOnlyWithinTwentyToFourHundredBeatsPerMinute)
{
    PluvikonAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    freezeWeather (processor, worstCaseWeather()); // 7 Hz gusts
    processor.prepareToPlay (rate, 512);

    playHead.bpm = 120.0;
    auto buffer = music (2, 512);
    process (processor, buffer);
    EXPECT_EQ (processor.gust.hostBpm, 120.0);
    // 120 BPM is 2 beats per second, so a division of 0.25 beat repeats 8 times per second. This
    // is the grid step taken for the 7 Hz gust.
    EXPECT_EQ (processor.gust.division, 0.25); // 8 Hz

    // The choice survives preparation, so that its hysteresis carries on.
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (processor.gust.division, 0.25);

    // 19.9 lies below the 20 BPM floor, and 401 and 500 lie above the 400 ceiling; a hostBpm of 0
    // marks the gust as unlocked. The reused buffer's contents do not matter here.
    for (const double outside : { 19.9, 401.0, 500.0 })
    {
        playHead.bpm = outside;
        process (processor, buffer);
        EXPECT_EQ (processor.gust.hostBpm, 0.0) << outside;
    }
}

// The random generators are seeded at preparation: preparing again and playing the same script gives the
// same output, with every stage of the chain at work.
TEST_F (ProcessorTest, PreparingAgainRepeatsTheOutputExactly)
{
    PluvikonAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);

    auto runScript = [&]
    {
        // Both runs start from the same transport position, so only the seeding at preparation can
        // make them differ.
        playHead.ppq = 3.0;
        freezeWeather (processor, hotWindyLowPressure());
        processor.prepareToPlay (rate, 512);

        std::vector<float> output;
        // The sizes include a single sample, an empty block, sizes that are not multiples of 512
        // and 4096, which is larger than the prepared 512.
        const int sizes[] = { 64, 1300, 512, 1, 4096, 0, 700 };
        for (int round = 0; round < 6; ++round)
        {
            if (round == 2)
                freezeWeather (processor, worstCaseWeather()); // fades from heat to cold: both vibratos play
            for (const int n : sizes)
            {
                // Each block's seed depends on round and size, so blocks differ from one another,
                // yet the second run regenerates the same inputs.
                auto buffer = music (2, n, round * 10 + n);
                process (processor, buffer);
                // The play head's default of 120 BPM is 2 quarter notes per second, so n samples
                // advance the position by n / 48000 × 2; for example, 4800 samples add 0.2.
                playHead.ppq = playHead.ppq + n / rate * 2.0;
                for (int c = 0; c < 2; ++c)
                    output.insert (output.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            }
        }
        return output;
    };

    const auto first = runScript();
    const auto second = runScript();
    ASSERT_EQ (first.size(), second.size());
    // memcmp compares bits, so a difference in sign of zero or in NaN payload fails too.
    EXPECT_EQ (std::memcmp (first.data(), second.data(), first.size() * sizeof (float)), 0);
}

//==============================================================================
struct ExtremeWeather
{
    const char* name;
    WeatherObservation weather;
};

// Sets all eight numeric fields to one value; condition and isDay keep their defaults.
WeatherObservation everyField (float value)
{
    WeatherObservation w;
    w.temperature = w.precipitation = w.snowfall = w.wind = w.gust = w.humidity = w.cloudCover = w.pressure =
        value;
    return w;
}

// Square, DC, clicks and noise: the kind of input that finds a filter or a delay that can blow up.
juce::AudioBuffer<float> hostileSignal (int numChannels, int numSamples, float scale)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A fixed seed makes every call give the same buffer.
    juce::Random random (5);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            // Integer division gives a square wave of 240 samples high and 240 low, that is 100 Hz
            // at 48 kHz. Together with the 0.3 offset and the noise of ±0.05, it reaches about
            // 0.95 × scale between clicks.
            const float square = ((i / 240) % 2 == 0) ? 1.0f : -1.0f;
            // In the 4800-sample blocks used below, only sample 0 satisfies i % 4801 == 0, so each
            // block opens with a single click of 40 × scale.
            const float click = (i % 4801 == 0) ? 40.0f : 0.0f;
            buffer.setSample (c, i,
                              scale * (0.6f * square + 0.3f + click + 0.1f * (random.nextFloat() - 0.5f)));
        }
    return buffer;
}

TEST_F (ProcessorTest, ExtremeWeatherNeverProducesANonFiniteSample)
{
    auto hotGale = hotWindyLowPressure();
    hotGale.temperature = 55.0f;
    hotGale.wind = 60.0f;
    hotGale.gust = 90.0f;
    hotGale.pressure = 900.0f;
    auto frozenFog = calmCold();
    frozenFog.temperature = -60.0f;
    frozenFog.snowfall = 20.0f;
    frozenFog.condition = WeatherObservation::fog;
    // Every field sits at the most negative float except wind at the most positive, at night, in a
    // thunderstorm.
    auto mixed = everyField (-FLT_MAX);
    mixed.wind = FLT_MAX;
    mixed.isDay = false;
    mixed.condition = WeatherObservation::thunderstorm;

    const ExtremeWeather weathers[] = {
        { "worst case", worstCaseWeather() },
        { "hot gale", hotGale },
        { "frozen fog", frozenFog },
        { "all 1e30", everyField (1.0e30f) },
        { "all -1e30", everyField (-1.0e30f) },
        { "all zero", everyField (0.0f) },
        { "largest magnitudes", mixed },
    };

    // Seven weathers, two influences and three scales give 42 processors; each runs 20 blocks of
    // 4800 samples, which is 2 s of audio.
    for (const auto& [name, weather] : weathers)
        for (const float influence : { 100.0f, 37.0f })
            for (const float scale : { 1.0f, 1000.0f, 1.0e-30f })
            {
                PluvikonAudioProcessor processor;
                freezeWeather (processor, weather);
                setPercent (processor, "influence", influence);
                processor.prepareToPlay (rate, 512);

                for (int block = 0; block < 20; ++block)
                {
                    auto buffer = hostileSignal (2, 4800, scale);
                    process (processor, buffer);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 4800; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)))
                                << name << ", influence " << influence << ", scale " << scale << ", block "
                                << block;
                }
            }
}

//==============================================================================
// With steady parameters a stage's per-sample values do not depend on where the sub-blocks begin, so
// short sub-blocks must give exactly what full ones give. (The tempo-locked gust resynchronises at each
// sub-block, so it runs free here.)
struct StageUnderTest
{
    const char* name;
    // Builds a fresh stage, prepares it, sets fixed parameters and processes the buffer in
    // sub-blocks of the given size. Each call therefore starts from the same state.
    std::function<void (juce::AudioBuffer<float>&, int blockSize)> run;
};

TEST (Stages, ShortSubBlocksGiveTheSameOutputAsFullOnes)
{
    const StageUnderTest stages[] = {
        { "lo-fi",
          [] (juce::AudioBuffer<float>& b, int n)
          {
              LoFiStage s;
              s.prepare (rate, specFor (rate, 2));
              s.setParameters (0.9f, 13.0f, 4.0f, 7.5f, 2200.0f);
              runInSubBlocks (s, b, n);
          } },
        { "vibrato",
          [] (juce::AudioBuffer<float>& b, int n)
          {
              VibratoStage s;
              s.prepare (specFor (rate, 2));
              s.setParameters (12.0f, 5.5f, 0.85f);
              runInSubBlocks (s, b, n);
          } },
        { "leveller",
          [] (juce::AudioBuffer<float>& b, int n)
          {
              BandLeveller s;
              s.prepare (specFor (rate, 2));
              s.setAmount (1.0f);
              runInSubBlocks (s, b, n);
          } },
        { "gust",
          [] (juce::AudioBuffer<float>& b, int n)
          {
              GustTremolo s;
              s.prepare (rate);
              // No host tempo is given, so the gust runs free.
              s.setParameters (0.92f, 7.0f, 1.0f, 0.8f);
              runInSubBlocks (s, b, n);
          } },
    };

    for (const auto& stage : stages)
    {
        // The reference run uses the processor's own sub-block size.
        auto full = music (2, 20000);
        stage.run (full, kSubBlock);
        // One sample, an odd small size, a larger size and one sample short of 512.
        for (const int shorter : { 1, 7, 100, 511 })
        {
            // The same call builds the same input as the reference run.
            auto cut = music (2, 20000);
            stage.run (cut, shorter);
            SCOPED_TRACE (std::string (stage.name) + " in sub-blocks of " + std::to_string (shorter));
            expectIdentical (cut, full);
        }
    }
}
} // namespace
