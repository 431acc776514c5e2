#include "support/StatePromises.h"

#include "StateTestSupport.h"
#include "engine/PluginState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace StatePromises
{
namespace
{
bool within (float value, float lowest, float highest)
{
    return value >= lowest && value <= highest;
}

juce::MemoryBlock saved (PluvikonAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void checkFrozenRecord (PluvikonAudioProcessor& processor, std::ostream& broken)
{
    FrozenWeather record;
    {
        const juce::ScopedLock lock (processor.frozenLock);
        record = processor.frozenWeather;
    }

    if (processor.freezeActive.load() != record.valid)
        broken << "the freeze flag disagrees with the frozen record\n";
    if (!record.valid)
        return;

    const auto& o = record.observation;
    if (processor.frozenObservation.load() != o)
        broken << "the lock-free copy differs from the frozen record\n";
    if (!(within (o.temperature, -90.0f, 60.0f) && within (o.precipitation, 0.0f, 500.0f) &&
          within (o.snowfall, 0.0f, 100.0f) && within (o.wind, 0.0f, 120.0f) &&
          within (o.gust, o.wind, 150.0f) && within (o.humidity, 0.0f, 100.0f) &&
          within (o.cloudCover, 0.0f, 100.0f) && within (o.pressure, 800.0f, 1100.0f) && o.condition >= 0 &&
          o.condition <= 2))
        broken << "a frozen value is outside the range the engine plays\n";
}

void checkPlayable (PluvikonAudioProcessor& processor, std::ostream& broken)
{
    for (auto* parameter : processor.getParameters())
        if (!std::isfinite (parameter->getValue()))
            broken << "a parameter is not a number\n";

    juce::AudioBuffer<float> audio (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.8f * std::sin (0.05f * (float) (i + 7 * c)));
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite (audio.getSample (c, i)))
            {
                broken << "the audio is not finite\n";
                return;
            }
}
} // namespace

juce::MemoryBlock knownFrozenState()
{
    PluvikonAudioProcessor processor;
    for (const auto& [id, percent] :
         { std::pair<const char*, float> { "influence", 37.0f }, { "mix", 64.0f } })
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
    }

    processor.storeFrozenWeather (StateTesting::sampleRecord());
    return saved (processor);
}

Outcome feed (PluvikonAudioProcessor& processor, const juce::MemoryBlock& knownState, const void* data,
              size_t size)
{
    Outcome outcome;
    std::ostringstream broken;

    processor.setStateInformation (knownState.getData(), (int) knownState.getSize());
    const auto before = saved (processor);

    const int sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());
    processor.setStateInformation (data, sizeInBytes);

    const auto xml = readStateXml (data, sizeInBytes);
    outcome.taken = xml != nullptr && xml->getTagName().equalsIgnoreCase ("STATE");
    if (!outcome.taken && saved (processor) != before)
        broken << "a rejected block changed the state\n";

    checkFrozenRecord (processor, broken);
    checkPlayable (processor, broken);
    outcome.broken = broken.str();
    return outcome;
}
} // namespace StatePromises
