/*
 * Throws damaged and crafted state blocks and parameter inputs at a prepared processor and
 * requires that StatePromises reports no broken promise for any of them. The random test seeds its
 * mutations from real blocks: a known frozen state, a block saved by a fresh processor and a
 * hand-built document. mutate alters them by truncation, bit flips, false length fields, inserted
 * markup bytes, odd attribute values and repeated slices. The other tests feed fixed lists of odd
 * numbers, typed host text and raw float bit patterns, documents built to exhaust the reader, and
 * UTF-8 cut off at the end of the block. Fixed random seeds make each run feed the same inputs.
 */
#include "EngineTestSupport.h"
#include "StateTestSupport.h"
#include "support/StatePromises.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace EngineTesting;
using namespace StateTesting;

namespace
{
// Feeds hostile state blocks to a prepared, frozen processor; the promises it must keep whatever a block
// holds are those of StatePromises, which the fuzz target checks too.
class HostileStateBlocks : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // The one processor is prepared here and reused for every block a test feeds; feed
        // receives knownState along with each block.
        processor.prepareToPlay (48000.0, 256);
        knownState = StatePromises::knownFrozenState();
        // A fresh processor's saved block gives a second real seed, different from the known
        // frozen one.
        PluvikonAudioProcessor live;
        liveBlock = save (live);
    }

    void feed (const juce::MemoryBlock& block, const std::string& what)
    {
        // An empty broken string means every promise held; taken tells whether the processor
        // accepted the block, and both outcomes are counted.
        const auto outcome = StatePromises::feed (processor, knownState, block.getData(), block.getSize());
        // This ASSERT returns only from feed, so callers check HasFatalFailure to end their loops.
        ASSERT_EQ (outcome.broken, "") << what;
        ++fed;
        if (outcome.taken)
            ++takenCount;
    }

    PluvikonAudioProcessor processor;
    juce::MemoryBlock knownState, liveBlock;
    int fed = 0, takenCount = 0;
};

// Writes length into bytes 4 to 7, lowest byte first, and leaves blocks shorter than 8 bytes
// unchanged: 0x01020304 becomes 04 03 02 01.
juce::MemoryBlock withLengthField (juce::MemoryBlock block, juce::uint32 length)
{
    if (block.getSize() >= 8)
        for (int i = 0; i < 4; ++i)
            static_cast<unsigned char*> (block.getData())[4 + i] = (unsigned char) (length >> (8 * i));
    return block;
}

// Text that number parsers treat differently: spellings of NaN and infinity, exponents out of
// range, the smallest denormal, signs and spaces, hex, doubled signs and points, an empty string,
// and bytes outside ASCII.
const char* const oddNumbers[] = { "nan",   "-nan",     "inf",    "-inf",
                                   "1e999", "-1e999",   "1e308",  "-1e308",
                                   "",      "abc",      "0x10",   "99999999999999999999999999",
                                   "-0",    "4.9e-324", "1e-999", " 5",
                                   "+7",    "--3",      "1.5.5",  "\xff\xfe" };

