/*
 * Tests three ambience stages on their own: the reverb, the width stage and the tone EQ. The
 * reverb tests check that the dry path is exact until the tank can answer, that a wet level above
 * a thousandth arms a ten-second countdown that runs out in whole sub-blocks before the stage
 * skips and clears, and how settings are clamped. The width tests trace a left-only signal through
 * the side gain. The tone EQ tests measure settled gains with gainDb, check when filters switch
 * out, and compare the stage bit for bit with PlainToneEq, a sample-by-sample form of the same
 * filters.
 */
#include "AmbienceTestSupport.h"
#include "engine/ReverbStage.h"
#include "engine/ToneEq.h"
#include "engine/WidthStage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AmbienceTesting;

namespace
{
constexpr double rate = 48000.0;

//==============================================================================
// juce::Reverb's shortest comb holds 1116 samples at 44.1 kHz, so for that long after a clear its tank
// gives nothing and the output is exactly the dry path.
int silentTankSamples (double sampleRate)
{
    // The minus one keeps a margin below the first comb output: 44.1 kHz gives 1115 samples, 48
    // kHz gives 1214 - 1 = 1213, and 96 kHz gives 2429 - 1 = 2428.
    return (int) (sampleRate * 1116 / 44100) - 1;
}

// Right after prepare, the output must equal the input to the bit, so the dry path starts at its
// full level with no fade-in, in both channel counts and at three rates.
TEST (Reverb, FirstRunAfterPreparationStartsFromTheChainsLevelsWithoutADip)
{
    for (const int numChannels : { 2, 1 })
        for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            ReverbStage reverb;
            reverb.prepare (sampleRate);
            reverb.setParameters (0.35f, 0.7f, 0.4f);

            auto buffer = sine (numChannels, silentTankSamples (sampleRate), 440.0, sampleRate, 0.5f);
            const auto input = copyOf (buffer);
            processInViews (reverb, buffer);
            EXPECT_TRUE (bitIdentical (buffer, input)) << numChannels << " channels at " << sampleRate;
        }
}

TEST (Reverb, RunsWhileItsWetLevelIsAudibleAndStopsAndClearsTenSecondsAfter)
{
    ReverbStage reverb;
    reverb.prepare (rate);

    // Fog: the reverb runs and colours the sound.
    reverb.setParameters (0.35f, 0.7f, 0.4f);
    // Arming sets the countdown to ten seconds: 10 × 48000 = 480000 samples.
    EXPECT_EQ (reverb.reverbTailSamples, 480000);
    auto fog = noise (2, 48000, 1);
    const auto fogInput = copyOf (fog);
    processInViews (reverb, fog);
    EXPECT_FALSE (bitIdentical (fog, fogInput));

    // The wet level falls to 0.001: no re-arming; the countdown runs out in whole sub-blocks.
    reverb.setParameters (0.35f, 0.7f, 0.001f);
    const int armedAt = reverb.reverbTailSamples;
    // Ceiling division, so a partial last sub-block still counts as one block of the countdown.
    const int subBlocksLeft = (armedAt + kSubBlock - 1) / kSubBlock;
    juce::AudioBuffer<float> block (2, kSubBlock);
    for (int b = 0; b < subBlocksLeft; ++b)
    {
        block.clear();
        // An impulse arrives every block, and setParameters is called again each time, yet a wet
        // level of 0.001 is not above the threshold and must never re-arm the countdown.
        block.setSample (0, 0, 0.5f);
        reverb.setParameters (0.35f, 0.7f, 0.001f);
        reverb.process (juce::dsp::AudioBlock<float> (block));
        // The countdown falls by exactly one sub-block per block, whatever the audio does.
        ASSERT_EQ (reverb.reverbTailSamples, armedAt - (b + 1) * kSubBlock);
        if (b + 1 < subBlocksLeft)
            ASSERT_GT (std::abs (block.getSample (1, 100)), 0.0f)
                << "still ringing " << b; // tail on the other side
    }
    EXPECT_LE (reverb.reverbTailSamples, 0);

    // Skipped now: the audio passes untouched.
    auto clear = noise (2, 4096, 2);
    const auto clearInput = copyOf (clear);
    processInViews (reverb, clear);
    // Once the countdown is at or below zero, the stage is skipped and the noise passes bit for
    // bit.
    EXPECT_TRUE (bitIdentical (clear, clearInput));

    // Cleared as it stopped: fog coming back starts from an empty tank.
    reverb.setParameters (0.35f, 0.7f, 0.4f);
    auto again = sine (2, silentTankSamples (rate), 300.0, rate, 0.5f);
    const auto againInput = copyOf (again);
    processInViews (reverb, again);
    // After re-arming, the same silent window as after prepare must hold, which shows the tank was
    // cleared when the stage stopped.
    EXPECT_TRUE (bitIdentical (again, againInput));
}

