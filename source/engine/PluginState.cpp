#include "engine/PluginState.h"

#include "engine/PluginProcessor.h"
#include "engine/StateXmlReader.h"
#include "service/JsonReading.h"
#include "shared/OutsideText.h"

#include <algorithm>
#include <cmath>
#include <limits>

const juce::Identifier frozenId { "Frozen" };
const juce::Identifier stateVersionId { "stateVersion" };
const juce::Identifier nameId { "name" };
const juce::Identifier timeId { "time" };
const juce::Identifier parameterType { "PARAM" };
const juce::Identifier parameterIdId { "id" };
const juce::Identifier parameterValueId { "value" };

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" read as a little-endian number
constexpr int stateHeaderBytes = 8;

// The keyword sought is plain ASCII, so only ASCII letters are folded.
bool startsWithIgnoringAsciiCase (const char* text, int available, const char* prefix) noexcept
{
    for (int i = 0; prefix[i] != 0; ++i)
    {
        if (i >= available)
            return false;
        const char c = text[i];
        if ((c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c) != prefix[i])
            return false;
    }
    return true;
}

bool isEntityClosedSoon (const char* text, int available) noexcept
{
    for (int i = 1; i < std::min (available, maxStateEntityBytes); ++i)
        if (text[i] == ';')
            return true;
    return false;
}

bool isWithinReaderLimits (const char* text, int numBytes) noexcept
{
    int markup = 0;
    for (int i = 0; i < numBytes; ++i)
    {
        if (text[i] == '&' && !isEntityClosedSoon (text + i, numBytes - i))
            return false;

        if (text[i] != '<')
            continue;

        if (++markup > maxStateMarkup)
            return false;

        if (startsWithIgnoringAsciiCase (text + i, numBytes - i, "<!DOCTYPE"))
            return false;

        // Only the XML declaration, which comes first.
        if (markup > 1 && i + 1 < numBytes && text[i + 1] == '?')
            return false;
    }
    return true;
}

// As juce::var reads a whole number from text (leading white space, an optional '-', the digits that
// follow), except that a number too long for 64 bits saturates instead of wrapping.
juce::int64 wholeNumberOf (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    const auto cap = (juce::uint64) std::numeric_limits<juce::int64>::max() + (negative ? 1u : 0u);
    juce::uint64 magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::uint64) (*p - '0');
        magnitude = magnitude > (cap - digit) / 10 ? cap : magnitude * 10 + digit;
    }

    if (!negative)
        return (juce::int64) magnitude;
    return magnitude == cap ? std::numeric_limits<juce::int64>::min() : -(juce::int64) magnitude;
}

juce::int64 readTime (const juce::var& value) noexcept
{
    if (value.isString())
        return wholeNumberOf (value.toString());
    if (value.isDouble())
        return saturatingInt64 ((double) value);
    return (juce::int64) value; // a missing attribute is a void var, which reads as 0
}

float clampToFloat (double value, double lowest, double highest) noexcept
{
    return (float) std::min (std::max (value, lowest), highest);
}

} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const int textBytes = std::min (length, sizeInBytes - stateHeaderBytes);
    const char* text = bytes + stateHeaderBytes;
    if (textBytes > maxStateTextBytes || !isWithinReaderLimits (text, textBytes))
        return {};

    // Checked on a copy with zeros after it, so that a sequence cut short at the end of the host's buffer is
    // never read beyond it. Text that is not valid UTF-8 is no document.
    juce::MemoryBlock terminated ((size_t) textBytes + 4, true);
    terminated.copyFrom (text, 0, (size_t) textBytes);
    const auto* copy = static_cast<const char*> (terminated.getData());
    if (!juce::CharPointer_UTF8::isValidString (copy, textBytes))
        return {};

    const std::string_view document (copy, (size_t) textBytes);
    return readOwnStateParts (document.substr (0, document.find ('\0')));
}

double numberFromText (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    double value = 0.0;
    if (leadingNumber (trimmed, value))
        return value;

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    return trimmed.startsWithChar ('-') ? -infinity : infinity;
}

std::array<double, 10> storedValuesOf (const WeatherObservation& o) noexcept
{
    return {
        o.temperature, o.precipitation,     o.snowfall,          o.wind, o.gust, o.humidity, o.cloudCover,
        o.pressure,    o.isDay ? 1.0 : 0.0, (double) o.condition
    };
}

