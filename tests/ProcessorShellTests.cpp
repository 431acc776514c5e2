#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, AcceptsMatchingMonoOrStereoBusesOnly)
{
    using Set = juce::AudioChannelSet;
    PluvikonAudioProcessor processor;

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

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add (c.input);
        if (c.hasOutput)
            layout.outputBuses.add (c.output);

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

    ASSERT_EQ (processor.getParameters().size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto* parameter =
            dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (ids[i]));
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (processor.getParameters()[i], parameter) << "created in this order";
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getLabel(), "%");
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (parameter->range.start, 0.0f);
        EXPECT_FLOAT_EQ (parameter->range.end, 100.0f);
        EXPECT_FLOAT_EQ (parameter->range.interval, 1.0f);
        EXPECT_FLOAT_EQ (parameter->range.skew, 1.0f);
        EXPECT_FLOAT_EQ (parameter->get(), 100.0f);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (
                             static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue()),
                         100.0f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());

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

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
}
