#pragma once

#include <JuceHeader.h>

#include <cstdint>

// The fog and snow reverb. It runs while its wet level is audible and for ten seconds after, so the tail
// rings out, and is then cleared and skipped, so that clear weather costs nothing. Audio thread only once
// prepared.
class ReverbStage
{
public:
    ReverbStage();

    void prepare (double newSampleRate);

    // Once per host block: room size, damping and wet level, each clamped to 0..1. An audible wet level
    // re-arms the ten-second countdown.
    void setParameters (float roomSize, float damping, float wetLevel) noexcept;

    // Processes a view of at most kSubBlock samples in place: mono on one channel, stereo on the first two.
    void process (const juce::dsp::AudioBlock<float>& view) noexcept;

    // What every block asks of juce::Reverb: its dry level of 0.5 is scaled by juce::Reverb into a unity
    // dry path.
    static juce::Reverb::Parameters parametersFor (float roomSize, float damping, float wetLevel) noexcept;

    juce::Reverb reverb;
    double reverbSampleRate = 44100.0;
    int32_t reverbTailSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbStage)
};