TEST (Reverb, ArmsOnlyAboveAThousandthAndClampsItsSettings)
{
    struct Case
    {
        float room, damping, wet;
        bool armed;
        float clampedRoom, clampedDamping, clampedWet;
    };
    // Rows 1 and 2 bracket the threshold: exactly 0.001 stays unarmed while 0.0011 arms.
    // Out-of-range settings clamp to 0..1, so a wet level of 3 arms at 1 and a wet level of -0.5
    // clamps to 0 and stays unarmed.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.001f, false, 0.5f, 0.5f, 0.001f },
        { 0.5f, 0.5f, 0.0011f, true, 0.5f, 0.5f, 0.0011f },
        { -1.0f, 2.0f, 3.0f, true, 0.0f, 1.0f, 1.0f },
        { 2.0f, -1.0f, -0.5f, false, 1.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        ReverbStage reverb;
        reverb.prepare (44100.0);
        reverb.setParameters (c.room, c.damping, c.wet);
        // At 44.1 kHz, ten seconds is 441000 samples.
        EXPECT_EQ (reverb.reverbTailSamples, c.armed ? 441000 : 0) << c.wet;

        const auto& p = reverb.reverb.getParameters();
        EXPECT_EQ (p.roomSize, c.clampedRoom);
        EXPECT_EQ (p.damping, c.clampedDamping);
        EXPECT_EQ (p.wetLevel, c.clampedWet);
        // Dry level, width and freeze mode are fixed whatever the inputs.
        EXPECT_EQ (p.dryLevel, 0.5f);
        EXPECT_EQ (p.width, 1.0f);
        EXPECT_EQ (p.freezeMode, 0.0f);
    }
}

//==============================================================================
TEST (Width, NarrowsTheSideSignalOverItsRampAndSkipsFullWidthAndMono)
{
    struct Case
    {
        float target;
        float left, right;
    };
    // A left-only signal: mid 0.5, side 0.5.
    const Case cases[] = {
        { 0.1f, 0.55f, 0.45f }, { 0.0f, 0.5f, 0.5f }, { -3.0f, 0.5f, 0.5f }, { 0.5f, 0.75f, 0.25f }
    };
    // 0.4 s at 48 kHz is 19200 samples.
    const int ramp = (int) (0.4 * rate);

    for (const auto& c : cases)
    {
        WidthStage width;
        width.prepare (rate);
        width.setTarget (c.target);

        juce::AudioBuffer<float> buffer (2, ramp + 100);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, 1.0f);
            buffer.setSample (1, i, 0.0f);
        }
        processInViews (width, buffer);

        // Half-way through the 0.4 s ramp the side is half-way down.
        const float halfWay = (1.0f + juce::jlimit (0.0f, 1.0f, c.target)) * 0.5f;
        EXPECT_NEAR (buffer.getSample (0, ramp / 2 - 1), 0.5f + 0.5f * halfWay, 5.0e-4f) << c.target;
        for (int i = ramp; i < buffer.getNumSamples(); ++i)
        {
            ASSERT_NEAR (buffer.getSample (0, i), c.left, 1.0e-6f) << c.target;
            ASSERT_NEAR (buffer.getSample (1, i), c.right, 1.0e-6f) << c.target;
        }

        // A mono view has no side: untouched, even mid-ramp.
        width.setTarget (1.0f);
        auto mono = noise (1, 1000, 3);
        const auto monoInput = copyOf (mono);
        processInViews (width, mono);
        EXPECT_TRUE (bitIdentical (mono, monoInput));
    }

    // At full width nothing is touched, not even by rounding.
    WidthStage full;
    full.prepare (rate);
    full.setTarget (1.0f);
    auto stereo = noise (2, 2000, 4);
    const auto stereoInput = copyOf (stereo);
    processInViews (full, stereo);
    EXPECT_TRUE (bitIdentical (stereo, stereoInput));
}