// One random change of the kinds a damaged or crafted block shows.
juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
{
    // Works on a copy, so each seed stays intact for later rounds.
    auto block = original;
    auto* bytes = static_cast<unsigned char*> (block.getData());
    const int size = (int) block.getSize();
    // Case 4 reads the text as the bytes between the 8-byte header and one final byte; a block of
    // under 9 bytes has none, so only its length field can change.
    if (size < 9)
        return withLengthField (block, (juce::uint32) random.nextInt()); // nothing left to cut into

    switch (random.nextInt (6))
    {
        case 0: // truncated anywhere, header included
            // nextInt (size + 1) gives 0 to size, so the result may be empty or the whole block.
            block.setSize ((size_t) random.nextInt (size + 1));
            break;

        case 1: // bits flipped
            // One to 16 single-bit flips at random positions; hitting the same bit twice restores
            // it.
            for (int n = 1 + random.nextInt (16); --n >= 0;)
                bytes[random.nextInt (size)] ^= (unsigned char) (1 << random.nextInt (8));
            break;

        case 2: // a lying length field
        {
            // Edge lengths: zero, one, both sides of the 32-bit sign boundary, all bits set, the
            // exact text length without and with the final byte (size - 9 and size - 8), one well
            // past the end, and one at random.
            const juce::uint32 lengths[] = { 0u,
                                             1u,
                                             0x7FFFFFFFu,
                                             0x80000000u,
                                             0xFFFFFFFFu,
                                             (juce::uint32) (size - 9),
                                             (juce::uint32) (size - 8),
                                             (juce::uint32) (size + 100),
                                             (juce::uint32) random.nextInt() };
            block = withLengthField (block, lengths[random.nextInt ((int) std::size (lengths))]);
            break;
        }

        case 3: // bytes of XML's own alphabet and worse inserted
        {
            // sizeof - 1 drops only the string's own terminator, so the embedded zero byte stays
            // among the choices.
            const char alphabet[] = "<>/\"'&;=!?[]- \0\x80\xc3\xff#xX0123456789";
            juce::MemoryBlock inserted;
            for (int n = 1 + random.nextInt (32); --n >= 0;)
                inserted.append (alphabet + random.nextInt ((int) sizeof (alphabet) - 1), 1);
            // The insertion point ranges over 0 to size, so it may land inside the header and push
            // its bytes along.
            block.insert (inserted.getData(), inserted.getSize(), (size_t) random.nextInt (size + 1));
            break;
        }

        case 4: // an attribute value replaced by an odd number
        {
            // The new block is rebuilt through blockAround from the edited text, not patched in
            // place.
            auto text = std::string (static_cast<const char*> (original.getData()) + 8, (size_t) size - 9);
            std::vector<size_t> quotes;
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '"')
                    quotes.push_back (i);
            if (quotes.size() >= 2)
            {
                // An even index makes quotes[pair] and quotes[pair + 1] an opening and closing
                // pair: with 5 quotes, nextInt (2) * 2 picks 0 or 2, and the fifth quote is never
                // used.
                const size_t pair = (size_t) random.nextInt ((int) quotes.size() / 2) * 2;
                text.replace (quotes[pair] + 1, quotes[pair + 1] - quotes[pair] - 1,
                              oddNumbers[random.nextInt ((int) std::size (oddNumbers))]);
            }
            block = blockAround (text);
            break;
        }

        default: // a slice repeated
        {
            // from runs 0 to size - 1 and length 1 to size - from, so the slice stays inside the
            // block: with size 20 and from 15, the length is 1 to 5.
            const int from = random.nextInt (size);
            const int length = random.nextInt (size - from) + 1;
            const juce::MemoryBlock slice (bytes + from, (size_t) length);
            // Each of the one to four copies goes to a fresh position in the growing block, header
            // included.
            for (int n = 1 + random.nextInt (4); --n >= 0;)
                block.insert (slice.getData(), slice.getSize(),
                              (size_t) random.nextInt ((int) block.getSize() + 1));
            break;
        }
    }
    return block;
}

TEST_F (HostileStateBlocks, SurviveRandomMutationsOfRealBlocks)
{
    const juce::MemoryBlock seeds[] = {
        knownState,
        liveBlock,
        blockAround (stateDocument (5.0f, 6.0f,
                                    frozenElement (allTenLetters) + frozenElement (R"(t="1")") +
                                        "<Other a=\"1\"><Frozen/></Other>")),
    };

    // With a fixed seed all 3000 rounds repeat exactly, so the round in a failure message
    // reproduces it.
    juce::Random random (20261214);
    for (int round = 0; round < 3000; ++round)
    {
        // Rounds cycle through the three seeds, and each stacks one to three mutations, each
        // applied to the previous result.
        auto block = seeds[round % (int) std::size (seeds)];
        for (int n = 1 + random.nextInt (3); --n >= 0;)
            block = mutate (block, random);
        feed (block, "round " + std::to_string (round));
        // feed's failed ASSERT returns only from feed, so the test ends here instead of piling up
        // further failures.
        if (HasFatalFailure())
            return;
    }

    // Both kinds of outcome were exercised.
    EXPECT_GT (takenCount, 100);
    // Over 100 of each out of 3000 shows the mutations neither break every block nor leave every
    // block acceptable.
    EXPECT_GT (fed - takenCount, 100);
}

