/*
 * Helpers for testing audio stages: a processing spec sized to one sub-block, a repeatable test
 * signal, a buffer copy, a runner that feeds a stage consecutive sub-blocks of a buffer as the
 * processor does, and sample comparisons. The comparisons use exact float equality, so they demand
 * bit-identical output, not approximate agreement.
 */
#pragma once

#include "engine/SubBlock.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace StageTesting
{
inline juce::dsp::ProcessSpec specFor (double sampleRate, int numChannels)
{
    // The maximum block size is kSubBlock, the same bound that callers of runInSubBlocks keep
    // blockSize within.
    return { sampleRate, (juce::uint32) kSubBlock, (juce::uint32) numChannels };
}

// Two tones and a little noise at about -6 dBFS, different on every channel.
inline juce::AudioBuffer<float> music (int numChannels, int numSamples, int seed = 1)
{
    // A given seed always gives the same noise, so equal arguments give identical buffers. Channel
    // c shifts the first tone by 101·c samples and the second by c radians, and the peak stays at
    // most 0.3 + 0.15 + 0.025 = 0.475.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i,
                              0.3f * std::sin (0.0288f * (float) (i + 101 * c)) +
                                  0.15f * std::sin (0.18f * (float) i + (float) c) +
                                  0.05f * (random.nextFloat() - 0.5f));
    return buffer;
}

inline juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (source);
    return copy;
}

// Runs a stage over the whole buffer in sub-blocks of at most blockSize (<= kSubBlock) samples, as the
// processor would, calling beforeEach (offset) ahead of every sub-block.
template <typename Stage, typename BeforeEach>
void runInSubBlocks (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize, BeforeEach&& beforeEach)
{
    const juce::dsp::AudioBlock<float> whole (buffer);
    // A length that is not a multiple of blockSize ends in a shorter block: 1000 samples in blocks
    // of 256 give offsets 0, 256, 512 and 768, the last of 232 samples.
    for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - offset);
        beforeEach (offset);
        // Each sub-block is a view into the buffer, so the stage writes its output in place.
        stage.process (whole.getSubBlock ((size_t) offset, (size_t) n), buffer.getNumChannels());
    }
}

template <typename Stage>
void runInSubBlocks (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize = kSubBlock)
{
    // Runs with an empty per-block hook; blockSize defaults to a full sub-block.
    runInSubBlocks (stage, buffer, blockSize, [] (int) {});
}

inline void expectChannelIdentical (const juce::AudioBuffer<float>& actual,
                                    const juce::AudioBuffer<float>& expected, int channel)
{
    // ASSERT_EQ returns only from this helper, at the first differing sample, whose index the
    // message names.
    for (int i = 0; i < actual.getNumSamples(); ++i)
        ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
            << "channel " << channel << " sample " << i;
}

inline void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // A shape mismatch stops the comparison before any sample out of range is read.
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int c = 0; c < actual.getNumChannels(); ++c)
        expectChannelIdentical (actual, expected, c);
}

inline bool channelDiffers (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    // Exact inequality, so a change of even one rounding step counts as a difference.
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (channel, i) != b.getSample (channel, i))
            return true;
    return false;
}

inline float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    // getMagnitude gives the largest absolute sample in the range.
    return buffer.getMagnitude (channel, start, numSamples);
}
} // namespace StageTesting
