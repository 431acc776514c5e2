#include "EngineTestSupport.h"
#include "StateTestSupport.h"
#include "shared/OutsideText.h"
#include "support/HostileStateTexts.h"
#include "support/StatePromises.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace EngineTesting;
using namespace StateTesting;

namespace
{
class PluginState : public ProcessorTest
{
};

std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

// A processor frozen with the sample record and both parameters moved off their defaults: every rejected
// block below must leave all of that exactly as it was.
void makeFrozen (PluvikonAudioProcessor& processor)
{
    setPercent (processor, "influence", 37.0f);
    setPercent (processor, "mix", 64.0f);
    processor.storeFrozenWeather (sampleRecord());
}

TEST_F (PluginState, SavesJucesXmlBlockByteForByte)
{
    PluvikonAudioProcessor processor;
    makeFrozen (processor);

    // The destination's old contents and size must not survive.
    juce::MemoryBlock block (5000);
    block.fillWith (0xAB);
    processor.getStateInformation (block);

    const std::string expectedText =
        R"(<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="1">)"
        R"(<PARAM id="influence" value="37.0"/><PARAM id="mix" value="64.0"/>)"
        R"(<Frozen t="-3.5" r="1.25" s="0.5" w="7.75" g="12.5" h="81.0" c="64.0" p="1002.25" d="0.0" k="2.0" )"
        R"(name="F&#252;ssen &lt;Allg&#228;u&gt; &amp; &quot;Co&quot;" time="1765700000123"/></STATE>)";

    ASSERT_EQ (block.getSize(), 8 + expectedText.size() + 1);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = (juce::uint32) bytes[4] | (juce::uint32) bytes[5] << 8 |
                        (juce::uint32) bytes[6] << 16 | (juce::uint32) bytes[7] << 24;
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (textOf (block), expectedText);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST_F (PluginState, SavesNoFrozenChildWhileLiveAndRestoringThatSwitchesFreezingOff)
{
    PluvikonAudioProcessor live;
    const auto block = save (live);
    EXPECT_EQ (textOf (block),
               R"(<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="1">)"
               R"(<PARAM id="influence" value="100.0"/><PARAM id="mix" value="100.0"/></STATE>)");

    PluvikonAudioProcessor frozen;
    makeFrozen (frozen);
    restore (frozen, block);

    EXPECT_FALSE (frozen.freezeActive.load());
    EXPECT_TRUE (sameRecord (frozenRecordOf (frozen), FrozenWeather()));
    EXPECT_EQ (frozen.getFrozenPlaceName(), "");
    EXPECT_FLOAT_EQ (percentOf (frozen, "influence"), 100.0f);
    EXPECT_FLOAT_EQ (percentOf (frozen, "mix"), 100.0f);
}

TEST_F (PluginState, RoundTripGivesBackTheFrozenWeatherAndParametersOnAFreshInstance)
{
    juce::MemoryBlock block;
    {
        PluvikonAudioProcessor original;
        makeFrozen (original);
        block = save (original);
    }

    PluvikonAudioProcessor fresh;
    restore (fresh, block);

    EXPECT_TRUE (fresh.freezeActive.load());
    EXPECT_TRUE (sameRecord (frozenRecordOf (fresh), sampleRecord()));
    EXPECT_EQ (fresh.frozenObservation.load(), sampleRecord().observation);
    EXPECT_EQ (fresh.getCurrentWeather(), sampleRecord().observation);
    EXPECT_EQ (fresh.getFrozenPlaceName(), juce::String::fromUTF8 (sampleRecord().placeName.c_str()));
    EXPECT_FLOAT_EQ (percentOf (fresh, "influence"), 37.0f);
    EXPECT_FLOAT_EQ (percentOf (fresh, "mix"), 64.0f);

    // The live tree holds neither the record nor the version: the next save writes each once.
    EXPECT_FALSE (fresh.parameters.state.getChildWithName (frozenId).isValid());
    EXPECT_FALSE (fresh.parameters.state.hasProperty (stateVersionId));
    EXPECT_EQ (save (fresh), block);
}

TEST_F (PluginState, IgnoresBlocksThatAreNotOursAsAWhole)
{
    const auto good = stateDocument (5.0f, 6.0f, frozenElement (allTenLetters));
    const auto goodBlock = blockAround (good);

    auto withLength = [&] (juce::uint32 length)
    {
        auto block = goodBlock;
        auto* bytes = static_cast<unsigned char*> (block.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (unsigned char) (length >> (8 * i));
        return block;
    };
    auto firstBytes = [&] (size_t n) { return juce::MemoryBlock (goodBlock.getData(), n); };
    auto wrongMagic = goodBlock;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "one byte", firstBytes (1) },
        { "8 bytes: header only", firstBytes (8) },
        { "another magic", wrongMagic },
        { "zero length", withLength (0) },
        { "length with the top bit set", withLength (0x80000000u | (juce::uint32) good.size()) },
        { "length -1", withLength (0xFFFFFFFFu) },
        { "text that is no XML", blockAround ("weather, frozen") },
        { "text that is not UTF-8",
          blockAround (stateDocument (5.0f, 6.0f, frozenElement (allTenLetters) + "<a n=\"\xff\xfe\"/>")) },
        { "a lead byte without its continuation",
          blockAround (stateDocument (5.0f, 6.0f, frozenElement (allTenLetters + " name=\"\xe6\x9d\"/>"))) },
        { "XML cut in the middle of a tag", blockAround (good.substr (0, good.size() / 2)) },
        { "another root tag",
          blockAround (stateDocument (5.0f, 6.0f, frozenElement (allTenLetters), "STATES")) },
        { "a root tag of another plug-in", blockAround (xmlDeclaration + "<PARAMETERS/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluvikonAudioProcessor processor;
        makeFrozen (processor);
        const auto before = save (processor);

        restore (processor, c.block);

        EXPECT_EQ (save (processor), before);
        EXPECT_TRUE (processor.freezeActive.load());
        EXPECT_TRUE (sameRecord (frozenRecordOf (processor), sampleRecord()));
        EXPECT_EQ (processor.frozenObservation.load(), sampleRecord().observation);
        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), 37.0f);
    }

    PluvikonAudioProcessor processor;
    makeFrozen (processor);
    const auto before = save (processor);
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (save (processor), before);

    // The good block itself is accepted, so the cases above fail for their own reason.
    restore (processor, goodBlock);
    EXPECT_FLOAT_EQ (percentOf (processor, "influence"), 5.0f);
}

// A length beyond the block reads only what is there; a length inside it reads only that much.
TEST_F (PluginState, ReadsTheShorterOfTheLengthFieldAndTheBlock)
{
    const auto text = stateDocument (21.0f, 22.0f);

    auto longer = blockAround (text);
    static_cast<unsigned char*> (longer.getData())[6] = 0x7F; // claims megabytes of text
    PluvikonAudioProcessor processor;
    restore (processor, longer);
    EXPECT_FLOAT_EQ (percentOf (processor, "influence"), 21.0f);

    // Garbage after the declared length is never read.
    auto padded = blockAround (text);
    padded.append ("<garbage", 8);
    const auto declared = (juce::uint32) text.size() + 1; // the text and its zero byte
    for (int i = 0; i < 4; ++i)
        static_cast<unsigned char*> (padded.getData())[4 + i] = (unsigned char) (declared >> (8 * i));
    PluvikonAudioProcessor other;
    restore (other, padded);
    EXPECT_FLOAT_EQ (percentOf (other, "mix"), 22.0f);
}

TEST_F (PluginState, AcceptsARootTagThatDiffersOnlyInCase)
{
    for (const char* tag : { "state", "State", "sTaTe" })
    {
        SCOPED_TRACE (tag);
        PluvikonAudioProcessor processor;
        restore (processor, blockAround (stateDocument (12.0f, 13.0f, frozenElement (allTenLetters), tag)));
        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), 12.0f);
        EXPECT_FLOAT_EQ (percentOf (processor, "mix"), 13.0f);
        EXPECT_TRUE (processor.freezeActive.load());
    }
}

