/*
 * Tests the processor's fixed shell: which bus layouts it accepts, its two percent parameters and
 * their ranges, its name, tail, MIDI flags, buses and single program, and how text or host values
 * that are no finite number reach a parameter. Each test builds its own PluvikonAudioProcessor.
 * The text and automation tests set values through StateTesting helpers and check each result
 * three ways: the parameter's own value, StateTesting::percentOf, and the PARAM element that
 * savedParameter pulls out of the saved state.
 */
#include "StateTestSupport.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

TEST (ProcessorShell, AcceptsMatchingMonoOrStereoBusesOnly)
{
    using Set = juce::AudioChannelSet;
    PluvikonAudioProcessor processor;

    // hasInput and hasOutput say whether a bus is added at all, so a layout with no input bus is a
    // different case from one whose input bus is disabled.
    const struct
    {
        Set input, output;
        bool hasInput, hasOutput, accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true, true, true },
        { Set::mono(), Set::mono(), true, true, true },
        { Set::mono(), Set::stereo(), true, true, false },
        { Set::stereo(), Set::mono(), true, true, false },
        { Set::disabled(), Set::stereo(), true, true, false },
        { Set::stereo(), Set::disabled(), true, true, false },
        { Set::disabled(), Set::disabled(), true, true, false },
        { Set::create5point1(), Set::create5point1(), true, true, false },
        { Set::stereo(), Set::stereo(), false, true, false },
        { Set::stereo(), Set::stereo(), true, false, false },
    };

    // In this table only stereo-to-stereo and mono-to-mono are accepted: mismatched, disabled,
    // surround and missing buses are all refused.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add (c.input);
        if (c.hasOutput)
            layout.outputBuses.add (c.output);

        // The failure message names both sides of the layout, so a wrong row can be found without
        // counting.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << (c.hasInput ? c.input.getDescription() : "no input") << " -> "
            << (c.hasOutput ? c.output.getDescription() : "no output");
    }
}

TEST (ProcessorShell, HasTwoPercentParametersInWholeSteps)
{
    PluvikonAudioProcessor processor;
    const char* ids[] = { "influence", "mix" };
    const char* names[] = { "Weather Influence", "Mix" };

    // There are exactly two parameters, so no hidden or extra parameter reaches the host.
    ASSERT_EQ (processor.getParameters().size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto* parameter =
            dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (ids[i]));
        ASSERT_NE (parameter, nullptr);
        // Host index order follows creation order: influence is index 0 and mix is index 1.
        EXPECT_EQ (processor.getParameters()[i], parameter) << "created in this order";
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getLabel(), "%");
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (parameter->range.start, 0.0f);
        EXPECT_FLOAT_EQ (parameter->range.end, 100.0f);
        EXPECT_FLOAT_EQ (parameter->range.interval, 1.0f);
        EXPECT_FLOAT_EQ (parameter->range.skew, 1.0f);
        // Both parameters start at 100%, and the normalised default converts back to the same 100.
        EXPECT_FLOAT_EQ (parameter->get(), 100.0f);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (
                             static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue()),
                         100.0f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());

        // 42.4 is normalised to 0.424, and the interval of 1 snaps it to 42; the raw atomic value
        // must show the same snapped 42.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (42.4f));
        EXPECT_FLOAT_EQ (parameter->get(), 42.0f);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (ids[i])->load(), 42.0f);
    }
    EXPECT_EQ (processor.parameters.state.getType().toString(), "STATE");
}

TEST (ProcessorShell, PresentsItsFixedIdentity)
{
    PluvikonAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pluvikon");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 15.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    // There is a single program, so switching to program 3 and renaming are both ignored, and
    // every index, even out-of-range 5, gives an empty name.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
}

namespace
{
// The PARAM element the plug-in saves for the parameter, e.g. <PARAM id="mix" value="64.0"/>.
std::string savedParameter (PluvikonAudioProcessor& processor, const std::string& id)
{
    // Reads the saved block as text, leaving out its first eight bytes and its last byte.
    const auto block = StateTesting::save (processor);
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    const auto start = text.find ("<PARAM id=\"" + id + "\"");
    // The result is empty when no PARAM element has this id; otherwise it runs from the element's
    // start through its closing "/>".
    return start == std::string::npos ? std::string()
                                      : text.substr (start, text.find ("/>", start) + 2 - start);
}
} // namespace

