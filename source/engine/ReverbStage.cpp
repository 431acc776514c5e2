#include "engine/ReverbStage.h"

namespace
{
constexpr double tailSeconds = 10.0;
constexpr float audibleWet = 0.001f;
} // namespace

ReverbStage::ReverbStage() = default;

juce::Reverb::Parameters ReverbStage::parametersFor (float roomSize, float damping, float wetLevel) noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = juce::jlimit (0.0f, 1.0f, roomSize);
    parameters.damping = juce::jlimit (0.0f, 1.0f, damping);
    parameters.wetLevel = juce::jlimit (0.0f, 1.0f, wetLevel);
    parameters.dryLevel = 0.5f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    return parameters;
}

void ReverbStage::prepare (double newSampleRate)
{
    reverbSampleRate = newSampleRate;

    // juce::Reverb glides its gains to new settings over 10 ms, and setSampleRate puts them at the settings
    // it holds. Without this it would hold its own defaults (dry 0.8 after its scaling) and the first fog
    // after preparation would dip the dry signal. The chain's dry path is fixed, and the room, damping and
    // wet settings act only on the tank's output, which stays silent for longer than the glide after a
    // clear, so starting from the chain's neutral settings is the same as starting from the first block's.
    reverb.setParameters (parametersFor (0.5f, 0.5f, 0.0f));
    reverb.setSampleRate (newSampleRate);
    reverb.reset();
    reverbTailSamples = 0;
}

void ReverbStage::setParameters (float roomSize, float damping, float wetLevel) noexcept
{
    const auto parameters = parametersFor (roomSize, damping, wetLevel);
    reverb.setParameters (parameters);
    if (parameters.wetLevel > audibleWet)
        reverbTailSamples = (int32_t) (reverbSampleRate * tailSeconds);
}

void ReverbStage::process (const juce::dsp::AudioBlock<float>& view) noexcept
{
    if (reverbTailSamples <= 0)
        return;

    const int numSamples = (int) view.getNumSamples();
    reverbTailSamples -= numSamples;

    if (view.getNumChannels() == 1)
        reverb.processMono (view.getChannelPointer (0), numSamples);
    else
        reverb.processStereo (view.getChannelPointer (0), view.getChannelPointer (1), numSamples);

    if (reverbTailSamples <= 0)
        reverb.reset();
}