TEST_F (PluginState, RestoresAlikeWithAnyStateVersionOrNone)
{
    for (const char* version : { "", R"( stateVersion="1")", R"( stateVersion="7")", R"( stateVersion="x")" })
    {
        SCOPED_TRACE (version);
        PluvikonAudioProcessor processor;
        restore (processor,
                 blockAround (stateDocument (44.0f, 55.0f, frozenElement (allTenLetters), "STATE", version)));

        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), 44.0f);
        EXPECT_FLOAT_EQ (percentOf (processor, "mix"), 55.0f);
        EXPECT_TRUE (processor.freezeActive.load());
        EXPECT_FLOAT_EQ (frozenRecordOf (processor).observation.temperature, 12.5f);
        EXPECT_FALSE (processor.parameters.state.hasProperty (stateVersionId));
        EXPECT_FALSE (processor.parameters.state.getChildWithName (frozenId).isValid());
    }
}

// Each stored value is clamped into what the engine can play; a rounded condition goes halves upward.
TEST_F (PluginState, ClampsStoredValues)
{
    const struct
    {
        std::array<double, 10> values; // t, r, s, w, g, h, c, p, d, k
        WeatherObservation expected;
    } cases[] = {
        // the Part's mixed case: hot, negative rain, gust under wind, low pressure, d above a half, k 1.6
        { { 100, -3, 0, 5, 1, 50, 20, 500, 0.7, 1.6 }, { 60, 0, 0, 5, 5, 50, 20, 800, true, 2 } },
        { { -200, 900, 1000, 500, 999, -5, 101, 2000, 0.5, -0.6 },
          { -90, 500, 100, 120, 150, 0, 100, 1100, false, 0 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 1, 0.5 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 1 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 0.51, 0.49 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 0 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, -1, 1.5 }, { 20, 0, 0, 2, 3, 50, 20, 1013, false, 2 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 1, 1e300 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 2 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 1, -1e300 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 0 } },
        { { 59.99, 0, 0, 120, 0, 50, 20, 1013, 1, 1.49 }, { 59.99f, 0, 0, 120, 120, 50, 20, 1013, true, 1 } },
    };

    for (const auto& c : cases)
    {
        WeatherObservation observation;
        ASSERT_TRUE (clampStoredObservation (c.values, observation));
        EXPECT_EQ (observation, c.expected) << "t=" << c.values[0] << " k=" << c.values[9];
    }
}

