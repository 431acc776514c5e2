// The plug-in state through the built VST3, as a host saves and reloads a project. As in the other host
// tests, no instance is ever prepared: preparing starts the weather service, which would reach the real
// services. A host has no freeze switch of its own (it sits in the plug-in's window), so an instance is
// frozen the way a project reload freezes it: its component is handed a state block with a frozen record.
#include "../support/HostileStateTexts.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace
{
const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

const std::string frozenAttributes = R"(t="-3.5" r="1.25" s="0.5" w="7.75" g="12.5" h="81.0" c="64.0" )"
                                     R"(p="1002.25" d="0.0" k="2.0" name="F&#252;ssen" time="1765700000123")";

// The plug-in's own block: magic, length, text, zero byte.
juce::MemoryBlock pluginBlock (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// One change of one parameter, as a host hands it to the processor; it lives on the stack, so it counts no
// references.
class OneParameterChange final : public Steinberg::Vst::IParameterChanges,
                                 public Steinberg::Vst::IParamValueQueue
{
public:
    OneParameterChange (Steinberg::Vst::ParamID parameterId, Steinberg::Vst::ParamValue newValue)
        : id (parameterId)
        , value (newValue)
    {
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index == 0 ? this : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                   Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return Steinberg::kResultFalse;
        sampleOffset = 0;
        pointValue = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue,
                                            Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    const Steinberg::Vst::ParamID id;
    const Steinberg::Vst::ParamValue value;
};

class HostState : public testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (PLUVIKON_VST3_PATH).getFullPathName());
        if (types.size() != 1)
            return {};

        juce::String error;
        return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    }

    // What the host keeps in its project for the instance.
    static juce::MemoryBlock projectState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    // The project reopened as a host reopens it: the instance goes, and a fresh one takes its project state.
    std::unique_ptr<juce::AudioPluginInstance> reopened (std::unique_ptr<juce::AudioPluginInstance> instance)
    {
        const auto project = projectState (*instance);
        instance.reset();
        auto fresh = load();
        if (fresh != nullptr)
            fresh->setStateInformation (project.getData(), (int) project.getSize());
        return fresh;
    }

    // The component's own state inside the host's project state: the plug-in's block, which JUCE's VST3
    // client follows with data of its own.
    static juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
    {
        const auto state = projectState (instance);
        const auto head = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        juce::MemoryBlock component;
        if (head != nullptr)
            if (const auto* child = head->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());
        return component;
    }

    static void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
    {
        juce::XmlElement head ("VST3PluginState");
        head.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (head, state);
        instance.setStateInformation (state.getData(), (int) state.getSize());
    }

    // The XML text of the plug-in's block at the start of the component state, checked for its layout.
    static std::string pluginText (const juce::MemoryBlock& component)
    {
        const auto* bytes = static_cast<const unsigned char*> (component.getData());
        if (component.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
            return "(no plug-in block)";

        const auto length =
            (size_t) bytes[4] | (size_t) bytes[5] << 8 | (size_t) bytes[6] << 16 | (size_t) bytes[7] << 24;
        if (length + 9 > component.getSize() || bytes[8 + length] != 0)
            return "(length field does not fit the block)";
        return std::string (reinterpret_cast<const char*> (bytes) + 8, length);
    }

    // Hands the component's processor one change of the parameter with no audio, as a host flushes its
    // parameter changes: JUCE's VST3 client takes them as it takes those that come with a block. The
    // instance need not be prepared for that, so its weather service stays unstarted.
    static bool sendParameterChange (juce::AudioPluginInstance& instance,
                                     juce::AudioProcessorParameter& parameter, double value)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
        struct FindComponent final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = client.getIComponentPtr();
            }
            Steinberg::Vst::IComponent* component = nullptr;
        } found;
        instance.getExtensions (found);
        auto* component = found.component;
        if (hosted == nullptr || component == nullptr)
            return false;

        Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (component);
        if (processor == nullptr)
            return false;

        OneParameterChange change ((Steinberg::Vst::ParamID) hosted->getParameterID().getLargeIntValue(),
                                   value);
        Steinberg::Vst::ProcessData data;
        data.inputParameterChanges = &change;
        return processor->process (data) == Steinberg::kResultTrue;
    }

    juce::VST3PluginFormat format;
};