// A host's generic parameter box hands what the user typed to the parameter's text-to-value conversion and
// sets what comes back. Text that reads as no finite number gives back the current value, so the user's
// value stays; a number out of range, however large, gives the end of the range, and anything else reads as
// JUCE reads it.
TEST (ProcessorShell, TextThatIsNoFiniteNumberLeavesAParameterAsItWas)
{
    // -1 lies outside 0..100, so it can never clash with a real expected percent and marks cases
    // where the earlier value must survive.
    constexpr float asItWas = -1.0f;
    const struct
    {
        const char* text;
        float percent;
    } cases[] = {
        { "nan", asItWas },        { "NaN", asItWas },      { "-nan", asItWas },
        { " nan %", asItWas },     { "inf", asItWas },      { "-inf", asItWas },
        { "+INF", asItWas },       { "Infinity", asItWas }, { "1e999", asItWas },
        { "-1e999", asItWas },     { "1e309", asItWas },    { "1e9999999999", asItWas },
        { "1e-9999999999", 0.0f }, { "42", 42.0f },         { "42.4 %", 42.0f },
        { "250", 100.0f },         { "-5", 0.0f },          { "1e39", 100.0f },
        { "-1e300", 0.0f },        { "3.4e38", 100.0f },    { "no number", 0.0f },
    };

    // 1e39 is beyond float range but finite as a double, so it clamps to 100; 1e309 is beyond
    // double range too and is kept as no finite number. 1e-9999999999 underflows to 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Each case gets a fresh processor set to 37 and 64, so "as it was" is a different value
        // for each parameter.
        PluvikonAudioProcessor processor;
        StateTesting::setPercent (processor, "influence", 37.0f);
        StateTesting::setPercent (processor, "mix", 64.0f);

        for (const auto& [id, before] : { std::pair ("influence", 37.0f), std::pair ("mix", 64.0f) })
        {
            auto* parameter = processor.parameters.getParameter (id);
            const float expected = c.percent == asItWas ? before : c.percent;

            const float normalised = parameter->getValueForText (c.text);
            // The normalised result is the percent over 100; for example, "42.4 %" gives 0.42
            // after snapping.
            EXPECT_FLOAT_EQ (normalised, expected / 100.0f) << id;

            parameter->setValueNotifyingHost (normalised);
            EXPECT_FLOAT_EQ (StateTesting::percentOf (processor, id), expected) << id;
            // The saved value has one decimal place, so a kept 37 must save as value="37.0".
            EXPECT_EQ (savedParameter (processor, id), "<PARAM id=\"" + std::string (id) + "\" value=\"" +
                                                           juce::String (expected, 1).toStdString() + "\"/>");
        }
    }
}

// A host's automation may carry a value that is no number. The parameter keeps its last value, so that
// nothing plays, shows or saves "nan"; an infinity comes in already brought into the range by JUCE.
TEST (ProcessorShell, AValueThatIsNoNumberFromTheHostLeavesTheLastValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Quiet, negated and signalling NaNs are all tried, since each can reach a host's automation.
    const float notANumber[] = { nan, -nan, std::numeric_limits<float>::signaling_NaN() };

    // setValue and setValueNotifyingHost are separate paths into the parameter, and both must keep
    // the last value.
    for (const bool notifying : { false, true })
    {
        SCOPED_TRACE (notifying ? "setValueNotifyingHost" : "setValue");
        PluvikonAudioProcessor processor;
        StateTesting::setPercent (processor, "mix", 64.0f);
        auto* parameter = processor.parameters.getParameter ("mix");
        auto* mix = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        ASSERT_NE (mix, nullptr);

        for (const float value : notANumber)
        {
            if (notifying)
                parameter->setValueNotifyingHost (value);
            else
                parameter->setValue (value);

            // After each NaN, the normalised value, the plain value, the display text, the saved
            // text and percentOf must all still show 64.
            EXPECT_FLOAT_EQ (parameter->getValue(), 0.64f);
            EXPECT_FLOAT_EQ (mix->get(), 64.0f);
            EXPECT_EQ (parameter->getCurrentValueAsText(), "64");
            EXPECT_EQ (savedParameter (processor, "mix"), R"(<PARAM id="mix" value="64.0"/>)");
            EXPECT_FLOAT_EQ (StateTesting::percentOf (processor, "mix"), 64.0f);
        }

        for (const float value : { inf, -inf })
        {
            parameter->setValueNotifyingHost (value);
            // An infinity is already clamped to one end of the range before it arrives, so either
            // end is accepted as long as the percent stays finite.
            EXPECT_TRUE (parameter->getValue() == 0.0f || parameter->getValue() == 1.0f);
            EXPECT_TRUE (std::isfinite (StateTesting::percentOf (processor, "mix")));
        }
    }
}