TEST_F (HostileStateBlocks, SurviveOddParameterAndWeatherValues)
{
    // Each odd value goes into both named parameters at once, then into each of the ten one-letter
    // attributes of the frozen element in turn, the others keeping their values.
    for (const char* odd : oddNumbers)
    {
        const std::string value = odd;
        feed (blockAround (xmlDeclaration + "<STATE><PARAM id=\"influence\" value=\"" + value +
                           "\"/><PARAM id=\"mix\" value=\"" + value + "\"/></STATE>"),
              "parameters " + value);
        for (const char letter : std::string ("trswghcpdk"))
        {
            auto attributes = juce::String (allTenLetters);
            // at points at the letter of `x="`, so at + 3 is the first character of the value and
            // end its closing quote; only the value between them is replaced.
            const auto at = attributes.indexOf (juce::String::charToString (letter) + "=\"");
            const auto end = attributes.indexOfChar (at + 3, '"');
            attributes = attributes.substring (0, at + 3) + juce::String (value) + attributes.substring (end);
            feed (blockAround (stateDocument (1.0f, 2.0f, frozenElement (attributes.toStdString()))),
                  std::string (1, letter) + "=" + value);
        }
        if (HasFatalFailure())
            return;
    }
}

// What a host hands the parameters: text typed into its parameter box, odd numbers and random bytes among
// it, and values its automation sets, NaNs of every kind among them.
TEST_F (HostileStateBlocks, EveryParameterStaysANumberWhateverTheHostTypesOrSets)
{
    // Besides the odd numbers come four exponents beyond any float or double range, eight raw
    // 4-byte float patterns and 500 random strings.
    std::vector<std::string> inputs (std::begin (oddNumbers), std::end (oddNumbers));
    for (const char* exponent : { "1e9999999999", "-1e9999999999", "1e-9999999999", "5e0000000000000000001" })
        inputs.emplace_back (exponent);
    for (const std::uint32_t bits : { 0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7f800000u, 0xff800000u,
                                      0x3f000000u, 0x00000001u, 0xbf800000u })
        inputs.emplace_back (reinterpret_cast<const char*> (&bits), sizeof (bits));

    juce::Random random (20260107);
    // sizeof - 1 drops only the terminator, keeping the embedded zero byte and the three bytes
    // above ASCII among the choices.
    const char alphabet[] = "0123456789+-.eEinfaINFA %\t\0\xe2\x80\xaf";
    for (int round = 0; round < 500; ++round)
    {
        std::string text;
        // Lengths run from 0 to 23, so empty text is among the inputs.
        for (int n = random.nextInt (24); --n >= 0;)
            text += alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];
        inputs.push_back (text);
    }

    for (const auto& input : inputs)
    {
        // Every input starts from the same known state, so no input's effect carries into the
        // next.
        processor.setStateInformation (knownState.getData(), (int) knownState.getSize());
        // The hex dump names inputs that contain unprintable bytes.
        ASSERT_EQ (StatePromises::hostParameterInput (processor, input.data(), input.size()), "")
            << juce::String::toHexString (input.data(), (int) input.size());
    }
}

