#pragma once

#include "engine/PluginProcessor.h"
#include "engine/PluginState.h"

#include <JuceHeader.h>

#include <cstring>
#include <string>

namespace StateTesting
{
// A state block around any text, laid out as JUCE lays out its XML blocks: magic, length, text, zero byte.
inline juce::MemoryBlock blockAround (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline const std::string xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A "Frozen" element with the given attribute text, e.g. R"(t="1" r="2")".
inline std::string frozenElement (const std::string& attributes)
{
    return "<Frozen " + attributes + "/>";
}

inline const std::string allTenLetters =
    R"(t="12.5" r="0.5" s="0" w="4" g="9" h="70" c="40" p="1005" d="1" k="1")";

// A whole state document with the two parameters and whatever else goes inside the root.
inline std::string stateDocument (float influence, float mix, const std::string& inside = {},
                                  const std::string& rootTag = "STATE",
                                  const std::string& rootAttributes = {})
{
    return xmlDeclaration + "<" + rootTag + rootAttributes + "><PARAM id=\"influence\" value=\"" +
           juce::String (influence).toStdString() + "\"/><PARAM id=\"mix\" value=\"" +
           juce::String (mix).toStdString() + "\"/>" + inside + "</" + rootTag + ">";
}

inline juce::MemoryBlock save (PluvikonAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (PluvikonAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline FrozenWeather frozenRecordOf (const PluvikonAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.frozenLock);
    return processor.frozenWeather;
}

inline float percentOf (const PluvikonAudioProcessor& processor, const char* parameterId)
{
    return processor.parameters.getRawParameterValue (parameterId)->load();
}

inline void setPercent (PluvikonAudioProcessor& processor, const char* parameterId, float percent)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
}

// A frozen record whose every value survives the trip through text and the clamps exactly.
inline FrozenWeather sampleRecord()
{
    FrozenWeather record;
    record.valid = true;
    record.observation.temperature = -3.5f;
    record.observation.precipitation = 1.25f;
    record.observation.snowfall = 0.5f;
    record.observation.wind = 7.75f;
    record.observation.gust = 12.5f;
    record.observation.humidity = 81.0f;
    record.observation.cloudCover = 64.0f;
    record.observation.pressure = 1002.25f;
    record.observation.isDay = false;
    record.observation.condition = WeatherObservation::thunderstorm;
    record.placeName = "F\xc3\xbcssen <Allg\xc3\xa4u> & \"Co\"";
    record.time = 1765700000123;
    return record;
}

inline bool sameRecord (const FrozenWeather& a, const FrozenWeather& b)
{
    return a.valid == b.valid && a.observation == b.observation && a.placeName == b.placeName &&
           a.time == b.time;
}

} // namespace StateTesting