TEST_F (HostState, FrozenWeatherAndParametersSurviveSavingAndReloadingTheProject)
{
    auto original = load();
    ASSERT_NE (original, nullptr);

    setComponentState (*original,
                       pluginBlock (declaration +
                                    R"(<STATE stateVersion="1"><PARAM id="influence" value="37.0"/>)"
                                    R"(<PARAM id="mix" value="50.0"/><Frozen )" +
                                    frozenAttributes + "/></STATE>"));
    ASSERT_FLOAT_EQ (original->getParameters()[1]->getValue(), 0.5f);

    // The host moves a parameter after the freeze.
    original->getParameters()[1]->setValueNotifyingHost (0.64f);

    auto reloaded = reopened (std::move (original));
    ASSERT_NE (reloaded, nullptr);

    EXPECT_FLOAT_EQ (reloaded->getParameters()[0]->getValue(), 0.37f);
    EXPECT_FLOAT_EQ (reloaded->getParameters()[1]->getValue(), 0.64f);
    EXPECT_EQ (pluginText (componentState (*reloaded)),
               declaration +
                   R"( <STATE stateVersion="1"><PARAM id="influence" value="37.0"/>)"
                   R"(<PARAM id="mix" value="64.0"/><Frozen )" +
                   frozenAttributes + "/></STATE>");
}

TEST_F (HostState, AProjectSavedUnfrozenSwitchesFreezingOffOnReload)
{
    auto unfrozen = load();
    auto frozen = load();
    ASSERT_NE (unfrozen, nullptr);
    ASSERT_NE (frozen, nullptr);

    unfrozen->getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto project = projectState (*unfrozen);
    const std::string expected = declaration +
                                 R"( <STATE stateVersion="1"><PARAM id="influence" value="25.0"/>)"
                                 R"(<PARAM id="mix" value="100.0"/></STATE>)";
    ASSERT_EQ (pluginText (componentState (*unfrozen)), expected);

    setComponentState (*frozen,
                       pluginBlock (declaration + "<STATE><Frozen " + frozenAttributes + "/></STATE>"));
    ASSERT_NE (pluginText (componentState (*frozen)).find ("<Frozen "), std::string::npos);

    frozen->setStateInformation (project.getData(), (int) project.getSize());

    EXPECT_EQ (pluginText (componentState (*frozen)), expected);
    EXPECT_FLOAT_EQ (frozen->getParameters()[0]->getValue(), 0.25f);
}

// Place names were once saved with the two halves of a character beyond the basic plane as two references,
// or with a half alone: a fresh instance restores the parameters and the freeze whole, the name with the
// character it encodes or with a replacement character, and its project reloads to the same block.
TEST_F (HostState, ANameSavedAsSurrogateReferencesCostsNoMoreThanItsCharacter)
{
    const auto block = [] (const std::string& name)
    {
        return declaration +
               R"( <STATE stateVersion="1"><PARAM id="influence" value="37.0"/><PARAM id="mix" value="64.0"/>)"
               R"(<Frozen t="-3.5" r="1.25" s="0.5" w="7.75" g="12.5" h="81.0" c="64.0" p="1002.25" d="0.0" )"
               R"(k="2.0" name=")" +
               name + R"(" time="1765700000123"/></STATE>)";
    };
    const std::pair<std::string, std::string> cases[] = {
        { "Tokyo &#55357;&#56828;", "Tokyo &#128508;" },
        { "A&#55296;B", "A&#65533;B" },
    };

    for (const auto& [written, savedAs] : cases)
    {
        SCOPED_TRACE (written);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        setComponentState (*instance, pluginBlock (block (written)));

        EXPECT_FLOAT_EQ (instance->getParameters()[0]->getValue(), 0.37f);
        EXPECT_FLOAT_EQ (instance->getParameters()[1]->getValue(), 0.64f);
        EXPECT_EQ (pluginText (componentState (*instance)), block (savedAs));

        auto reloaded = reopened (std::move (instance));
        ASSERT_NE (reloaded, nullptr);
        EXPECT_EQ (pluginText (componentState (*reloaded)), block (savedAs));
    }
}

