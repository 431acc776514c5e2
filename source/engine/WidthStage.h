#pragma once

#include <JuceHeader.h>

// Mid/side width: cloud narrows the stereo image by scaling the side signal. Skipped at full width, and on a
// mono view, where there is no side. Audio thread only once prepared.
class WidthStage
{
public:
    void prepare (double sampleRate) noexcept;

    // Once per host block; clamped to 0..1 (1 leaves the image as it is).
    void setTarget (float stereoWidth) noexcept;

    // Processes a view of at most kSubBlock samples in place.
    void process (const juce::dsp::AudioBlock<float>& view) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> width { 0.0f };
};
