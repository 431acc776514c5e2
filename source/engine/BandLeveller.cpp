#include "engine/BandLeveller.h"

#include "engine/EffectParams.h"
#include "engine/SubBlock.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float lowSplitHz = 140.0f;
constexpr float highSplitHz = 2800.0f;
constexpr double attackSeconds = 0.003;
constexpr double releaseSeconds = 0.08;
constexpr double amountRampSeconds = 0.15;

// Levels are read no lower than -120 dB.
constexpr float envelopeFloor = 0.000001f;

// Boosts fade in between these levels, so that near-silence is never pulled up.
constexpr float boostFadeStartDb = -75.0f;
constexpr float boostFadeWidthDb = 25.0f;

constexpr float deepestCutDb = -18.0f;
constexpr float highestBoostDb = 24.0f;

// The amount's full strength closes this share of the gap to the target.
constexpr float strengthPerAmount = 0.75f;

void prepareFilter (CrossoverFilter& filter, const juce::dsp::ProcessSpec& spec,
                    juce::dsp::LinkwitzRileyFilterType type, float cutoffHz)
{
    filter.prepare (spec.sampleRate);
    filter.setType (type);
    filter.setCutoffFrequency (cutoffHz);
    filter.reset();
}
} // namespace

void BandLeveller::prepare (const juce::dsp::ProcessSpec& spec)
{
    prepareFilter (lowSplit, spec, juce::dsp::LinkwitzRileyFilterType::lowpass, lowSplitHz);
    prepareFilter (highSplit, spec, juce::dsp::LinkwitzRileyFilterType::lowpass, highSplitHz);
    prepareFilter (lowAllpass, spec, juce::dsp::LinkwitzRileyFilterType::allpass, highSplitHz);
    preparedChannels = std::min ((int) spec.numChannels, CrossoverFilter::maxChannels);

    sampleRate = spec.sampleRate;
    attackCoeff = (float) std::exp (-1.0 / (attackSeconds * sampleRate));
    releaseCoeff = (float) std::exp (-1.0 / (releaseSeconds * sampleRate));
    envelopes = {};
    amount.reset (sampleRate, amountRampSeconds);
    amount.setCurrentAndTargetValue (0.0f);
}

void BandLeveller::setAmount (float newAmount) noexcept
{
    amount.setTargetValue (juce::jlimit (0.0f, 1.0f, newAmount));
}

bool BandLeveller::isIdle() const noexcept
{
    return !amount.isSmoothing() && amount.getTargetValue() < 0.001f;
}

float BandLeveller::bandGain (float levelDb, float targetDb, float a) noexcept
{
    float diff = (targetDb - levelDb) * a;
    if (diff > 0.0f)
        diff *= smoothstep ((levelDb - boostFadeStartDb) / boostFadeWidthDb);

    return std::pow (10.0f, juce::jlimit (deepestCutDb, highestBoostDb, diff) * 0.05f);
}

void BandLeveller::process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    if (isIdle())
        return;

    const int chans = std::min ({ numChannels, maxChannels, (int) view.getNumChannels(), preparedChannels });
    const int numSamples = (int) view.getNumSamples();
    jassert (numSamples <= kSubBlock);
    if (chans == 0 || numSamples == 0)
        return;

    splitAndFollow (view, chans, numSamples);
    computeGains (numSamples);

    for (int c = 0; c < chans; ++c)
    {
        float* out = view.getChannelPointer ((size_t) c);
        const auto& b = bands[(size_t) c];
        for (int i = 0; i < numSamples; ++i)
            out[i] = b[low][(size_t) i] * gains[low][(size_t) i] +
                     b[mid][(size_t) i] * gains[mid][(size_t) i] +
                     b[high][(size_t) i] * gains[high][(size_t) i];
    }
}

// The crossovers split the whole sub-block first (each filter's state depends on its own past only), then
// the followers run sample by sample on the bands of both channels (linked detection); the gains, which
// nothing later in the sub-block depends on, are computed afterwards in one pass per band.
void BandLeveller::splitAndFollow (const juce::dsp::AudioBlock<float>& view, int chans,
                                   int numSamples) noexcept
{
    if (chans == 2)
    {
        splitStereo (view, numSamples);
    }
    else
    {
        const float* in = view.getChannelPointer (0);
        auto& b = bands[0];
        for (int i = 0; i < numSamples; ++i)
        {
            float low1 = 0.0f, high1 = 0.0f;
            lowSplit.processSample (0, in[i], low1, high1);
            highSplit.processSample (0, high1, b[mid][(size_t) i], b[high][(size_t) i]);
            // The all-pass gives the low band the phase shift the upper split gave the other two.
            b[low][(size_t) i] = lowAllpass.processSample (0, low1);
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        strengths[(size_t) i] = amount.getNextValue() * strengthPerAmount;

        for (int band = 0; band < numBands; ++band)
        {
            float peak = 0.0f;
            for (int c = 0; c < chans; ++c)
                peak = std::max (peak, std::abs (bands[(size_t) c][(size_t) band][(size_t) i]));

            float& envelope = envelopes[(size_t) band];
            envelope = peak + (envelope - peak) * (peak > envelope ? attackCoeff : releaseCoeff);
            followed[(size_t) band][(size_t) i] = envelope;
        }
    }
}

// The two channels in the two lanes of one vector: half the instructions of running them one after the
// other, each lane with exactly the arithmetic of the single-channel filters.
void BandLeveller::splitStereo (const juce::dsp::AudioBlock<float>& view, int numSamples) noexcept
{
    using Pair = CrossoverFilter::Pair;
    const float* in0 = view.getChannelPointer (0);
    const float* in1 = view.getChannelPointer (1);
    auto& b0 = bands[0];
    auto& b1 = bands[1];

    auto lowState = lowSplit.takePairState();
    auto highState = highSplit.takePairState();
    auto allpassState = lowAllpass.takePairState();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto n = (size_t) i;
        Pair low1, high1, midBand, highBand;
        lowSplit.processPair (lowState, Pair { in0[i], in1[i], 0.0f, 0.0f }, low1, high1);
        highSplit.processPair (highState, high1, midBand, highBand);
        const Pair lowBand = lowAllpass.processPairAllpass (allpassState, low1);

        b0[low][n] = lowBand[0];
        b1[low][n] = lowBand[1];
        b0[mid][n] = midBand[0];
        b1[mid][n] = midBand[1];
        b0[high][n] = highBand[0];
        b1[high][n] = highBand[1];
    }
    lowSplit.putPairState (lowState);
    highSplit.putPairState (highState);
    lowAllpass.putPairState (allpassState);
}

void BandLeveller::computeGains (int numSamples) noexcept
{
    for (int band = 0; band < numBands; ++band)
        for (int i = 0; i < numSamples; ++i)
        {
            const float levelDb =
                20.0f * std::log10 (std::max (followed[(size_t) band][(size_t) i], envelopeFloor));
            gains[(size_t) band][(size_t) i] =
                bandGain (levelDb, targetsDb[(size_t) band], strengths[(size_t) i]);
        }
}
