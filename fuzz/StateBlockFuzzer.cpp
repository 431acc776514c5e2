// libFuzzer entry point for the plug-in state: every input is handed to setStateInformation as a host hands
// over a saved block. Whatever the block holds, a rejected block must change nothing, an accepted one must
// leave the freeze flag, its lock-free copy and the record in agreement with playable values, and the
// audio and the parameters must stay finite. Any breach stops the run.
#include "engine/PluginProcessor.h"
#include "engine/PluginState.h"
#include "support/ClosedService.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
struct Fixture
{
    Fixture()
    {
        // Nothing leaves the machine: the service's every remote service is a closed loopback port.
        setSharedServiceConfig (closedServiceConfig());
        processor = std::make_unique<PluvikonAudioProcessor>();
        processor->prepareToPlay (48000.0, 64);

        FrozenWeather record;
        record.valid = true;
        record.observation.temperature = -3.5f;
        record.observation.condition = WeatherObservation::fog;
        record.placeName = "Bergen";
        record.time = 1765700000123;
        processor->storeFrozenWeather (record);
        processor->getStateInformation (frozenBlock);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluvikonAudioProcessor> processor;
    juce::MemoryBlock frozenBlock;
    juce::AudioBuffer<float> audio { 2, 64 };
};

Fixture* fixture = nullptr;

void require (bool condition)
{
    if (!condition)
        std::abort();
}

bool within (float value, float lowest, float highest)
{
    return value >= lowest && value <= highest;
}

void checkPlayable (PluvikonAudioProcessor& processor, juce::AudioBuffer<float>& audio)
{
    FrozenWeather record;
    {
        const juce::ScopedLock lock (processor.frozenLock);
        record = processor.frozenWeather;
    }
    require (processor.freezeActive.load() == record.valid);
    if (record.valid)
    {
        const auto& o = record.observation;
        require (processor.frozenObservation.load() == o);
        require (within (o.temperature, -90.0f, 60.0f) && within (o.precipitation, 0.0f, 500.0f) &&
                 within (o.snowfall, 0.0f, 100.0f) && within (o.wind, 0.0f, 120.0f) &&
                 within (o.gust, o.wind, 150.0f) && within (o.humidity, 0.0f, 100.0f) &&
                 within (o.cloudCover, 0.0f, 100.0f) && within (o.pressure, 800.0f, 1100.0f) &&
                 o.condition >= 0 && o.condition <= 2);
    }

    for (auto* parameter : processor.getParameters())
        require (std::isfinite (parameter->getValue()));

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            require (std::isfinite (audio.getSample (c, i)));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture(); // kept for the whole run; the process ends without tearing it down
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = *fixture->processor;
    processor.setStateInformation (fixture->frozenBlock.getData(), (int) fixture->frozenBlock.getSize());
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    // A copy of exactly the input's bytes, so that a read past the block is a read past the allocation.
    const std::unique_ptr<uint8_t[]> bytes (new uint8_t[size > 0 ? size : 1]);
    std::memcpy (bytes.get(), data, size);
    processor.setStateInformation (bytes.get(), (int) size);

    const auto xml = readStateXml (bytes.get(), (int) size);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase ("STATE"))
    {
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        require (after == before);
    }

    checkPlayable (processor, fixture->audio);
    return 0;
}
