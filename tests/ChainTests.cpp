/*
 * Tests the whole processor under a table of weathers. First, with the weather frozen, it checks
 * output bounds and exact dry/wet mixing across mono, stereo and awkward block sizes. Then a
 * three-minute render with changing weather is checked for non-finite values, subnormals and DC,
 * and for a tail that dies away in silence. All input is a deterministic programme of tones and
 * seeded noise.
 */
#include "EngineTestSupport.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace EngineTesting;

namespace
{
// Used both for prepareToPlay and for the programme's time axis.
constexpr double rate = 48000.0;

struct NamedWeather
{
    const char* name;
    WeatherObservation weather;
};

// Each entry starts from a default observation and changes a few fields. The order matters: entry
// 0, the clear day, is the quiet sky of the long render, and the table has nine entries.
std::vector<NamedWeather> weatherTable()
{
    std::vector<NamedWeather> table;
    auto add = [&table] (const char* name, auto&& change)
    {
        WeatherObservation w;
        change (w);
        table.push_back ({ name, w });
    };
    add ("clear day",
         [] (WeatherObservation& w)
         {
             w.cloudCover = 0.0f;
             w.humidity = 30.0f;
         });
    add ("night", [] (WeatherObservation& w) { w.isDay = false; });
    add ("fog", [] (WeatherObservation& w) { w.condition = WeatherObservation::fog; });
    add ("snow",
         [] (WeatherObservation& w)
         {
             w.temperature = -2.0f;
             w.snowfall = 1.5f;
             w.cloudCover = 100.0f;
         });
    add ("heavy rain",
         [] (WeatherObservation& w)
         {
             w.precipitation = 12.0f;
             w.humidity = 95.0f;
             w.cloudCover = 100.0f;
         });
    add ("thunderstorm",
         [] (WeatherObservation& w)
         {
             w.condition = WeatherObservation::thunderstorm;
             w.precipitation = 6.0f;
             w.cloudCover = 100.0f;
         });
    add ("gale",
         [] (WeatherObservation& w)
         {
             w.wind = 20.0f;
             w.gust = 30.0f;
         });
    add ("freezing cold", [] (WeatherObservation& w) { w.temperature = -10.0f; });
    table.push_back ({ "everything at once", worstCaseWeather() });
    return table;
}

// Music-like and loud enough to reach the clipper: two tones and some noise, different on each channel.
// Tones that start at sample `start` of one continuous signal, with noise seeded by `seed`.
juce::AudioBuffer<float> programme (int numChannels, int numSamples, int seed, juce::int64 start)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            // Time comes from start plus i, so successive calls that pass on the running position
            // continue the tones without a jump.
            const double t = (double) (start + i) / rate;
            const double tones = 0.6 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 3 * c) * t) +
                                 0.3 * std::sin (juce::MathConstants<double>::twoPi * 2750.0 * t);
            // The tones peak near 0.9 together, and the noise adds at most ±0.1, so peaks come
            // close to full scale.
            buffer.setSample (c, i, (float) tones + 0.2f * (random.nextFloat() - 0.5f));
        }
    return buffer;
}

// Each block its own stretch of the signal, far apart.
juce::AudioBuffer<float> programme (int numChannels, int numSamples, int seed)
{
    // Block seed b starts at sample b × 100000; seed 3, for example, starts at 300000, far from
    // its neighbours.
    return programme (numChannels, numSamples, seed, (juce::int64) seed * 100000);
}

bool setLayout (PluvikonAudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The same set goes on input and output; false when the processor refuses the layout.
    return processor.setBusesLayout ({ { set }, { set } });
}

class Chain : public ProcessorTest
{
};

