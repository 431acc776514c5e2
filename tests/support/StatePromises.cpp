/*
 * Checks what the processor promises for any state block or host parameter input, and builds
 * inputs from raw bytes. feed restores a known state, hands over the bytes and runs the shared
 * checks: the frozen record agrees with its flag and copy and stays in range, the parameters and
 * audio are finite, and the saved block is accepted by its own reader and saves back the same.
 * hostParameterInput drives every parameter through typed text and an automation value.
 * heldStateFrom makes a state from bytes, and roundTrip checks that save, restore and save again
 * agree. Each check appends one line per broken promise.
 */
#include "support/StatePromises.h"

#include "StateTestSupport.h"
#include "engine/PluginState.h"
#include "shared/OutsideText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace StatePromises
{
using namespace StateTesting;

namespace
{
bool within (float value, float lowest, float highest)
{
    return value >= lowest && value <= highest;
}

void checkFrozenRecord (PluvikonAudioProcessor& processor, std::ostream& broken)
{
    const auto record = frozenRecordOf (processor);

    if (processor.freezeActive.load() != record.valid)
        broken << "the freeze flag disagrees with the frozen record\n";
    if (!record.valid)
        return;

    const auto& o = record.observation;
    // The atomic copy must equal the record's observation exactly.
    if (processor.frozenObservation.load() != o)
        broken << "the lock-free copy differs from the frozen record\n";
    // Gust is bounded below by wind, so a gust weaker than the wind counts as out of range.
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

    // Two channels of 64 samples of a sine at 0.8 amplitude, offset per channel, so the effects
    // get non-silent input with channels that differ.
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
                // One report is enough, so it returns at the first non-finite sample.
                broken << "the audio is not finite\n";
                return;
            }
}

void checkSavedBlockReadsBack (PluvikonAudioProcessor& processor, std::ostream& broken)
{
    const auto block = save (processor);
    // The block must first pass readStateXml; restoring it is only tried once the reader accepts
    // it.
    if (readStateXml (block.getData(), (int) block.getSize()) == nullptr)
    {
        broken << "the reader refuses the block the plug-in saved\n";
        return;
    }

    processor.setStateInformation (block.getData(), (int) block.getSize());
    // Restoring the saved block and saving again must give identical bytes.
    if (save (processor) != block)
        broken << "the block the plug-in saved does not read back to the same block\n";
}

// Copies `count` bytes from the input at `at`, zeros where the input has ended.
void take (const uint8_t* data, size_t size, size_t at, void* destination, size_t count)
{
    // Zeroing first means a short input leaves zeros: with two bytes left, a 4-byte float gets
    // only its first two bytes from the input.
    std::memset (destination, 0, count);
    if (at < size)
        std::memcpy (destination, data + at, std::min (count, size - at));
}
} // namespace

std::string hostParameterInput (PluvikonAudioProcessor& processor, const void* data, size_t size)
{
    std::ostringstream broken;

    // What a host's text box gives is text: malformed bytes and control characters go, as from any text
    // from outside, but nothing is cut.
    const auto text = cleanOutsideText (std::string_view (static_cast<const char*> (data), size),
                                        std::numeric_limits<int>::max());
    const auto typed = juce::String::fromUTF8 (text.data(), (int) text.size());
    // This decides whether the check that unreadable text leaves each parameter unchanged applies.
    const bool typedIsFinite = std::isfinite (numberFromText (typed));

    float automated = 0.0f;
    // The first four input bytes, read as a float, are the automation value; it may be NaN,
    // infinite or out of range.
    take (static_cast<const uint8_t*> (data), size, 0, &automated, sizeof (automated));

    for (auto* parameter : processor.getParameters())
    {
        const float before = parameter->getValue();
        const float fromText = parameter->getValueForText (typed);
        if (!within (fromText, 0.0f, 1.0f))
            broken << "typed text converts to no value in the range\n";
        if (!typedIsFinite && fromText != before)
            broken << "typed text that is no finite number converts to another value\n";

        // The value from the text is set first and the result kept, so a NaN automation value can
        // be checked to leave the parameter where the text put it.
        parameter->setValueNotifyingHost (fromText);
        const float afterText = parameter->getValue();
        parameter->setValueNotifyingHost (automated);
        if (!within (parameter->getValue(), 0.0f, 1.0f))
            broken << "a value the host set leaves no number in the range\n";
        if (std::isnan (automated) && parameter->getValue() != afterText)
            broken << "a value that is no number changed the parameter\n";
    }

    checkSavedBlockReadsBack (processor, broken);
    return broken.str();
}