// Blocks shaped to exhaust the reader: the limits turn them away quickly, with no crash and no hang.
TEST_F (HostileStateBlocks, SurviveDeepEnormousAndSelfReferencingDocuments)
{
    auto repeated = [] (const std::string& piece, int times)
    {
        std::string text;
        text.reserve (piece.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };

    // Each must make readStateXml return null and still keep feed's promises. The sizes follow
    // from the repeats: 250000 copies of "<a/>" make a million bytes, 300000 copies of "<a>" make
    // 900000, and 1 << 20 gives 1048576 characters. STATE with 256 children counts 257 elements
    // and is refused, while the 100 nested elements accepted below make 101.
    const std::string rejected[][2] = {
        // nesting deep enough to overflow the stack of a recursive reader, yet under the size limit
        { "300000 nested elements", "<STATE>" + repeated ("<a>", 300000) },
        { "a million empty elements", "<STATE>" + repeated ("<a/>", 250000) + "</STATE>" },
        { "257 elements", "<STATE>" + repeated ("<a/>", 256) + "</STATE>" },
        { "text over a mebibyte", "<STATE n=\"" + repeated ("x", 1 << 20) + "\"/>" },
        { "a self-referencing entity", "<!DOCTYPE STATE [<!ENTITY b \"&b;&b;\">]><STATE n=\"&b;\"/>" },
        { "an entity used a hundred thousand times", "<!DOCTYPE STATE [<!ENTITY a \"" + repeated ("a", 64) +
                                                         "\">]><STATE n=\"" + repeated ("&a;", 100000) +
                                                         "\"/>" },
        { "a declaration in lower case", "<!doctype STATE><STATE/>" },
        // each unclosed reference sends JUCE's reader to the end of the text
        { "400000 unclosed entity references", "<STATE>" + repeated ("&", 400000) + "</STATE>" },
        { "a reference too long to be one", "<STATE n=\"&abcdefghijklmnopq;\"/>" },
        // JUCE's reader steps back before the instruction to read the text, and skips it again, forever
        { "an instruction before text inside an element", "<STATE><a><?pi?>text</a></STATE>" },
        { "an instruction after the declaration", "<?xml version=\"1.0\"?><?pi?><STATE/>" },
    };
    // Each row is a description and a document, bound by name.
    for (const auto& [what, text] : rejected)
    {
        const auto block = blockAround (text);
        EXPECT_EQ (readStateXml (block.getData(), (int) block.getSize()), nullptr) << what;
        feed (block, what);
    }

    // The documents accepted here must come back non-null and pass feed too; the place name is
    // 450000 copies of "Ab", 900000 bytes.
    const std::string taken[][2] = {
        { "every reference JUCE writes",
          "<STATE n=\"&amp;&lt;&gt;&quot;&apos;&#252;&#1114111;&#x10FFFF;\"/>" },
        { "100 nested elements", "<STATE>" + repeated ("<a>", 100) + repeated ("</a>", 100) + "</STATE>" },
        { "a place name of 900 kB",
          "<STATE>" + frozenElement (allTenLetters + " name=\"" + repeated ("Ab", 450000) + "\"") +
              "</STATE>" },
    };
    for (const auto& [what, text] : taken)
    {
        const auto block = blockAround (text);
        EXPECT_NE (readStateXml (block.getData(), (int) block.getSize()), nullptr) << what;
        feed (block, what);
    }
    // After the last feed the stored name is the first 128 copies of "Ab", 256 characters, so an
    // oversized name is cut instead of the block being refused.
    EXPECT_EQ (frozenRecordOf (processor).placeName, repeated ("Ab", 128)) << "cut as any text from outside";
}

// UTF-8 cut short at the very end of a block with no zero byte after it: the reader must stay inside.
TEST_F (HostileStateBlocks, SurviveUtf8CutShortAtTheEndOfTheBlock)
{
    // Each tail is a UTF-8 lead byte with fewer continuation bytes than it announces.
    for (const char* tail : { "\xf0", "\xf0\x9f", "\xf0\x9f\x98", "\xe6", "\xc3" })
    {
        const std::string text = "<STATE n=\"" + std::string (tail);
        juce::MemoryBlock block;
        // The block is built by hand: a four-byte marker, then the text's exact length in machine
        // byte order, then the text with no byte after it, so nothing but the cut sequence marks
        // the end.
        block.append ("VC2!", 4);
        const auto length = (juce::uint32) text.size();
        block.append (&length, 4);
        block.append (text.data(), text.size());
        feed (block, "tail of " + std::to_string (std::strlen (tail)) + " bytes");
    }
}
} // namespace