TEST_F (PluginState, RefusesStoredValuesThatAreNotFinite)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (size_t field = 0; field < 10; ++field)
        for (const double bad : { nan, inf, -inf })
        {
            std::array<double, 10> values { 20, 0, 0, 2, 3, 50, 20, 1013, 1, 0 };
            values[field] = bad;
            WeatherObservation observation = worstCaseWeather();
            EXPECT_FALSE (clampStoredObservation (values, observation)) << "field " << field;
            EXPECT_EQ (observation, worstCaseWeather()) << "untouched";
        }
}

// The same clamps reached from a saved block, as the Part's examples give them.
TEST_F (PluginState, RestoresClampedValuesFromABlock)
{
    const struct
    {
        const char* attributes;
        float temperature, precipitation, gust, pressure;
        bool isDay;
        int condition;
    } cases[] = {
        { R"(t="100" r="-3" s="0" w="5" g="1" h="50" c="20" p="500" d="0.7" k="1.6")", 60, 0, 5, 800, true,
          2 },
        { R"(t="1" r="0" s="0" w="1" g="2" h="50" c="20" p="1000" d="0" k="-0.6")", 1, 0, 2, 1000, false, 0 },
        { R"(t="1" r="0" s="0" w="1" g="2" h="50" c="20" p="1000" d="0.5" k="0.5")", 1, 0, 2, 1000, false,
          1 },
        { R"(t=" 7.5" r="2e1" s="0" w="1" g="2" h="50" c="20" p="1e9" d="1" k="2")", 7.5f, 20, 2, 1100, true,
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        PluvikonAudioProcessor processor;
        restore (processor, blockAround (stateDocument (1.0f, 2.0f, frozenElement (c.attributes))));

        ASSERT_TRUE (processor.freezeActive.load());
        const auto record = frozenRecordOf (processor);
        EXPECT_FLOAT_EQ (record.observation.temperature, c.temperature);
        EXPECT_FLOAT_EQ (record.observation.precipitation, c.precipitation);
        EXPECT_FLOAT_EQ (record.observation.gust, c.gust);
        EXPECT_FLOAT_EQ (record.observation.pressure, c.pressure);
        EXPECT_EQ (record.observation.isDay, c.isDay);
        EXPECT_EQ (record.observation.condition, c.condition);
        EXPECT_EQ (processor.frozenObservation.load(), record.observation);
    }
}

// A record that cannot be used switches freezing off, while the parameters of the same block still apply.
TEST_F (PluginState, AnUnusableFrozenRecordSwitchesFreezingOffButRestoresTheParameters)
{
    const std::pair<const char*, const char*> letters[] = { { "t", "12.5" }, { "r", "0.5" },  { "s", "0" },
                                                            { "w", "4" },    { "g", "9" },    { "h", "70" },
                                                            { "c", "40" },   { "p", "1005" }, { "d", "1" },
                                                            { "k", "1" } };
    auto attributesWith = [&] (const char* changed, const char* value)
    {
        std::string text;
        for (const auto& [letter, usual] : letters)
        {
            const bool isChanged = std::strcmp (letter, changed) == 0;
            if (isChanged && value == nullptr)
                continue;
            text += std::string (letter) + "=\"" + (isChanged ? value : usual) + "\" ";
        }
        return text;
    };

    std::vector<std::string> unusable;
    for (const auto& letter : letters)
        unusable.push_back (attributesWith (letter.first, nullptr)); // each letter left out in turn
    for (const char* bad : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999" })
        unusable.push_back (attributesWith ("p", bad));

    for (const auto& attributes : unusable)
    {
        SCOPED_TRACE (attributes);
        PluvikonAudioProcessor processor;
        makeFrozen (processor);

        restore (processor, blockAround (stateDocument (3.0f, 4.0f, frozenElement (attributes))));

        EXPECT_FALSE (processor.freezeActive.load());
        EXPECT_TRUE (sameRecord (frozenRecordOf (processor), FrozenWeather()));
        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), 3.0f);
        EXPECT_FLOAT_EQ (percentOf (processor, "mix"), 4.0f);
        EXPECT_FALSE (processor.parameters.state.getChildWithName (frozenId).isValid());
    }
}