//==============================================================================
// Gain in dB of the tone EQ for a sine, once its ramps have run.
double gainDb (ToneEq& tone, double sampleRate, double frequency)
{
    const int length = (int) (0.5 * sampleRate);
    auto buffer = sine (2, length, frequency, sampleRate, 0.25f);
    processInViews (tone, buffer);
    // Only the second half is measured, so the stage's ramps and the filter start-up are over;
    // both channels must settle to the same level.
    const double settled = rms (buffer, 0, length / 2);
    EXPECT_NEAR (rms (buffer, 1, length / 2), settled, 1.0e-6);
    // The reference is the RMS of a 0.25 sine, 0.25/√2, so an unchanged signal reads 0 dB.
    return 20.0 * std::log10 (settled / (0.25 / std::sqrt (2.0)));
}

TEST (ToneEq, NightShelvesReachTheirGainsOverHalfASecond)
{
    ToneEq tone;
    tone.prepare (rate);
    tone.setTargets (5.0f, -10.0f, 20000.0f);

    // The shelves ramp linearly in dB over 0.5 s, so after 0.25 s they sit at half their targets:
    // 2.5 dB and -5 dB.
    runSilence (tone, (int) (0.25 * rate));
    EXPECT_NEAR (tone.lowShelfDb.getCurrentValue(), 2.5f, 1.0e-3f);
    EXPECT_NEAR (tone.highShelfDb.getCurrentValue(), -5.0f, 1.0e-3f);
    runSilence (tone, (int) (0.25 * rate));
    EXPECT_EQ (tone.lowShelfDb.getCurrentValue(), 5.0f);
    EXPECT_EQ (tone.highShelfDb.getCurrentValue(), -10.0f);

    // Well below 250 Hz the low shelf's full +5 dB (A = 1.3335), well above 4 kHz the high shelf's -10 dB
    // (A = 0.5623); between them little of either.
    EXPECT_NEAR (gainDb (tone, rate, 20.0), 5.0, 0.2);
    EXPECT_NEAR (gainDb (tone, rate, 18000.0), -10.0, 0.3);
    EXPECT_NEAR (gainDb (tone, rate, 1000.0), 0.0, 1.5);
    EXPECT_NEAR (std::pow (10.0, 5.0 / 40.0), 1.3335, 1.0e-4);
    EXPECT_NEAR (std::pow (10.0, -10.0 / 40.0), 0.5623, 1.0e-4);
}

TEST (ToneEq, FogLowpassGlidesExponentiallyToItsCorner)
{
    ToneEq tone;
    tone.prepare (rate);
    tone.setTargets (0.0f, 0.0f, 2500.0f);

    runSilence (tone, (int) (0.2 * rate));
    // The corner ramps multiplicatively over 0.4 s from 20 kHz, so at 0.2 s it sits at the
    // geometric mean, about 7071 Hz.
    EXPECT_NEAR (tone.lowpassHz.getCurrentValue(), std::sqrt (20000.0 * 2500.0), 5.0); // half-way in pitch
    runSilence (tone, (int) (0.2 * rate));
    EXPECT_NEAR (tone.lowpassHz.getCurrentValue(), 2500.0f, 0.01f);

    // The gain is -3.01 dB at the corner, flat an octave and more below, and more than 20 dB down
    // two octaves above.
    EXPECT_NEAR (gainDb (tone, rate, 2500.0), -3.01, 0.1);
    EXPECT_NEAR (gainDb (tone, rate, 200.0), 0.0, 0.1);
    EXPECT_LT (gainDb (tone, rate, 10000.0), -20.0);
}

