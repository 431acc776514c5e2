/*
 * Degrades up to two channels per sub-block in two passes: computeModulation fills per-sample
 * arrays of wobble gain, hold flags, quantise levels and cutoffs from the ramps and LFOs, then
 * holdQuantiseAndFilter holds and rounds each channel's samples, scales them by the gain and
 * lowpasses them. prepare must run first; it sets every ramp to its neutral value, so a freshly
 * prepared stage is idle.
 */
#include "engine/LoFiStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr juce::int64 lfoSeed = 4242;
constexpr double levelRampSeconds = 0.1;
constexpr double cutoffRampSeconds = 0.15;

constexpr float neutralAmount = 0.0f;
constexpr float neutralDownsample = 1.0f;
constexpr float neutralBits = 16.0f;
constexpr float neutralCutoffHz = 20000.0f;
constexpr float lowestCutoffHz = 200.0f;

// The wobble's random part runs at this share of the sine's rate.
constexpr float randomRateShare = 0.7f;

// Above this share of the sample rate the lowpass would sit on top of Nyquist.
constexpr float highestCutoffShareOfRate = 0.45f;
} // namespace

void LoFiStage::prepare (double newSampleRate, const juce::dsp::ProcessSpec& spec)
{
    randomLfo.prepare (newSampleRate, lfoSeed);

    amount.reset (newSampleRate, levelRampSeconds);
    downsample.reset (newSampleRate, levelRampSeconds);
    bits.reset (newSampleRate, levelRampSeconds);
    cutoff.reset (newSampleRate, cutoffRampSeconds);
    amount.setCurrentAndTargetValue (neutralAmount);
    downsample.setCurrentAndTargetValue (neutralDownsample);
    bits.setCurrentAndTargetValue (neutralBits);
    cutoff.setCurrentAndTargetValue (neutralCutoffHz);

    filter.prepare (spec.sampleRate);
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.reset();

    held = {};
    wobblePhase = 0.0f;
    holdPhase = 0.0f;
    sampleRate = newSampleRate;
    // The filter keeps state for this many channels only, and holdQuantiseAndFilter never asks it
    // for more.
    preparedChannels = std::min ((int) spec.numChannels, StateVariableFilter::maxChannels);
}

void LoFiStage::setParameters (float newAmount, float newWobbleRate, float newBits, float newDownsample,
                               float newCutoffHz) noexcept
{
    amount.setTargetValue (newAmount);
    wobbleRate = newWobbleRate;
    bits.setTargetValue (newBits);
    downsample.setTargetValue (newDownsample);
    cutoff.setTargetValue (juce::jlimit (lowestCutoffHz, neutralCutoffHz, newCutoffHz));
}

bool LoFiStage::isIdle() const noexcept
{
    const bool ramping =
        amount.isSmoothing() || downsample.isSmoothing() || bits.isSmoothing() || cutoff.isSmoothing();
    // Every ramp must have settled and each target must lie within a small tolerance of its
    // neutral value, so a stage ramping back to neutral keeps running until it arrives.
    return !ramping && amount.getTargetValue() < 0.001f && downsample.getTargetValue() < 1.001f &&
           bits.getTargetValue() > 15.9f && cutoff.getTargetValue() > 19000.0f;
}

void LoFiStage::process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    if (isIdle())
        return;

    computeModulation ((int) view.getNumSamples());
    holdQuantiseAndFilter (view, numChannels);
}

