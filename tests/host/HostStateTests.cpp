// The plug-in state through the built VST3, as a host saves and reloads a project. As in the other host
// tests, no instance is ever prepared: preparing starts the weather service, which would reach the real
// services. A host has no freeze switch of its own (it sits in the plug-in's window), so an instance is
// frozen the way a project reload freezes it: its component is handed a state block with a frozen record.
#include "../support/HostileStateTexts.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

    const auto project = projectState (*original);
    original.reset();

    auto reloaded = load();
    ASSERT_NE (reloaded, nullptr);
    reloaded->setStateInformation (project.getData(), (int) project.getSize());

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

        const auto project = projectState (*instance);
        instance.reset();
        auto reloaded = load();
        ASSERT_NE (reloaded, nullptr);
        reloaded->setStateInformation (project.getData(), (int) project.getSize());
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

        const auto project = projectState (*instance);
        instance.reset();
        auto reloaded = load();
        ASSERT_NE (reloaded, nullptr);
        reloaded->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (pluginText (componentState (*reloaded)), saved);
    }
}
} // namespace