// Three processors hear the same weather and the same input at mixes of 100, 0 and 50 %: the chain's own
// output stays finite and within the clipper's bound, and the mix blends exactly that output with the dry
// input.
TEST_F (Chain, EveryWeatherAndLayoutGivesBoundedOutputAndKeepsTheDryWetIdentities)
{
    // Sizes that are not multiples of one another, and a single sample, test slicing; block b
    // takes entry b % 6.
    const int blockSizes[] = { 512, 64, 1300, 4096, 333, 1 };
    const int numBlocks = 100;

    for (const auto& [name, weather] : weatherTable())
        for (const int numChannels : { 2, 1 })
        {
            // Fresh processors for each weather and layout, so no state carries over between
            // cases.
            PluvikonAudioProcessor wet, dry, half;
            PluvikonAudioProcessor* processors[] = { &wet, &dry, &half };
            const float mixes[] = { 100.0f, 0.0f, 50.0f };
            for (int p = 0; p < 3; ++p)
            {
                ASSERT_TRUE (setLayout (*processors[p], numChannels));
                setPercent (*processors[p], "mix", mixes[p]);
                // All three hear the same frozen weather, so only the mix setting differs between
                // them.
                freezeWeather (*processors[p], weather);
                processors[p]->prepareToPlay (rate, 512);
            }

            juce::MidiBuffer midi;
            for (int b = 0; b < numBlocks; ++b)
            {
                const int n = blockSizes[b % 6];
                const auto input = programme (numChannels, n, b);
                juce::AudioBuffer<float> outputs[3];
                for (int p = 0; p < 3; ++p)
                {
                    // Each processor works on its own copy, so all three see the same input.
                    outputs[p].makeCopyOf (input);
                    processors[p]->processBlock (outputs[p], midi);
                }

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = input.getSample (c, i);
                        const float y = outputs[0].getSample (c, i);
                        ASSERT_TRUE (std::isfinite (y)) << name;
                        // The clipper bounds the fully wet output to ±1.
                        ASSERT_LE (std::abs (y), 1.0f) << name;
                        // Exact equality. Mix 0 must return the input bit for bit. Mix 50 must
                        // equal 0.5y + 0.5x as floats; with y 0.8 and x 0.2 that is 0.5.
                        ASSERT_EQ (outputs[1].getSample (c, i), x) << name << " at mix 0";
                        ASSERT_EQ (outputs[2].getSample (c, i), 0.5f * y + 0.5f * x) << name << " at mix 50";
                    }
            }

            // Every weather but the clearest changes the sound within these seconds.
            EXPECT_TRUE (std::string (name) == "clear day" || wet.reverb.reverbTailSamples > 0 ||
                         !wet.toneEq.isIdle() || wet.width.width.getTargetValue() < 0.999f ||
                         wet.thunder.amount > 0.0f || wet.echo.wet.getTargetValue() > 0.0f)
                << name;
        }
}

// Minutes of audio with the weather changing every ten seconds, then silence under a clear sky: the output
// stays finite and free of subnormal numbers and DC, and dies away.
TEST_F (Chain, LongRenderWithChangingWeatherStaysFiniteWithoutDenormalsOrDc)
{
    PluvikonAudioProcessor processor;
    const auto table = weatherTable();
    freezeWeather (processor, table[0].weather);
    processor.prepareToPlay (rate, 4096);

    const int blockSizes[] = { 512, 64, 1300, 4096, 333 };
    // 480000 samples at 48 kHz.
    const int tenSeconds = (int) (10 * rate);
    // Eighteen ten-second stretches.
    const int changes = 18; // three minutes
    juce::MidiBuffer midi;
    int block = 0;
    // The input runs on without a jump from block to block: a cut sine would carry DC of its own.
    juce::int64 position = 0;

    // Gives the mean and the mean square over both channels of just this stretch; both are reset
    // on each call.
    auto runFor = [&] (int numSamples, bool silent, double& sum, double& sumOfSquares)
    {
        sum = sumOfSquares = 0.0;
        int done = 0;
        while (done < numSamples)
        {
            const int n = std::min (blockSizes[block % 5], numSamples - done);
            auto buffer = programme (2, n, block, position);
            position += n;
            // Silent stretches still advance position and block, so the cycle of block sizes runs
            // on.
            if (silent)
                buffer.clear();
            processor.processBlock (buffer, midi);
            ++block;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    EXPECT_TRUE (std::isfinite (y));
                    EXPECT_NE (std::fpclassify (y), FP_SUBNORMAL);
                    sum += y;
                    sumOfSquares += (double) y * y;
                }
            done += n;
        }
        sum /= 2.0 * numSamples;
        sumOfSquares /= 2.0 * numSamples;
    };

    double mean = 0.0, meanSquare = 0.0;
    for (int change = 0; change < changes; ++change)
    {
        // (change × 5) % 9 visits 0, 5, 1, 6, 2, 7, 3, 8, 4 and then repeats, so every weather
        // comes up twice.
        freezeWeather (processor, table[(size_t) ((change * 5) % (int) table.size())].weather);
        runFor (tenSeconds, false, mean, meanSquare);
        // Mean below 0.005 is the DC bound; a mean square above 0.01 shows the output is not
        // silent.
        EXPECT_LT (std::abs (mean), 0.005) << "DC in ten seconds of " << change;
        EXPECT_GT (meanSquare, 0.01);
        // Stops at the first failing stretch rather than repeat the same failure through three
        // minutes.
        if (HasFailure())
            return;
    }

    freezeWeather (processor, table[0].weather);
    // Thirty seconds of silence let the tails decay; only the following second is measured, and
    // its RMS must be below 1e-4.
    runFor (3 * tenSeconds, true, mean, meanSquare);
    runFor ((int) rate, true, mean, meanSquare);
    EXPECT_LT (std::sqrt (meanSquare), 1.0e-4);

    // These internal states are checked directly, since a subnormal kept there need not show in
    // the output.
    for (const float state : { processor.echo.dampState[0], processor.echo.dampState[1],
                               processor.thunder.peaks[0], processor.thunder.peaks[1] })
        EXPECT_NE (std::fpclassify (state), FP_SUBNORMAL);
    // The reverb's tail counter must have run out, and the tone EQ must be back at rest.
    EXPECT_LE (processor.reverb.reverbTailSamples, 0);
    EXPECT_TRUE (processor.toneEq.isIdle());
}
} // namespace