// JUCE's parameter tree brings a stored value into the range; a value that is no number at all would reach
// the host as one, so it gives the default instead.
TEST_F (PluginState, RestoresParameterValuesIntoTheirRange)
{
    const struct
    {
        const char* stored;
        float expected;
    } cases[] = {
        { "42", 42.0f },  { "42.4", 42.0f }, { "250", 100.0f }, { "-5", 0.0f },     { "inf", 100.0f },
        { "-inf", 0.0f }, { "nan", 100.0f }, { "NaN", 100.0f }, { "-nan", 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        PluvikonAudioProcessor processor;
        setPercent (processor, "influence", 10.0f);
        restore (processor, blockAround (xmlDeclaration + "<STATE><PARAM id=\"influence\" value=\"" +
                                         c.stored + "\"/></STATE>"));
        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), c.expected);
        EXPECT_FLOAT_EQ (processor.parameters.getParameter ("influence")->getValue(), c.expected / 100.0f);
        EXPECT_FLOAT_EQ (percentOf (processor, "mix"), 100.0f) << "missing from the block: its default";
    }
}

TEST_F (PluginState, ReadsNameAndTimeOrTheirDefaults)
{
    constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
    constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
    const struct
    {
        std::string extra;
        std::string name;
        juce::int64 time;
    } cases[] = {
        { "", "", 0 },
        { R"(name="Kyoto")", "Kyoto", 0 },
        { R"(time="1765700000123")", "", 1765700000123 },
        { R"(name="&#26481;&#20140;" time="-5")", "\xe6\x9d\xb1\xe4\xba\xac", -5 },
        { R"(time="12.9")", "", 12 },
        { R"(time="soon")", "", 0 },
        // far beyond 64 bits: saturates instead of wrapping round to an arbitrary moment
        { R"(time="99999999999999999999999")", "", int64Max },
        { R"(time="-99999999999999999999999")", "", int64Min },
        { R"(time="-9223372036854775808")", "", int64Min },
        { R"(time="9223372036854775807")", "", int64Max },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra);
        PluvikonAudioProcessor processor;
        restore (processor,
                 blockAround (stateDocument (1.0f, 1.0f, frozenElement (allTenLetters + " " + c.extra))));
        ASSERT_TRUE (processor.freezeActive.load());
        const auto record = frozenRecordOf (processor);
        EXPECT_EQ (record.placeName, c.name);
        EXPECT_EQ (record.time, c.time);
        EXPECT_EQ (processor.getFrozenPlaceName().toStdString(), c.name);
    }
}