TEST (ToneEq, LowpassCornerIsCappedAtFortyFivePercentOfTheSampleRate)
{
    const double lowRate = 22050.0;
    ToneEq tone;
    tone.prepare (lowRate);
    tone.setTargets (0.0f, 0.0f, 15000.0f);
    runSilence (tone, (int) (0.5 * lowRate));

    // 15 kHz is above the cap, so the corner sits at 0.45 × 22050 = 9922.5 Hz, and that is where
    // the -3 dB point is measured.
    EXPECT_NEAR (gainDb (tone, lowRate, 0.45 * lowRate), -3.01, 0.1);
    EXPECT_NEAR (gainDb (tone, lowRate, 1000.0), 0.0, 0.1);

    // The coefficients made at the cap itself must stay finite, with a positive b0.
    const auto capped = ToneEq::lowpass (lowRate, 0.45f * (float) lowRate);
    EXPECT_GT (capped.b0, 0.0f);
    EXPECT_TRUE (std::isfinite (capped.a1) && std::isfinite (capped.a2));
}

// A shelf within 0.05 dB of flat, or a lowpass at 19 kHz or above, is switched out chunk by chunk; only when
// every target is strictly inside those limits and nothing ramps is the whole stage idle.
TEST (ToneEq, SettingsThatDoNothingSwitchTheFiltersOutAndClearThem)
{
    struct Case
    {
        float low, high, corner;
        bool idle, untouched;
    };
    // The edges are exact: shelves of ±0.05 dB count as off yet stop the stage from being idle,
    // and the same holds for a 19000 Hz corner. 18999 Hz filters, and an out-of-range corner of
    // 50000 Hz still counts as idle.
    const Case cases[] = {
        { 0.0f, 0.0f, 20000.0f, true, true },      { 0.05f, -0.05f, 19000.01f, false, true },
        { 0.0501f, 0.0f, 20000.0f, false, false }, { 0.0f, -0.0501f, 20000.0f, false, false },
        { 0.0f, 0.0f, 19000.0f, false, true },     { 0.0f, 0.0f, 18999.0f, false, false },
        { 0.04f, -0.04f, 50000.0f, true, true },
    };
    for (const auto& c : cases)
    {
        ToneEq tone;
        tone.prepare (rate);
        // A busy setting runs first, so every filter state is non-zero before the new targets must
        // switch the filters out.
        tone.setTargets (4.0f, -6.0f, 3000.0f);
        auto busy = noise (2, 30000, 1);
        processInViews (tone, busy);

        tone.setTargets (c.low, c.high, c.corner);
        // The longest ramp is 0.5 s; one extra sub-block lets it end before isIdle is asked.
        runSilence (tone, (int) (0.5 * rate) + kSubBlock);
        EXPECT_EQ (tone.isIdle(), c.idle) << c.low << " " << c.high << " " << c.corner;

        auto buffer = noise (2, 2000, 2);
        const auto input = copyOf (buffer);
        processInViews (tone, buffer);
        EXPECT_EQ (bitIdentical (buffer, input), c.untouched) << c.low << " " << c.high << " " << c.corner;
        // Any untouched case must also leave all twelve filter state values at zero, so a filter
        // switched back on starts from rest.
        if (c.untouched)
            for (int ch = 0; ch < 2; ++ch)
                for (int z = 0; z < 2; ++z)
                    EXPECT_EQ (std::abs (tone.lowShelfState[ch][z]) + std::abs (tone.highShelfState[ch][z]) +
                                   std::abs (tone.lowpassState[ch][z]),
                               0.0f);
    }
}

// The tone EQ as written out plainly: coefficients made afresh every chunk, every sample through the three
// filters in turn. The stage reuses coefficients whose setting has not moved and runs each filter over the
// chunk in turn; its output must be the same to the bit.
class PlainToneEq
{
public:
    void prepare (double rate)
    {
        // The shelves ramp linearly over 0.5 s from 0 dB, and the corner ramps multiplicatively
        // over 0.4 s from 20 kHz, matching the times the tests above measure on the stage.
        sampleRate = rate;
        low.reset (rate, 0.5);
        low.setCurrentAndTargetValue (0.0f);
        high.reset (rate, 0.5);
        high.setCurrentAndTargetValue (0.0f);
        corner.reset (rate, 0.4);
        corner.setCurrentAndTargetValue (20000.0f);
    }

    void setTargets (float l, float h, float f)
    {
        low.setTargetValue (l);
        high.setTargetValue (h);
        // The corner target is clamped to 200..20000 Hz, so 150 Hz in the script becomes 200 Hz.
        corner.setTargetValue (juce::jlimit (200.0f, 20000.0f, f));
    }