juce::ValueTree writeFrozenWeather (const FrozenWeather& record)
{
    const auto values = storedValuesOf (record.observation);

    juce::ValueTree tree (frozenId);
    for (size_t i = 0; i < frozenLetters.size(); ++i)
        tree.setProperty (juce::Identifier (frozenLetters[i]), values[i], nullptr);

    tree.setProperty (nameId, juce::String::fromUTF8 (record.placeName.data(), (int) record.placeName.size()),
                      nullptr);
    tree.setProperty (timeId, record.time, nullptr);
    return tree;
}

bool readFrozenWeather (const juce::ValueTree& tree, FrozenWeather& record)
{
    if (!tree.isValid())
        return false;

    std::array<double, 10> values {};
    for (size_t i = 0; i < frozenLetters.size(); ++i)
    {
        const juce::Identifier letter (frozenLetters[i]);
        if (!tree.hasProperty (letter))
            return false;
        const auto& value = tree.getProperty (letter);
        values[i] = value.isString() ? numberFromText (value.toString()) : (double) value;
    }

    WeatherObservation observation;
    if (!clampStoredObservation (values, observation))
        return false;

    record.valid = true;
    record.observation = observation;
    record.placeName = cleanOutsideText (tree.getProperty (nameId).toString()).toStdString();
    record.time = readTime (tree.getProperty (timeId));
    return true;
}

bool clampStoredObservation (const std::array<double, 10>& values, WeatherObservation& observation) noexcept
{
    if (!std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); }))
        return false;

    const auto& [t, r, s, w, g, h, c, p, d, k] = values;
    observation.temperature = clampToFloat (t, -90.0, 60.0);
    observation.precipitation = clampToFloat (r, 0.0, 500.0);
    observation.snowfall = clampToFloat (s, 0.0, 100.0);
    observation.wind = clampToFloat (w, 0.0, 120.0);
    observation.gust = std::max (clampToFloat (g, 0.0, 150.0), observation.wind);
    observation.humidity = clampToFloat (h, 0.0, 100.0);
    observation.cloudCover = clampToFloat (c, 0.0, 100.0);
    observation.pressure = clampToFloat (p, 800.0, 1100.0);
    observation.isDay = d > 0.5;
    observation.condition = (int32_t) std::min (std::max (std::floor (k + 0.5), 0.0), 2.0);
    return true;
}

//==============================================================================
void PluvikonAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (stateVersionId, currentStateVersion, nullptr);

    FrozenWeather frozen;
    {
        const juce::ScopedLock lock (frozenLock);
        frozen = frozenWeather;
    }

    if (frozen.valid)
        state.appendChild (writeFrozenWeather (frozen), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluvikonAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that is not ours is ignored as a whole: parameters, frozen record and freeze flag stay.
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    FrozenWeather restored;
    if (const auto* frozen = xml->getChildByName (frozenId))
        readFrozenWeather (juce::ValueTree::fromXml (*frozen), restored); // unusable: freezing goes off

    parameters.replaceState (restoredParameterTree (*xml));
    storeFrozenWeather (restored);
}

juce::ValueTree PluvikonAudioProcessor::restoredParameterTree (const juce::XmlElement& document) const
{
    // Built afresh rather than taken from the document: JUCE's parameter tree would link any child with an
    // "id" to a parameter, whatever its tag, and keep everything else to be saved again. Every parameter gets
    // its child, in the order of the parameters, so that the next save comes out the same whatever the
    // document's order; without a stored value the parameter takes its default, as in JUCE's tree.
    juce::ValueTree tree (parameters.state.getType());
    for (const auto* processorParameter : getParameters())
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (processorParameter);
        if (parameter == nullptr)
            continue;

        juce::ValueTree child (parameterType);
        child.setProperty (parameterIdId, parameter->paramID, nullptr);

        // The last one counts, as in JUCE's tree.
        const juce::XmlElement* stored = nullptr;
        for (const auto* element : document.getChildWithTagNameIterator (parameterType.toString()))
            if (element->getStringAttribute (parameterIdId) == parameter->paramID)
                stored = element;

        // A value out of range is brought into it; one that is no number would reach the host as it stands.
        if (stored != nullptr && stored->hasAttribute (parameterValueId))
            if (const auto value = numberFromText (stored->getStringAttribute (parameterValueId));
                !std::isnan (value))
                child.setProperty (parameterValueId,
                                   parameter->getNormalisableRange().getRange().clipValue ((float) value),
                                   nullptr);

        tree.appendChild (child, nullptr);
    }
    return tree;
}
