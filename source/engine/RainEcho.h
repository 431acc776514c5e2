#pragma once

#include "engine/EchoDelayLine.h"
#include "engine/RandomLfo.h"
#include "engine/SubBlock.h"

#include <JuceHeader.h>

#include <cstdint>

// The rain: a stereo echo whose right channel repeats later than the left, with a lowpass in the feedback
// path (each repeat darker than the last, the echo heard undamped) and a slow random wobble of the delay
// time. It never idles: with no wet level it still recirculates, so that rain arriving later finds the echo
// as it would have been. Channels 0 and 1 at most; audio thread only once prepared.
class RainEcho
{
public:
    RainEcho();

    // Sizes the delay line (the only allocation) and clears every state.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Targets, reached along the ramps set at preparation: delay in samples, feedback gain, wet level,
    // feedback lowpass corner in Hz, wobble depth in ms.
    void setParameters (float delaySamples, float feedbackGain, float wetLevel, float dampingCornerHz,
                        float modulationMs) noexcept;

    // Processes a view of at most kSubBlock samples in place.
    void process (const juce::dsp::AudioBlock<float>& view) noexcept;

    EchoDelayLine delayLine;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime, feedback, wet, dampingHz, modMs;
    RandomLfo randomLfo;
    float dampState[2] = { 0.0f, 0.0f };
    float delays[kSubBlock] {};
    float feedbacks[kSubBlock] {};
    float wets[kSubBlock] {};
    float dampCoeffs[kSubBlock] {};
    double sampleRate = 44100.0;
    int32_t maxDelaySamples = 4;

private:
    // The delay is the same on every sample of the current sub-block.
    bool delaysHeld = false;

    void computeSharedValues (int numSamples) noexcept;
    template <int numChannels, bool delaysHeldForBlock>
    void processChannels (float* const* channels, int numSamples) noexcept;
    float dampingCoefficient (float cornerHz) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RainEcho)
};