// A name saved with the two halves of a character as separate references, or with a half alone, costs at
// most that character: the parameters and the freeze come back whole. The block saved next writes the name
// as JUCE writes it now, one reference per character, and reads back to the same bytes.
TEST_F (PluginState, SurrogateReferencesInTheNameCostNothingButABadCharacter)
{
    const std::string tower = "\xf0\x9f\x97\xbc", replacement = "\xef\xbf\xbd";
    const struct
    {
        std::string written;
        std::string name;
        std::string savedAs;
    } cases[] = {
        { "Tokyo &#55357;&#56828;", "Tokyo " + tower, "Tokyo &#128508;" },
        { "Tokyo &#xD83D;&#xDDFC;", "Tokyo " + tower, "Tokyo &#128508;" },
        { "&#55362;&#57271;&#23478;", "\xf0\xa0\xae\xb7\xe5\xae\xb6", "&#134071;&#23478;" },
        { "A&#55296;B", "A" + replacement + "B", "A&#65533;B" },
        { "&#56828;&#55357;", replacement + replacement, "&#65533;&#65533;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        const auto restoredWith = [] (const std::string& name)
        {
            return R"(<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="1">)"
                   R"(<PARAM id="influence" value="37.0"/><PARAM id="mix" value="64.0"/>)"
                   R"(<Frozen t="-3.5" r="1.25" s="0.5" w="7.75" g="12.5" h="81.0" c="64.0" p="1002.25" d="0.0" )"
                   R"(k="2.0" name=")" +
                   name + R"(" time="1765700000123"/></STATE>)";
        };

        PluvikonAudioProcessor fresh;
        restore (fresh, blockAround (restoredWith (c.written)));

        auto expected = sampleRecord();
        expected.placeName = c.name;
        EXPECT_TRUE (fresh.freezeActive.load());
        EXPECT_TRUE (sameRecord (frozenRecordOf (fresh), expected));
        EXPECT_EQ (fresh.frozenObservation.load(), expected.observation);
        EXPECT_EQ (fresh.getFrozenPlaceName(), juce::String::fromUTF8 (c.name.c_str()));
        EXPECT_FLOAT_EQ (percentOf (fresh, "influence"), 37.0f);
        EXPECT_FLOAT_EQ (percentOf (fresh, "mix"), 64.0f);

        const auto saved = save (fresh);
        EXPECT_EQ (textOf (saved), restoredWith (c.savedAs));

        PluvikonAudioProcessor next;
        restore (next, saved);
        EXPECT_TRUE (sameRecord (frozenRecordOf (next), expected));
        EXPECT_EQ (save (next), saved);
    }
}

TEST_F (PluginState, RestoringAUsableRecordWhileFrozenReplacesWeatherNameAndTime)
{
    PluvikonAudioProcessor processor;
    makeFrozen (processor);

    restore (processor, blockAround (stateDocument (
                            1.0f, 1.0f, frozenElement (allTenLetters + R"( name="Oslo" time="42")"))));

    const auto record = frozenRecordOf (processor);
    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_FLOAT_EQ (record.observation.temperature, 12.5f);
    EXPECT_EQ (processor.frozenObservation.load(), record.observation);
    EXPECT_EQ (record.placeName, "Oslo");
    EXPECT_EQ (record.time, 42);
}

