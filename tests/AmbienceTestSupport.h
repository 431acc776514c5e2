/*
 * Stateless helpers for the ambience stage tests. They run a stage over a buffer in slices the way
 * the processor does, make silent, seeded-noise and sine buffers, copy buffers and compare them
 * bit for bit, and measure RMS level. Each test builds its own input from them.
 */
#pragma once

#include "engine/SubBlock.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace AmbienceTesting
{
// Runs a stage's process over a whole buffer in views of at most viewLength samples, as the processor does.
template <typename Stage>
void processInViews (Stage& stage, juce::AudioBuffer<float>& buffer, int viewLength = kSubBlock)
{
    // The block wraps the buffer's own memory, so the stage works in place. With 1000 samples and
    // a view length of 512, it sees views 0 to 511 and then 512 to 999, the second 488 long.
    const juce::dsp::AudioBlock<float> whole (buffer);
    for (int offset = 0; offset < buffer.getNumSamples(); offset += viewLength)
        stage.process (whole.getSubBlock ((size_t) offset,
                                          (size_t) std::min (viewLength, buffer.getNumSamples() - offset)));
}

template <typename Stage>
void runSilence (Stage& stage, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> silence (numChannels, numSamples);
    // Needed because the buffer's samples are not zeroed on construction.
    silence.clear();
    processInViews (stage, silence);
}

inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, int seed, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A given seed always yields the same samples, so two runs can be compared exactly.
    juce::Random random (seed);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate,
                                      float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // Every channel gets the same sine, starting at phase zero at sample 0.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i,
                              amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                            i / sampleRate));
    return buffer;
}

inline juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (source);
    return copy;
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (!std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(),
                         b.getReadPointer (c)))
            return false;
    return true;
}

// Root-mean-square level of a channel from sample start on.
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    double sum = 0.0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    // Mean of the squares from start to the end; a full-scale sine over whole periods gives about
    // 0.707.
    return std::sqrt (sum / (buffer.getNumSamples() - start));
}
} // namespace AmbienceTesting
