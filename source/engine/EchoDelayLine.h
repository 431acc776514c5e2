#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A delay line with linear interpolation that gives exactly the samples of
// juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> (the same capacity, the same
// read and write positions, the same interpolation arithmetic), with its per-sample steps inline and its
// position wrapped by a compare instead of a division. The rain echo runs on every sample even when it is
// silent, and there the calls and divisions of the general class were most of the cost of an idle chain.
class EchoDelayLine
{
public:
    // Allocates; the contents and positions are cleared.
    void prepare (int numChannels, int maximumDelayInSamples)
    {
        totalSize = std::max (4, maximumDelayInSamples + 1);
        buffers.assign ((size_t) numChannels, std::vector<float> ((size_t) totalSize, 0.0f));
        positions.assign ((size_t) numChannels, 0);
    }

    void reset() noexcept
    {
        for (auto& buffer : buffers)
            std::fill (buffer.begin(), buffer.end(), 0.0f);
        std::fill (positions.begin(), positions.end(), 0);
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    // A delay split as the general class splits it: whole samples and the fraction between two samples.
    struct Tap
    {
        int whole = 0;
        float fraction = 0.0f;
    };

    Tap tapFor (float delayInSamples) const noexcept
    {
        const float delay = juce::jlimit (0.0f, (float) getMaximumDelayInSamples(), delayInSamples);
        const int whole = (int) std::floor (delay);
        return { whole, delay - (float) whole };
    }

    // The delayed sample of a channel; reading and writing one sample each per channel and sample keeps the
    // read and write positions together, as in the general class.
    float popSample (int channel, Tap tap) const noexcept
    {
        const auto& buffer = buffers[(size_t) channel];
        int index1 = positions[(size_t) channel] + tap.whole;
        if (index1 >= totalSize)
            index1 -= totalSize;
        int index2 = index1 + 1;
        if (index2 >= totalSize)
            index2 -= totalSize;
        const float value1 = buffer[(size_t) index1];
        const float value2 = buffer[(size_t) index2];
        return value1 + tap.fraction * (value2 - value1);
    }

    // Writes the channel's next sample and steps its position back, as the general class's pop and push do.
    void pushSample (int channel, float sample) noexcept
    {
        int& position = positions[(size_t) channel];
        buffers[(size_t) channel][(size_t) position] = sample;
        position = position == 0 ? totalSize - 1 : position - 1;
    }

private:
    std::vector<std::vector<float>> buffers;
    std::vector<int> positions;
    int totalSize = 4;
};