void LoFiStage::computeModulation (int numSamples) noexcept
{
    jassert (numSamples <= kSubBlock);

    // A 4 Hz wobble gives the random part 2.8 Hz.
    randomLfo.rateHz = juce::jlimit (0.01f, 200.0f, randomRateShare * wobbleRate);
    const float maxCut = (float) sampleRate * highestCutoffShareOfRate;
    // The same quotient on every sample of the sub-block: divided once.
    const float phaseStep = wobbleRate / (float) sampleRate;

    // The bit depth rarely moves, and a power is dear: it is recomputed only when the depth changed.
    float lastBits = std::numeric_limits<float>::quiet_NaN();
    float level = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = amount.getNextValue();
        const float ds = downsample.getNextValue();
        const float b = bits.getNextValue();

        wobblePhase += phaseStep;
        if (wobblePhase >= 1.0f)
            wobblePhase -= 1.0f;
        const float s = std::sin (juce::MathConstants<float>::twoPi * wobblePhase);
        const float r = randomLfo.nextValue();
        // At full amount a blend of +1 gives gain 1 and a blend of -1 gives gain 0; at amount 0.5
        // with both parts at zero the gain is 1 - 0.5 × 0.5 = 0.75.
        gains[(size_t) i] = 1.0f - (0.5f - (0.7f * s + 0.3f * r) * 0.5f) * a;

        // The step is the reciprocal of the downsample factor: 2 adds 0.5 per sample, so every
        // second sample is taken; a factor below 1 counts as 1, so every sample is taken.
        holdPhase += 1.0f / std::max (ds, 1.0f);
        takeSample[(size_t) i] = holdPhase >= 1.0f;
        while (holdPhase >= 1.0f)
            holdPhase -= 1.0f;

        // lastBits starts as NaN, which equals nothing, so the first sample always computes a
        // level.
        if (!(b == lastBits))
        {
            // Bits 8 give 2^7 = 128 steps per unit, so 0.3 rounds to 38/128 ≈ 0.297; any depth of
            // 2 bits or fewer gives level 2.
            level = std::pow (2.0f, std::max (b - 1.0f, 1.0f));
            lastBits = b;
        }
        levels[(size_t) i] = level;

        // At 44100 Hz the cap is 19845 Hz, just below the 20000 Hz neutral cutoff.
        cutoffs[(size_t) i] = std::min (cutoff.getNextValue(), maxCut);
    }
}

void LoFiStage::holdQuantiseAndFilter (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    const int numSamples = (int) view.getNumSamples();
    // At most two channels, and never more than the view, the caller's count or the filter's
    // prepared channels allow.
    const int chans = std::min ({ numChannels, 2, (int) view.getNumChannels(), preparedChannels });

    float* channels[2] = { nullptr, nullptr };
    for (int c = 0; c < chans; ++c)
        channels[c] = view.getChannelPointer ((size_t) c);

    // The channels are independent, so they are run side by side: the filter's coefficients (a tangent) are
    // then computed once per sample for both, and only when the cutoff actually moved.
    if (chans == 2)
    {
        // Both channels in the two lanes of one vector, each lane with exactly the single-channel arithmetic.
        using Pair = StateVariableFilter::Pair;
        auto state = filter.takePairState();
        float held0 = held[0], held1 = held[1];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto n = (size_t) i;
            if (cutoffs[n] != filter.getCutoffFrequency())
                filter.setCutoffFrequency (cutoffs[n]);

            if (takeSample[n])
            {
                held0 = std::round (channels[0][i] * levels[n]) / levels[n];
                held1 = std::round (channels[1][i] * levels[n]) / levels[n];
            }

            // The two spare lanes of the vector carry zeros.
            const Pair y =
                filter.processPair (state, Pair { gains[n] * held0, gains[n] * held1, 0.0f, 0.0f });
            channels[0][i] = y[0];
            channels[1][i] = y[1];
        }
        // The state goes back into the filter, so the next sub-block resumes from where this one
        // stopped.
        filter.putPairState (state);
        // Held samples are kept, so a hold that spans the sub-block boundary continues into the
        // next one.
        held = { held0, held1 };
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (cutoffs[(size_t) i] != filter.getCutoffFrequency())
            filter.setCutoffFrequency (cutoffs[(size_t) i]);

        for (int c = 0; c < chans; ++c)
        {
            float& h = held[(size_t) c];
            if (takeSample[(size_t) i])
                h = std::round (channels[c][i] * levels[(size_t) i]) / levels[(size_t) i];

            // The gain scales the held value, not the live input, so between takes only the wobble
            // changes the output.
            channels[c][i] = filter.processSample (c, gains[(size_t) i] * h);
        }
    }
}
