#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A delay line with third-order Lagrange interpolation that gives exactly the samples of
// juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> when each sample is pushed
// and then popped (the same capacity, the same read and write positions, the same interpolation arithmetic).
// Its per-sample steps are inline, the position wraps by a compare instead of a division, and the first
// samples of each channel are repeated past its end so that the four samples read never wrap apart. The
// vibratos run two of these on every sample, and the divisions of the general class were most of their cost.
class VibratoDelayLine
{
public:
    // Allocates; the contents and positions are cleared.
    void prepare (int numChannels, int maximumDelayInSamples)
    {
        totalSize = std::max (4, maximumDelayInSamples + 1);
        buffers.assign ((size_t) numChannels, std::vector<float> ((size_t) (totalSize + tail), 0.0f));
        positions.assign ((size_t) numChannels, 0);
    }

    void reset() noexcept
    {
        for (auto& buffer : buffers)
            std::fill (buffer.begin(), buffer.end(), 0.0f);
        std::fill (positions.begin(), positions.end(), 0);
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    // A delay split as the general class splits it for this interpolation (one whole sample moved into the
    // fraction when there is one to move), with the four interpolation weights, which depend on the fraction
    // only and so serve every channel.
    struct Tap
    {
        int whole = 0;
        float fraction = 0.0f;
        float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    Tap tapFor (float delayInSamples) const noexcept
    {
        const float delay = juce::jlimit (0.0f, (float) getMaximumDelayInSamples(), delayInSamples);
        Tap tap;
        tap.whole = (int) std::floor (delay);
        tap.fraction = delay - (float) tap.whole;
        if (tap.whole >= 1)
        {
            tap.fraction++;
            tap.whole--;
        }

        const float d1 = tap.fraction - 1.f;
        const float d2 = tap.fraction - 2.f;
        const float d3 = tap.fraction - 3.f;
        tap.c1 = -d1 * d2 * d3 / 6.f;
        tap.c2 = d2 * d3 * 0.5f;
        tap.c3 = -d1 * d3 * 0.5f;
        tap.c4 = d1 * d2 / 6.f;
        return tap;
    }

    // Writes the channel's next sample and returns the delayed one, as the general class's push and then pop.
    float pushAndPop (int channel, float sample, const Tap& tap) noexcept
    {
        float* buffer = buffers[(size_t) channel].data();
        int& position = positions[(size_t) channel];
        write (buffer, position, sample);

        int index1 = position + tap.whole;
        if (index1 >= totalSize)
            index1 -= totalSize;
        const float* values = buffer + index1;
        const float result = values[0] * tap.c1 +
                             tap.fraction * (values[1] * tap.c2 + values[2] * tap.c3 + values[3] * tap.c4);

        position = position == 0 ? totalSize - 1 : position - 1;
        return result;
    }

    // As pushAndPop for a caller that discards the delayed sample: only the positions move.
    void pushAndSkip (int channel, float sample) noexcept
    {
        float* buffer = buffers[(size_t) channel].data();
        int& position = positions[(size_t) channel];
        write (buffer, position, sample);
        position = position == 0 ? totalSize - 1 : position - 1;
    }

private:
    // Samples repeated past the end: the read of four reaches at most three past its first.
    static constexpr int tail = 3;

    void write (float* buffer, int position, float sample) const noexcept
    {
        buffer[position] = sample;
        if (position < tail)
            buffer[position + totalSize] = sample;
    }

    std::vector<std::vector<float>> buffers;
    std::vector<int> positions;
    int totalSize = 4;
};
