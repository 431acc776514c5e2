#pragma once

#include "engine/SubBlock.h"

#include <JuceHeader.h>

#include <array>

// Beats per gust cycle that the tempo lock may choose, searched in this order.
inline constexpr std::array<double, 5> gustBeatDivisions { 4.0, 2.0, 1.0, 0.5, 0.25 };

// The wind: one volume dip per cycle, a sharp fall and a slower recovery, with a rate and depth that vary
// from cycle to cycle with the gustiness of the wind. Locks to the host's tempo when the host reports one.
// Audio thread only, except prepare.
class GustTremolo
{
public:
    GustTremolo() = default;

    void prepare (double newSampleRate) noexcept;

    // Once per host block; each value is kept within its range here.
    void setParameters (float newDepth, float newRateHz, float newRandomness, float newShape) noexcept;

    // One sub-block of at most kSubBlock samples, on every channel of the view. hostBpm and ppqPosition must
    // be set for the sub-block first.
    void process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;

    // Draws the random factors of a new cycle; a tempo-locked cycle keeps its rate. Returns cycleRate.
    float startCycle (bool tempoLocked, float cycleRate) noexcept;

    // The beats per cycle nearest to rateHz at hostBpm, keeping the current choice unless another is clearly
    // nearer, so that a rate hovering between two divisions does not flip back and forth.
    double chooseDivision() const noexcept;

    // Settled at no depth: the stage then leaves the audio alone.
    bool isIdle() const noexcept;

    juce::SmoothedValue<float> depth;
    juce::Random random;
    std::array<float, kSubBlock> gains {};
    double sampleRate = 44100.0;
    float rateHz = 2.0f;
    float randomness = 0.0f;
    float shape = 0.8f;
    float phase = 0.0f;
    float gain = 1.0f;
    float edgeCoeff = 0.1f;
    float rateFactor = 1.0f;
    float depthFactor = 1.0f;
    double hostBpm = 0.0;
    double ppqPosition = -1.0;
    double division = 0.0;

private:
    void computeGains (int numSamples, bool tempoLocked, float cycleRate) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GustTremolo)
};
