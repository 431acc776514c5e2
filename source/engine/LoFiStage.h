#pragma once

#include "engine/RandomLfo.h"
#include "engine/StateVariableFilter.h"
#include "engine/SubBlock.h"

#include <JuceHeader.h>

#include <array>

// The cold: sample-and-hold downsampling, bit reduction, a slow amplitude wobble and a lowpass. Acts on
// channels 0 and 1 only. Audio thread only, except prepare.
class LoFiStage
{
public:
    LoFiStage() = default;

    void prepare (double newSampleRate, const juce::dsp::ProcessSpec& spec);

    // Once per host block. The cutoff is kept within 200..20000 Hz.
    void setParameters (float newAmount, float newWobbleRate, float newBits, float newDownsample,
                        float newCutoffHz) noexcept;

    // One sub-block of at most kSubBlock samples.
    void process (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;

    // Settled at the neutral settings: the stage then leaves the audio and its own state alone.
    bool isIdle() const noexcept;

    juce::SmoothedValue<float> amount;
    juce::SmoothedValue<float> downsample;
    juce::SmoothedValue<float> bits;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff;
    StateVariableFilter filter;
    RandomLfo randomLfo;
    std::array<float, kSubBlock> gains {};
    std::array<float, kSubBlock> levels {};
    std::array<float, kSubBlock> cutoffs {};
    std::array<bool, kSubBlock> takeSample {};
    std::array<float, 2> held {};
    double sampleRate = 44100.0;
    float wobbleRate = 4.0f;
    float wobblePhase = 0.0f;
    float holdPhase = 0.0f;

private:
    void computeModulation (int numSamples) noexcept;
    void holdQuantiseAndFilter (const juce::dsp::AudioBlock<float>& view, int numChannels) noexcept;

    // The filter has state for this many channels only.
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoFiStage)
};
