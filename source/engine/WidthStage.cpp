/*
 * Narrows the stereo image by scaling the side signal with a width that ramps linearly over 0.4 s
 * from full width. Views with fewer than two channels, or a width settled above 0.999, pass
 * unchanged.
 */
#include "engine/WidthStage.h"

namespace
{
constexpr double rampSeconds = 0.4;
constexpr float fullWidth = 0.999f;
} // namespace

void WidthStage::prepare (double sampleRate) noexcept
{
    width.reset (sampleRate, rampSeconds);
    width.setCurrentAndTargetValue (1.0f);
}

void WidthStage::setTarget (float stereoWidth) noexcept
{
    width.setTargetValue (juce::jlimit (0.0f, 1.0f, stereoWidth));
}

void WidthStage::process (const juce::dsp::AudioBlock<float>& view) noexcept
{
    if (view.getNumChannels() < 2)
        return;
    if (!width.isSmoothing() && width.getTargetValue() > fullWidth)
        return;

    float* left = view.getChannelPointer (0);
    float* right = view.getChannelPointer (1);
    for (size_t i = 0; i < view.getNumSamples(); ++i)
    {
        const float w = width.getNextValue();
        const float mid = (left[i] + right[i]) * 0.5f;
        // With w = 1, mid + side gives back left exactly; with w = 0, both channels become the
        // mid, so the output is mono.
        const float side = (left[i] - right[i]) * 0.5f * w;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}