juce::MemoryBlock knownFrozenState()
{
    // A fresh processor, so the known state depends only on these steps.
    PluvikonAudioProcessor processor;
    setPercent (processor, "influence", 37.0f);
    setPercent (processor, "mix", 64.0f);
    processor.storeFrozenWeather (sampleRecord());
    return save (processor);
}

HeldState heldStateFrom (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    size_t at = 0;
    auto next = [&] (void* destination, size_t count)
    {
        take (bytes, size, at, destination, count);
        at += count;
    };

    // Ten observation values come from 4-byte floats; NaN and the infinities become 0 before
    // clamping.
    std::array<double, 10> values {};
    for (auto& value : values)
    {
        float f = 0.0f;
        next (&f, sizeof (f));
        value = std::isfinite (f) ? f : 0.0;
    }

    HeldState state;
    // Clamped the way the state reader clamps, so the record is one the plug-in can come to hold.
    clampStoredObservation (values, state.record.observation);
    next (&state.record.time, sizeof (state.record.time));

    uint8_t flags = 0, influence = 0, mix = 0;
    next (&flags, 1);
    next (&influence, 1);
    next (&mix, 1);
    state.record.valid = (flags & 1) != 0;
    // Any byte maps to a whole percent from 0 to 100: 250 gives 48.
    state.influence = (float) (influence % 101);
    state.mix = (float) (mix % 101);

    // All remaining bytes become the place name as they are, including NUL bytes and malformed
    // UTF-8.
    if (at < size)
        state.record.placeName.assign (reinterpret_cast<const char*> (bytes) + at, size - at);
    return state;
}

std::string roundTrip (PluvikonAudioProcessor& writer, PluvikonAudioProcessor& reader, const HeldState& state)
{
    std::ostringstream broken;
    setPercent (writer, "influence", state.influence);
    setPercent (writer, "mix", state.mix);
    writer.storeFrozenWeather (state.record);
    const auto first = save (writer);

    // The reader restores the writer's block and saves it again; comparing the two blocks checks
    // that a save after a restore is stable.
    reader.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = save (reader);

    // A record that is not valid is not saved, and restores as the empty one.
    const auto written = frozenRecordOf (writer);
    if (!sameRecord (frozenRecordOf (reader), written.valid ? written : FrozenWeather()))
        broken << "the restored frozen record differs from the saved one\n";
    for (const char* id : { "influence", "mix" })
        if (percentOf (reader, id) != percentOf (writer, id))
            broken << "the restored " << id << " differs from the saved one\n";
    if (first != second)
        broken << "saving again after restoring gives other bytes\n";
    return broken.str();
}

Outcome feed (PluvikonAudioProcessor& processor, const juce::MemoryBlock& knownState, const void* data,
              size_t size)
{
    Outcome outcome;
    std::ostringstream broken;

    // Restoring the known state first makes each call independent of what the processor held
    // before.
    processor.setStateInformation (knownState.getData(), (int) knownState.getSize());
    const auto before = save (processor);

    // setStateInformation takes an int, so larger sizes are limited to the largest int.
    const int sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());
    processor.setStateInformation (data, sizeInBytes);

    const auto xml = readStateXml (data, sizeInBytes);
    // A block counts as taken when it parses as XML whose tag is STATE, case ignored; only a block
    // that is not taken must leave the saved bytes as they were.
    outcome.taken = xml != nullptr && xml->getTagName().equalsIgnoreCase ("STATE");
    if (!outcome.taken && save (processor) != before)
        broken << "a rejected block changed the state\n";

    // These checks run after every block, taken or not.
    checkFrozenRecord (processor, broken);
    checkPlayable (processor, broken);
    checkSavedBlockReadsBack (processor, broken);
    outcome.broken = broken.str();
    return outcome;
}
} // namespace StatePromises