// A block that is not the plug-in's reaches it through the component and changes nothing.
TEST_F (HostState, AForeignBlockLeavesAFrozenInstanceAsItWas)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    setComponentState (*instance,
                       pluginBlock (declaration + R"(<STATE><PARAM id="mix" value="12.0"/><Frozen )" +
                                    frozenAttributes + "/></STATE>"));
    const auto before = pluginText (componentState (*instance));
    ASSERT_NE (before.find ("<Frozen "), std::string::npos);

    for (const auto& foreign : { pluginBlock (declaration + "<OTHER/>"), pluginBlock ("not XML at all"),
                                 juce::MemoryBlock ("VC2!\0\0\0\0", 8) })
    {
        setComponentState (*instance, foreign);
        EXPECT_EQ (pluginText (componentState (*instance)), before);
        EXPECT_FLOAT_EQ (instance->getParameters()[1]->getValue(), 0.12f);
    }
}

// Blocks that once stalled every later save, planted a value that is no number, or made the plug-in save
// what its own reader refused, handed to a frozen instance as a host hands back a project: the parameters
// stay numbers, and the project saved next reloads on a fresh instance to the same plug-in block.
TEST_F (HostState, HostileBlocksLeaveAProjectThatReloadsTheSame)
{
    for (const auto& [what, text] : HostileStateTexts::hostileStateTexts())
    {
        SCOPED_TRACE (what);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        setComponentState (*instance,
                           pluginBlock (declaration + R"(<STATE><PARAM id="mix" value="12.0"/><Frozen )" +
                                        frozenAttributes + "/></STATE>"));

        setComponentState (*instance, pluginBlock (text));

        for (auto* parameter : instance->getParameters())
        {
            EXPECT_TRUE (std::isfinite (parameter->getValue()));
            EXPECT_NE (parameter->getText (parameter->getValue(), 16).toLowerCase(), "nan");
        }

        const auto saved = pluginText (componentState (*instance));
        EXPECT_LE (std::count (saved.begin(), saved.end(), '<'), 6) << saved.substr (0, 200);
        EXPECT_LT (saved.size(), 4096u);

        auto reloaded = reopened (std::move (instance));
        ASSERT_NE (reloaded, nullptr);
        EXPECT_EQ (pluginText (componentState (*reloaded)), saved);
    }
}

// What a host hands the plug-in that is no number: text typed into its parameter box that reads as none
// (the edit controller's getParamValueByString), and NaN set on the edit controller (setParamNormalized) or
// sent to the processor among its parameter changes. The user's mix stays, and the project saves it.
TEST_F (HostState, WhatIsNoNumberLeavesTheUsersMixInTheProject)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto& mix = *instance->getParameters()[1];
    mix.setValueNotifyingHost (0.64f);
    const std::string savedMix = R"(<PARAM id="mix" value="64.0"/>)";
    ASSERT_NE (pluginText (componentState (*instance)).find (savedMix), std::string::npos);

    for (const char* text : { "nan", "NaN", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (text);
        const float typed = mix.getValueForText (text);
        EXPECT_FLOAT_EQ (typed, 0.64f);
        mix.setValueNotifyingHost (typed); // as a host applies what the box gave
        EXPECT_NE (pluginText (componentState (*instance)).find (savedMix), std::string::npos);
    }

    mix.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN()); // reaches the edit controller
    EXPECT_NE (pluginText (componentState (*instance)).find (savedMix), std::string::npos);

    ASSERT_TRUE (sendParameterChange (*instance, mix, std::numeric_limits<double>::quiet_NaN()));
    const auto saved = pluginText (componentState (*instance));
    EXPECT_NE (saved.find (savedMix), std::string::npos) << saved;
    EXPECT_EQ (juce::String (saved).toLowerCase().indexOf ("nan"), -1) << saved;

    auto reloaded = reopened (std::move (instance));
    ASSERT_NE (reloaded, nullptr);
    EXPECT_FLOAT_EQ (reloaded->getParameters()[1]->getValue(), 0.64f);
}
} // namespace