// This plug-in never writes two records, but a hand-edited or foreign block may. The first one counts; none
// may stay in the live tree, or every later save would carry it beside the real record.
TEST_F (PluginState, ReadsTheFirstOfSeveralFrozenRecordsAndKeepsNoneInTheLiveTree)
{
    const auto first = frozenElement (allTenLetters + R"( name="first" time="1")");
    const auto second =
        frozenElement (R"(t="-40" r="0" s="0" w="0" g="0" h="0" c="0" p="900" d="0" k="0" name="second")");
    const auto broken = frozenElement (R"(t="1")");

    PluvikonAudioProcessor processor;
    restore (processor, blockAround (stateDocument (8.0f, 9.0f, first + second + broken + second)));

    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_EQ (frozenRecordOf (processor).placeName, "first");
    EXPECT_EQ (processor.parameters.state.getNumChildren(), 2) << "only the two parameters";

    const auto saved = textOf (save (processor));
    EXPECT_NE (saved.find ("name=\"first\""), std::string::npos);
    EXPECT_EQ (saved.find ("second"), std::string::npos);
    EXPECT_EQ (saved.find ("<Frozen"), saved.rfind ("<Frozen")) << "one record in the next save";

    // An unusable first record switches freezing off even when a usable one follows.
    restore (processor, blockAround (stateDocument (8.0f, 9.0f, broken + first)));
    EXPECT_FALSE (processor.freezeActive.load());
    EXPECT_FALSE (processor.parameters.state.getChildWithName (frozenId).isValid());
}

TEST_F (PluginState, WritesAndReadsTheFrozenElement)
{
    const auto tree = writeFrozenWeather (sampleRecord());
    ASSERT_TRUE (tree.hasType (frozenId));

    const char* order[] = { "t", "r", "s", "w", "g", "h", "c", "p", "d", "k", "name", "time" };
    ASSERT_EQ (tree.getNumProperties(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), order[i]);

    FrozenWeather back;
    ASSERT_TRUE (readFrozenWeather (tree, back));
    EXPECT_TRUE (sameRecord (back, sampleRecord()));

    FrozenWeather untouched = sampleRecord();
    untouched.placeName = "kept";
    EXPECT_FALSE (readFrozenWeather (juce::ValueTree(), untouched));
    auto missing = tree.createCopy();
    missing.removeProperty ("k", nullptr);
    EXPECT_FALSE (readFrozenWeather (missing, untouched));
    EXPECT_EQ (untouched.placeName, "kept");
}

// Blocks that once stalled every later save, planted a value that is no number in a parameter, or made the
// plug-in save what its own reader refused: each is refused as a whole or restored to only what the plug-in
// itself writes; once the user has moved a parameter and frozen the weather, the block saved next is small
// and reads back to the same bytes on a fresh instance.
TEST_F (PluginState, HostileBlocksLeaveOnlyWhatThePluginWrites)
{
    const auto sampleName = sampleRecord().placeName;
    const auto cutName = HostileStateTexts::repeated ("\xe6\x9d\xb1", maxOutsideTextChars);
    struct Expected
    {
        float influence, mix;
        bool frozen;
        std::string name;
    };
    const Expected unchanged { 37.0f, 64.0f, true, sampleName }, nothingOfOurs { 100.0f, 100.0f, false, "" };

    const std::map<std::string, Expected> expected {
        { "90 000 empty attributes on the root", unchanged },
        { "a value that is no number in a child tagged X", nothingOfOurs },
        { "a value that is no number in a child tagged param", nothingOfOurs },
        { "a value that is no number in a later child tagged Y", { 100.0f, 50.0f, false, "" } },
        { "252 foreign children", nothingOfOurs },
        { "a place name of 140 000 CJK characters", { 5.0f, 50.0f, true, cutName } },
        { "a place name of character references up to the cap", { 5.0f, 50.0f, true, cutName } },
        { "a place name of surrogate pairs up to the cap",
          { 5.0f, 50.0f, true, HostileStateTexts::repeated ("\xf0\x9f\x97\xbc", maxOutsideTextChars) } },
        { "a place name of lone surrogates up to the cap",
          { 5.0f, 50.0f, true, HostileStateTexts::repeated ("\xef\xbf\xbd", maxOutsideTextChars) } },
        { "attributes at the reader's bounds", { 5.0f, 50.0f, false, "" } },
    };

    for (const auto& [what, text] : HostileStateTexts::hostileStateTexts())
    {
        SCOPED_TRACE (what);
        ASSERT_EQ (expected.count (what), 1u);
        const auto& e = expected.at (what);

        PluvikonAudioProcessor processor;
        makeFrozen (processor);
        restore (processor, blockAround (text));

        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), e.influence);
        EXPECT_FLOAT_EQ (percentOf (processor, "mix"), e.mix);
        EXPECT_EQ (processor.freezeActive.load(), e.frozen);
        EXPECT_EQ (frozenRecordOf (processor).placeName, e.name);
        EXPECT_LE (processor.parameters.state.getNumChildren(), 2)
            << "the live tree holds the parameters only";

        setPercent (processor, "influence", 5.0f);
        if (!processor.freezeActive.load())
            processor.storeFrozenWeather (sampleRecord());

        const auto block = save (processor);
        const auto saved = textOf (block);
        EXPECT_LE (std::count (saved.begin(), saved.end(), '<'), 6);
        EXPECT_LT (block.getSize(), 4096u);

        PluvikonAudioProcessor fresh;
        restore (fresh, block);
        EXPECT_EQ (save (fresh), block);
        EXPECT_TRUE (fresh.freezeActive.load());
        EXPECT_FLOAT_EQ (percentOf (fresh, "influence"), 5.0f);
        EXPECT_FLOAT_EQ (percentOf (fresh, "mix"), e.mix);
    }
}

