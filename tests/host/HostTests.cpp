// Loads the built Pluvikon.vst3 the way a host does and checks what a host sees. The module is never
// prepared here: preparing starts its weather service, which would talk to the real services.
#include "HostScenarios.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <string>

namespace
{
// Resolves the bundle from a path fixed at build time, so the tests load what the build produced
// and not an installed copy.
juce::File modulePath()
{
    return juce::File (PLUVIKON_VST3_PATH);
}

// Each test gets a fresh scan and instance, made at 48000 Hz with 512-sample blocks, so no state
// carries from one test to the next.
class PluginHost : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, modulePath().getFullPathName());
        // A fatal assertion here ends SetUp, and googletest then skips the test body, so no test
        // reaches a null instance or an empty description.
        ASSERT_EQ (types.size(), 1);
        description = *types[0];

        juce::String error;
        // On failure the format fills error with its reason, which the assertion below prints.
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (PluginHost, DescribesThePlugin)
{
    EXPECT_EQ (description.name, "Pluvikon");
    EXPECT_EQ (description.manufacturerName, "Quillmere");
    EXPECT_EQ (description.version, "1.0.1");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (instance->getName(), "Pluvikon");
}

TEST_F (PluginHost, OffersTwoPercentParameters)
{
    // JUCE's VST3 wrapper adds a host bypass parameter after the plug-in's own.
    const auto& parameters = instance->getParameters();
    // The two plug-in parameters come first, at indices 0 and 1, and the wrapper's bypass is last,
    // at index 2.
    ASSERT_EQ (parameters.size(), 3);
    EXPECT_EQ (parameters[2]->getName (100), "Bypass");

    const struct
    {
        const char* name;
    } expected[] = { { "Weather Influence" }, { "Mix" } };

    for (int i = 0; i < 2; ++i)
    {
        auto* parameter = parameters[i];
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->getLabel(), "%");
        // A default of 1.0 normalised is shown as "100", so both parameters start at their full
        // value.
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), 1.0f);
        EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getText (1.0f, 16), "100");
        EXPECT_EQ (parameter->getText (0.0f, 16), "0");
        EXPECT_EQ (parameter->getText (0.5f, 16), "50");
        // Normalised values map onto 0 to 100 and are shown rounded to whole steps: 0.504 gives
        // 50.4, shown as "50", and 0.996 gives 99.6, shown as "100".
        EXPECT_EQ (parameter->getText (0.504f, 16), "50") << "whole steps of 1";
        EXPECT_EQ (parameter->getText (0.996f, 16), "100") << "whole steps of 1";
    }
}

// A disabled bus is the host's own business in VST3 (it deactivates the bus); the processor's refusal of
// it is tested in process.
TEST_F (PluginHost, AcceptsOnlyMatchingMonoOrStereoBuses)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set input, output;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    // Each case offers one input and one output bus. Only matching mono or stereo pairs pass, so a
    // mismatch or a 5.1 pair must be refused.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription() + " -> " + c.output.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
    }

    // Without any layout request, the instance keeps its default stereo in and stereo out.
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
}

TEST_F (PluginHost, HasFifteenSecondTailOneProgramAndNoMidi)
{
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 15.0);
    // Either zero or one program passes, and program 0 must be current in both cases.
    EXPECT_LE (instance->getNumPrograms(), 1);
    EXPECT_EQ (instance->getCurrentProgram(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

//==============================================================================
// The raw factory, read through the SDK's own interfaces as a host's scanner does.
namespace
{
using namespace Steinberg;

class RawModule
{
public:
    // Opens the shared object inside the bundle directly. RTLD_NOW makes unresolved symbols fail
    // at open time, and RTLD_LOCAL keeps the module's symbols out of the test process. The factory
    // is fetched only after ModuleEntry succeeds, so any failure leaves factory null for the test
    // to assert on.
    RawModule()
    {
        const auto binary = modulePath().getChildFile ("Contents/x86_64-linux/Pluvikon.so");
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
        if (entry != nullptr && getFactory != nullptr && entry (handle))
            factory = getFactory();
    }

    // The factory is released before ModuleExit and dlclose, because its code lives in the library
    // and would be unmapped once it is closed.
    ~RawModule()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            if (auto exitModule = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exitModule();
            dlclose (handle);
        }
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

// Writes the 16 ID bytes as 32 uppercase hex digits. The cast through unsigned char stops bytes
// above 0x7F from sign-extending. Each 4-byte buffer holds two digits and the terminator.
std::string hexOf (const TUID id)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        char byte[4];
        std::snprintf (byte, sizeof (byte), "%02X", (unsigned) (unsigned char) id[i]);
        text += byte;
    }
    return text;
}
} // namespace

TEST (RawFactory, PresentsVendorClassesAndIdentifiers)
{
    RawModule module;
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Quillmere");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    // Exact equality means kUnicode is the only flag bit set.
    EXPECT_EQ (factoryInfo.flags, PFactoryInfo::kUnicode);

    // The processor class is at index 0 and the controller at index 1, matching the order in
    // expected below.
    ASSERT_EQ (module.factory->countClasses(), 2);

    // Class info 2 is read through IPluginFactory2. Querying for it adds a reference, which the
    // release at the end of the test gives back.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               kResultOk);
    ASSERT_NE (factory2, nullptr);

    // On Linux the SDK lays each 32-bit word out most significant byte first.
    const struct
    {
        const char* category;
        const char* classId;
    } expected[] = {
        { "Audio Module Class", "ABCDEF019182FAEB"
                                "516C6D72"
                                "50766B6E" },
        { "Component Controller Class", "ABCDEF011234ABCD"
                                        "516C6D72"
                                        "50766B6E" },
    };

    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].category);
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_EQ (hexOf (info.cid), expected[i].classId);
        EXPECT_STREQ (info.name, "Pluvikon");
        EXPECT_STREQ (info.vendor, "Quillmere");
        EXPECT_STREQ (info.version, "1.0.1");
        EXPECT_STREQ (info.sdkVersion, "VST 3.8.0");
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    }

    // Balances the reference taken by queryInterface. The base factory reference is released by
    // RawModule's destructor.
    factory2->release();
}

// Scenario mode is checked before JUCE or googletest start, and only for exactly one option and
// one name. Otherwise JUCE stays initialised for the whole test run.
int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == hostScenarioOption)
        return runHostScenario (argv[2]);

    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
