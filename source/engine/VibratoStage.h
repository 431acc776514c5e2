#pragma once

#include "engine/RandomLfo.h"
#include "engine/SubBlock.h"
#include "engine/VibratoDelayLine.h"

#include <JuceHeader.h>

#include <array>

// A modulated delay: the delay time follows a blend of a sine and a smooth random curve, so that pitch
// wavers. The processor runs two, one for low pressure and one for heat shimmer. Audio thread only, except
// prepare.
class VibratoStage
{
public:
    VibratoStage() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Once per host block: the depth in ms, the sine's rate in Hz and the random share of the modulation.
    void setParameters (float newDepthMs, float newRateHz, float newRandomness) noexcept;

    // One sub-block of at most kSubBlock samples, on every channel of the view.
    void process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;

    // Settled at no depth: the audio then passes unchanged.
    bool isIdle() const noexcept;

    VibratoDelayLine delayLine;
    juce::SmoothedValue<float> depthMs;
    juce::SmoothedValue<float> randomness;
    RandomLfo randomLfo;
    std::array<float, kSubBlock> delays {};
    double sampleRate = 44100.0;
    float rateHz = 0.8f;
    float sinePhase = 0.0f;

private:
    void computeDelays (int numSamples) noexcept;
    void keepDelayLineFed (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;
    void applyDelays (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;
    int channelsToProcess (const juce::dsp::AudioBlock<float>& view, int numChannels) const noexcept;

    // The delay line has storage for this many channels only.
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoStage)
};