// Whatever the plug-in holds, its reader reads what it saves back to the same values, and saving again
// gives the same bytes: names of any length and content, from none to a mebibyte, included.
TEST_F (PluginState, WhatItSavesReadsBackToTheSameValuesAndBytes)
{
    using HostileStateTexts::repeated;
    const std::string names[] = {
        "",
        "Kyoto",
        "F\xc3\xbcssen <Allg\xc3\xa4u> & \"Co\" 'x' =;#",
        "line\nbreak\r\t\x01\x7f\xc2\x85\xe2\x80\xa8\xe2\x80\xa9 end",
        std::string ("\xff\xfe\xc3\x28\xed\xa0\x80\xf4\x90\x80\x80", 11) + "bytes that are no UTF-8",
        repeated ("\xf0\x9f\x8c\xa7", 300),
        repeated ("\xe6\x9d\xb1", 140000),
        repeated ("A", 1 << 20),
    };

    PluvikonAudioProcessor writer, reader;
    juce::Random random (20261215);
    auto randomBytes = [&random] (size_t count)
    {
        std::string bytes (count, '\0');
        for (auto& b : bytes)
            b = (char) random.nextInt (256);
        return bytes;
    };

    constexpr size_t headerBytes = 10 * 4 + 8 + 3; // values, time, flags and the two parameters
    for (int round = 0; round < 300; ++round)
    {
        auto input = randomBytes (headerBytes);
        input[headerBytes - 3] |= 1; // mostly frozen, so that the name is saved
        if (round % 10 == 9)
            input[headerBytes - 3] = 0;

        if (round < (int) std::size (names))
            input += names[round];
        else
            input += randomBytes ((size_t) random.nextInt (round % 3 == 0 ? 3000 : 40));

        const auto state = StatePromises::heldStateFrom (input.data(), input.size());
        ASSERT_EQ (StatePromises::roundTrip (writer, reader, state), "") << "round " << round;
    }
}
} // namespace

