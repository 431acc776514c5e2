#include "engine/GustTremolo.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::int64 seed = 777;
constexpr double depthRampSeconds = 0.15;
constexpr double fallSeconds = 0.002;

constexpr float slowestRateHz = 0.1f;
constexpr float shortestRecovery = 0.2f;

// How far a cycle's rate and depth may stray at full randomness.
constexpr float rateSpread = 0.6f;
constexpr float depthSpread = 0.7f;

// A new division must be nearer than the current one by this much (natural log of the rate ratio).
constexpr double divisionHysteresis = 0.15;

// Slack for rounding when telling a wrapped host cycle from the phase the stage already has.
constexpr double wrapTolerance = 0.001;

bool isTableDivision (double division) noexcept
{
    return std::find (gustBeatDivisions.begin(), gustBeatDivisions.end(), division) !=
           gustBeatDivisions.end();
}
} // namespace

void GustTremolo::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    depth.reset (sampleRate, depthRampSeconds);
    depth.setCurrentAndTargetValue (0.0f);
    phase = 0.0f;
    random.setSeed (seed);
    gain = 1.0f;
    edgeCoeff = (float) (1.0 - std::exp (-1.0 / (fallSeconds * sampleRate)));
    rateFactor = 1.0f;
    depthFactor = 1.0f;
}

void GustTremolo::setParameters (float newDepth, float newRateHz, float newRandomness,
                                 float newShape) noexcept
{
    depth.setTargetValue (juce::jlimit (0.0f, 1.0f, newDepth));
    rateHz = std::max (newRateHz, slowestRateHz);
    randomness = juce::jlimit (0.0f, 1.0f, newRandomness);
    shape = juce::jlimit (shortestRecovery, 1.0f, newShape);
}

bool GustTremolo::isIdle() const noexcept
{
    return !depth.isSmoothing() && depth.getTargetValue() < 0.001f;
}

float GustTremolo::startCycle (bool tempoLocked, float cycleRate) noexcept
{
    if (tempoLocked)
    {
        rateFactor = 1.0f;
    }
    else
    {
        const float u = random.nextFloat();
        rateFactor = juce::jlimit (0.4f, 1.8f, 1.0f + (2.0f * u - 1.0f) * rateSpread * randomness);
    }

    const float u = random.nextFloat();
    depthFactor = 1.0f - u * depthSpread * randomness;
    return cycleRate;
}

double GustTremolo::chooseDivision() const noexcept
{
    const double beatsPerSecond = hostBpm / 60.0;

    // How far, in pitch-like log terms, each division's cycle rate lies from the rate the wind asks for.
    std::array<double, gustBeatDivisions.size()> distances {};
    for (size_t q = 0; q < gustBeatDivisions.size(); ++q)
        distances[q] = std::abs (std::log (rateHz / (beatsPerSecond / gustBeatDivisions[q])));

    size_t best = 0;
    for (size_t q = 0; q < gustBeatDivisions.size(); ++q)
        if (distances[q] < distances[best])
            best = q;

    if (division > 0.0 && isTableDivision (division))
    {
        const auto stored =
            (size_t) std::distance (gustBeatDivisions.begin(),
                                    std::find (gustBeatDivisions.begin(), gustBeatDivisions.end(), division));
        if (distances[best] > distances[stored] - divisionHysteresis)
            best = stored;
    }

    return gustBeatDivisions[best];
}

void GustTremolo::process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept
{
    if (isIdle())
    {
        gain = 1.0f;
        phase = 0.0f;
        return;
    }

    const bool tempoLocked = hostBpm > 0.0;
    float cycleRate = 0.0f;

    if (tempoLocked)
    {
        division = chooseDivision();
        cycleRate = (float) (hostBpm / 60.0 / division);

        if (ppqPosition >= 0.0)
        {
            const double cycles = ppqPosition / division;
            const double p = cycles - std::floor (cycles);

            // A position behind the phase means the host's cycle wrapped (or the host jumped back).
            if ((double) phase > p + wrapTolerance)
                startCycle (true, cycleRate);
            phase = (float) p;
        }
    }

    const int numSamples = (int) view.getNumSamples();
    computeGains (numSamples, tempoLocked, cycleRate);

    const int chans = std::min (numChannels, (int) view.getNumChannels());
    for (int c = 0; c < chans; ++c)
        juce::FloatVectorOperations::multiply (view.getChannelPointer ((size_t) c), gains.data(), numSamples);
}

void GustTremolo::computeGains (int numSamples, bool tempoLocked, float cycleRate) noexcept
{
    jassert (numSamples <= kSubBlock);

    for (int i = 0; i < numSamples; ++i)
    {
        const float d = depth.getNextValue();

        const float rate = tempoLocked ? cycleRate : rateFactor * rateHz;
        phase += rate / (float) sampleRate;
        if (phase >= 1.0f)
        {
            phase -= std::floor (phase);
            startCycle (tempoLocked, cycleRate);
        }

        const float x = std::min (phase / shape, 1.0f);
        const float remaining = 1.0f - x;
        const float target = 1.0f - d * depthFactor * (remaining * remaining);

        // Falls take about 2 ms so that a dip does not click; rises are immediate.
        if (target < gain)
            gain += (target - gain) * edgeCoeff;
        else
            gain = target;

        gains[(size_t) i] = gain;
    }
}
