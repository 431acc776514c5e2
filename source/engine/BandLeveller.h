#pragma once

#include "engine/CrossoverFilter.h"
#include "engine/SubBlock.h"

#include <JuceHeader.h>

#include <array>

// Splits the signal into three bands at 140 Hz and 2800 Hz and pulls each toward a target level, the more
// strongly the more weather there is. Acts on channels 0 and 1 only, with one level follower per band shared
// by both so that the stereo image does not shift. Audio thread only, except prepare.
class BandLeveller
{
public:
    static constexpr int numBands = 3;
    enum Band
    {
        low = 0,
        mid,
        high
    };

    BandLeveller() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Once per host block; the amount is kept within 0..1.
    void setAmount (float newAmount) noexcept;

    // One sub-block of at most kSubBlock samples.
    void process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;

    // Settled at no levelling: the stage then leaves the audio and its own state alone.
    bool isIdle() const noexcept;

    // The gain that pulls a band followed at levelDb toward targetDb with strength a (the smoothed amount
    // times 0.75). Bands near silence get no boost, so that noise is not lifted.
    static float bandGain (float levelDb, float targetDb, float a) noexcept;

    CrossoverFilter lowSplit;
    CrossoverFilter highSplit;
    CrossoverFilter lowAllpass;
    juce::SmoothedValue<float> amount;
    std::array<float, numBands> envelopes {};
    std::array<float, numBands> targetsDb { -14.0f, -16.0f, -22.0f };
    double sampleRate = 44100.0;
    float attackCoeff = 0.99f;
    float releaseCoeff = 0.999f;

private:
    static constexpr int maxChannels = 2;
    using PerSample = std::array<float, kSubBlock>;

    void splitAndFollow (const juce::dsp::AudioBlock<float>& view, int chans, int numSamples) noexcept;
    void splitStereo (const juce::dsp::AudioBlock<float>& view, int numSamples) noexcept;
    void computeGains (int numSamples) noexcept;

    // The filters have state for this many channels only.
    int preparedChannels = 0;

    // Per-sample values of the current sub-block: the three bands of each channel, the followed levels and
    // the gains of each band, and the strength of the pull.
    std::array<std::array<PerSample, numBands>, maxChannels> bands {};
    std::array<PerSample, numBands> followed {};
    std::array<PerSample, numBands> gains {};
    PerSample strengths {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandLeveller)
};