namespace
{
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOfBits (std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Floats from lowest to highest: both ends and their neighbours, the zeros, the smallest and the subnormal
// floats, the neighbours of the magnitudes at which JUCE changes how it writes a double, and as many again
// drawn at random, half evenly over the values and half evenly over the bit patterns (so mostly tiny ones).
std::vector<float> floatsWithin (float lowest, float highest, juce::Random& random, int drawn)
{
    std::vector<float> candidates { lowest,
                                    std::nextafter (lowest, highest),
                                    highest,
                                    std::nextafter (highest, lowest),
                                    0.0f,
                                    -0.0f,
                                    std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::min(),
                                    std::nextafter (std::numeric_limits<float>::min(), 0.0f) };
    for (const float magnitude : { 1.0e-5f, 1.0e-3f, 0.1f, 1.0f, 10.0f, 100.0f, 1000.0f })
        for (const float sign : { 1.0f, -1.0f })
            for (const float toward : { 0.0f, 1.0e9f })
                candidates.push_back (sign * std::nextafter (magnitude, toward));

    for (int i = 0; i < drawn; ++i)
    {
        const float t = random.nextFloat();
        candidates.push_back (lowest + t * (highest - lowest));

        const float end = random.nextBool() ? highest : lowest;
        const auto magnitudeBits = (std::uint32_t) (random.nextInt64() & 0x7fffffff);
        candidates.push_back (
            std::copysign (floatOfBits (magnitudeBits % (bitsOf (std::abs (end)) + 1)), end));
    }

    std::vector<float> within;
    for (const float v : candidates)
        if (v >= lowest && v <= highest)
            within.push_back (v);
    return within;
}
} // namespace

// The plug-in freezes what the state reader would give back, so that a frozen weather saves, restores and
// saves again to the same bytes: a value in its range is kept, clamping again changes no bit, and the
// double that JUCE writes for it reads back to the same float.
TEST_F (PluginState, ValuesInTheirRangesClampToThemselvesAndReadBackFromTheirText)
{
    const struct
    {
        const char* field;
        float WeatherObservation::*member;
        float lowest, highest;
    } fields[] = {
        { "temperature", &WeatherObservation::temperature, -90.0f, 60.0f },
        { "precipitation", &WeatherObservation::precipitation, 0.0f, 500.0f },
        { "snowfall", &WeatherObservation::snowfall, 0.0f, 100.0f },
        { "wind", &WeatherObservation::wind, 0.0f, 120.0f },
        { "gust", &WeatherObservation::gust, 0.0f, 150.0f },
        { "humidity", &WeatherObservation::humidity, 0.0f, 100.0f },
        { "cloud cover", &WeatherObservation::cloudCover, 0.0f, 100.0f },
        { "pressure", &WeatherObservation::pressure, 800.0f, 1100.0f },
    };

    PluvikonAudioProcessor writer, reader;
    juce::Random random (20260105);
    for (const auto& f : fields)
    {
        SCOPED_TRACE (f.field);
        for (const float value : floatsWithin (f.lowest, f.highest, random, 250))
        {
            StatePromises::HeldState state;
            state.record.valid = true;
            state.record.observation.wind = 0.0f; // the gust may be as low as its range goes
            state.record.observation.*f.member = value;
            if (f.member == &WeatherObservation::wind)
                state.record.observation.gust = std::max (state.record.observation.gust, value);

            WeatherObservation once, twice;
            ASSERT_TRUE (clampStoredObservation (storedValuesOf (state.record.observation), once));
            ASSERT_TRUE (clampStoredObservation (storedValuesOf (once), twice));
            ASSERT_EQ (once, state.record.observation) << std::setprecision (9) << value << " is in range";
            for (const auto& g : fields)
                ASSERT_EQ (bitsOf (twice.*g.member), bitsOf (once.*g.member))
                    << g.field << " of " << std::setprecision (9) << value;

            state.record.observation = once;
            ASSERT_EQ (StatePromises::roundTrip (writer, reader, state), "")
                << std::setprecision (9) << value;
        }
    }
}

// JUCE's own reader of a number in text overflows an int on an exponent of ten digits or more (undefined
// behaviour, which the checked build stops at). A stored value reads as the number it names however long
// its exponent: beyond a double's range it is an infinity, below it a zero.
TEST_F (PluginState, ReadsStoredNumbersWithExponentsOfAnyLength)
{
    const struct
    {
        const char* text;
        float percent;     // the parameter restored from value="text"
        bool frozenUsable; // a Frozen record with t="text"
        float temperature; // then its temperature
    } cases[] = {
        { "1e9999999999", 100.0f, false, 0.0f },
        { "-1e99999999999999999999", 0.0f, false, 0.0f },
        { "1e-9999999999", 0.0f, true, 0.0f },
        { "-5e-00000000000000000001", 0.0f, true, -0.5f },
        { "5e0000000000000000000001", 50.0f, true, 50.0f },
        { " 2.5e+1", 25.0f, true, 25.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        PluvikonAudioProcessor processor;
        auto attributes =
            juce::String (allTenLetters).replace ("t=\"12.5\"", "t=\"" + juce::String (c.text) + "\"");
        restore (processor, blockAround (xmlDeclaration + "<STATE><PARAM id=\"influence\" value=\"" + c.text +
                                         "\"/>" + frozenElement (attributes.toStdString()) + "</STATE>"));

        EXPECT_FLOAT_EQ (percentOf (processor, "influence"), c.percent);
        EXPECT_EQ (processor.freezeActive.load(), c.frozenUsable);
        if (c.frozenUsable)
        {
            EXPECT_FLOAT_EQ (frozenRecordOf (processor).observation.temperature, c.temperature);
        }
    }
}