    void process (const juce::dsp::AudioBlock<float>& view)
    {
        // Idle only when nothing ramps and every target is strictly inside the off limits; the
        // state is zeroed and the block is left untouched.
        if (!low.isSmoothing() && !high.isSmoothing() && !corner.isSmoothing() &&
            std::abs (low.getTargetValue()) < 0.05f && std::abs (high.getTargetValue()) < 0.05f &&
            corner.getTargetValue() > 19000.0f)
        {
            std::fill (&state[0][0][0], &state[0][0][0] + 12, 0.0f);
            return;
        }
        const int n = (int) view.getNumSamples();
        for (int start = 0; start < n; start += kCoefficientChunk)
        {
            const int length = std::min (kCoefficientChunk, n - start);
            // skip advances each ramp by the whole chunk and returns its value at the end, so each
            // chunk's coefficients come from its last sample.
            const float gL = low.skip (length), gH = high.skip (length), fLp = corner.skip (length);
            const bool on[3] = { std::abs (gL) > 0.05f, std::abs (gH) > 0.05f, fLp < 19000.0f };
            const ToneEq::Coefficients k[3] = {
                ToneEq::lowShelf (sampleRate, gL), ToneEq::highShelf (sampleRate, gH),
                ToneEq::lowpass (sampleRate, std::min (fLp, (float) sampleRate * 0.45f))
            };
            // Only the first two channels are filtered, since the state holds two per filter.
            for (int c = 0; c < std::min ((int) view.getNumChannels(), 2); ++c)
            {
                // A filter that is off in this chunk has its state zeroed, so when it turns on it
                // starts from rest.
                for (int f = 0; f < 3; ++f)
                    if (!on[f])
                        state[f][c][0] = state[f][c][1] = 0.0f;
                float* x = view.getChannelPointer ((size_t) c) + start;
                // Each sample passes through the low shelf, then the high shelf, then the lowpass,
                // each in transposed direct form II, with a0 taken as 1.
                for (int i = 0; i < length; ++i)
                    for (int f = 0; f < 3; ++f)
                        if (on[f])
                        {
                            float* z = state[f][c];
                            const float y = k[f].b0 * x[i] + z[0];
                            z[0] = k[f].b1 * x[i] - k[f].a1 * y + z[1];
                            z[1] = k[f].b2 * x[i] - k[f].a2 * y;
                            x[i] = y;
                        }
            }
        }
    }

private:
    juce::SmoothedValue<float> low, high;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> corner;
    // Indexed as filter, then channel, then the two delay values.
    float state[3][2][2] {};
    double sampleRate = 44100.0;
};

TEST (ToneEq, GivesExactlyThePlainAlgorithmsSamplesThroughRampsAndSwitching)
{
    // Each row of targets is held across seven block sizes, including 1, odd sizes and 8000, so
    // ramps and on/off switches fall at many positions inside chunks.
    const float script[][3] = { { 5.0f, -10.0f, 20000.0f }, { 5.0f, -6.0f, 2500.0f },
                                { 0.0f, 0.0f, 2500.0f },    { 0.0f, 0.0f, 20000.0f },
                                { 0.03f, 2.0f, 18000.0f },  { -3.0f, 0.0f, 150.0f } };
    for (const int numChannels : { 2, 1 })
    {
        ToneEq tone;
        tone.prepare (rate);
        PlainToneEq plain;
        plain.prepare (rate);

        int seed = 0;
        for (const auto& s : script)
            for (const int blockSize : { 4096, 64, 1300, 333, 1, 512, 8000 })
            {
                tone.setTargets (s[0], s[1], s[2]);
                plain.setTargets (s[0], s[1], s[2]);
                // The seed grows with each block, so every block gets fresh noise, and both copies
                // are given the same input.
                auto buffer = noise (numChannels, blockSize, ++seed);
                auto expected = copyOf (buffer);
                processInViews (tone, buffer);
                processInViews (plain, expected);
                ASSERT_TRUE (bitIdentical (buffer, expected))
                    << numChannels << " channels, block " << blockSize;
            }
    }
}
} // namespace
