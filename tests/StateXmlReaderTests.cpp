/*
 * Checks readOwnStateParts, which takes state text and returns an XML tree that holds only the
 * parts the plug-in writes, or nullptr to refuse the whole text. The first test compares whole
 * results as single-line XML through keptText. The second checks how surrogate references in the
 * Frozen record's name attribute are decoded. The third lists malformed or over-bound texts that
 * must all be refused. The tests use maxStateAttributesPerElement and maxStateAttributes to build
 * inputs just at, and just past, the attribute bounds.
 */
#include "engine/PluginState.h"
#include "engine/StateXmlReader.h"
#include "support/HostileStateTexts.h"

#include <gtest/gtest.h>

#include <string>

using HostileStateTexts::repeated;

namespace
{
// Builds count empty attributes whose names differ only by index, so none is a duplicate; for
// example, attributes (2) gives ` a0="" a1=""`, each with its own leading space.
std::string attributes (int count, const std::string& prefix = "a")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + prefix + std::to_string (i) + "=\"\"";
    return text;
}

// The kept parts as one line of XML, for comparing whole results.
std::string keptText (const std::string& text)
{
    // A null result is the reader's only sign of refusal, so it maps to a marker that no
    // serialized tree can equal.
    const auto kept = readOwnStateParts (text);
    if (kept == nullptr)
        return "(refused)";
    // The header is left out and the output kept to one line, so each expected string is just the
    // root. Non-ASCII characters come out as numeric references, so &#x10FFFF; reads back as
    // &#1114111;.
    return kept->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString();
}

// Only what the plug-in writes survives, whatever else a document holds.
TEST (StateXmlReader, KeepsOnlyThePluginsOwnParts)
{
    const struct
    {
        const char* what;
        std::string text;
        // The expected single-line serialization. In the bound case, each foreign X element is
        // dropped and the root comes out empty, which shows that exactly maxStateAttributes
        // attributes are still accepted.
        std::string kept;
    } cases[] = {
        { "the plug-in's own document",
          R"(<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="1"><PARAM id="influence" value="37.0"/>)"
          R"(<PARAM id="mix" value="64.0"/><Frozen t="1" r="2" s="3" w="4" g="5" h="6" c="7" p="8" d="0" k="1" )"
          R"(name="F&#252;ssen &lt;A&gt; &amp; &quot;Co&quot;" time="42"/></STATE>)",
          R"(<STATE stateVersion="1"><PARAM id="influence" value="37.0"/><PARAM id="mix" value="64.0"/>)"
          R"(<Frozen t="1" r="2" s="3" w="4" g="5" h="6" c="7" p="8" d="0" k="1" )"
          R"(name="F&#252;ssen &lt;A&gt; &amp; &quot;Co&quot;" time="42"/></STATE>)" },
        { "foreign attributes, children and grandchildren",
          R"(<STATE a="1" stateVersion="2"><PARAM id="mix" value="3" extra="4"><PARAM id="x"/></PARAM>)"
          R"(<Frozen t="1" z="2"><Frozen t="9"/></Frozen><Frozen t="5"/><X id="mix" value="nan"/></STATE>)",
          R"(<STATE stateVersion="2"><PARAM id="mix" value="3"/><Frozen t="1"/></STATE>)" },
        { "tags of another case are not the plug-in's",
          R"(<state><param id="mix" value="1"/><frozen t="1"/><PARAM ID="mix" VALUE="2"/></state>)",
          R"(<STATE><PARAM/></STATE>)" },
        { "comments, text, CDATA and single quotes",
          "<!-- before --><STATE stateVersion='1'>text &amp; more<!-- <PARAM id=\"mix\"/> -->"
          "<![CDATA[<PARAM id=\"mix\" value=\"7\"/>]]><PARAM id='mix' value='&apos;8\"'/></STATE> <!-- after -->",
          R"(<STATE stateVersion="1"><PARAM id="mix" value="'8&quot;"/></STATE>)" },
        { "an attribute given twice: the later one",
          R"(<STATE><PARAM id="mix" value="1" value="2"/></STATE>)",
          R"(<STATE><PARAM id="mix" value="2"/></STATE>)" },
        { "character references in every form", R"(<STATE><PARAM id="&#x41;&#66;&#x0043;&#x10FFFF;"/></STATE>)",
          R"(<STATE><PARAM id="ABC&#1114111;"/></STATE>)" },
        { "attributes up to the bound on one element",
          "<STATE>" +
              repeated ("<X" + attributes (maxStateAttributesPerElement) + "/>",
                        maxStateAttributes / maxStateAttributesPerElement) +
              "</STATE>",
          "<STATE/>" },
        { "no XML declaration, empty root", "<STATE/>", "<STATE/>" },
    };

    for (const auto& c : cases)
    {
        // The case's description labels any failing comparison, since all cases share one loop.
        EXPECT_EQ (keptText (c.text), c.kept) << c.what;
    }
}

// Names were once saved as JUCE's writer writes a text that holds the two halves of a character beyond the
// basic plane as two separate codes, which is what juce::JSON makes of an escaped pair in an answer. The
// halves in a row are the character they encode; a half without its partner is a character lost, not a
// reason to lose the whole state.
TEST (StateXmlReader, ReadsSurrogateReferencesInTheRecordsNameAsTheCharactersTheyStandFor)
{
    // tower is the UTF-8 form that a correctly paired high and low half must produce, and
    // replacement is what each half without its partner becomes.
    const std::string tower = "\xf0\x9f\x97\xbc", replacement = "\xef\xbf\xbd";
    const struct
    {
        const char* written;
        std::string name;
    } cases[] = {
        { "Tokyo &#55357;&#56828;", "Tokyo " + tower },
        { "&#xD83D;&#xDDFC;", tower },
        { "&#xd83d;&#56828;", tower },
        { "&#55362;&#57271;", "\xf0\xa0\xae\xb7" },
        { "&#xDBFF;&#xDFFF;", "\xf4\x8f\xbf\xbf" },
        { "A&#55296;B", "A" + replacement + "B" },
        { "&#56828;", replacement },
        { "x&#55357;", "x" + replacement },
        { "&#55357;x", replacement + "x" },
        { "&#55357; &#56828;", replacement + " " + replacement },
        { "&#56828;&#55357;", replacement + replacement },
        { "&#55357;&#55357;&#56828;", replacement + tower },
        { "&#55357;&amp;", replacement + "&" },
        { "&#55357;&#252;", replacement + "\xc3\xbc" },
        { "&#55357;\xf0\x9f\x97\xbc", replacement + tower },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        // Each name sits inside a Frozen element next to a PARAM, so the checks below also show
        // that the name's pairing leaves the record's other attributes and the parameter
        // untouched.
        const auto kept = readOwnStateParts (R"(<STATE><PARAM id="mix" value="64.0"/><Frozen t="1" name=")" +
                                             std::string (c.written) + R"(" time="2"/></STATE>)");
        // ASSERT rather than EXPECT, because a refused or missing element would make the next
        // lines dereference null.
        ASSERT_NE (kept, nullptr);
        const auto* frozen = kept->getChildByName ("Frozen");
        ASSERT_NE (frozen, nullptr);
        EXPECT_EQ (frozen->getStringAttribute ("name").toStdString(), c.name);
        EXPECT_EQ (frozen->getStringAttribute ("t"), "1");
        EXPECT_EQ (frozen->getStringAttribute ("time"), "2");
        // A high half pairs only with a low half that follows it directly. A low half first, or
        // any text, entity or raw bytes after the high half, leaves that half as replacement.
        EXPECT_EQ (kept->getChildByName ("PARAM")->getStringAttribute ("value"), "64.0");
    }
}

// Surrogate references are forgiven only in the first Frozen record's name. In a parameter value,
// a record letter, a foreign element, a second record or text, they refuse the document, as does
// any other fault beside a forgiven half.
TEST (StateXmlReader, RefusesWhatIsNotAWellFormedDocumentWithinTheBounds)
{
    // Builds a root with one X child carrying count attributes, which is used to step just past
    // the per-element bound.
    const auto onOneElement = [] (int count) { return "<STATE><X" + attributes (count) + "/></STATE>"; };
    const std::string root = "<STATE>", end = "</STATE>";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "one attribute more than the bound on one element",
          onOneElement (maxStateAttributesPerElement + 1) },
        { "one attribute more than the bound in all",
          root +
              repeated ("<X" + attributes (maxStateAttributesPerElement) + "/>",
                        maxStateAttributes / maxStateAttributesPerElement) +
              "<Y a=\"\"/>" + end },
        { "90 000 attributes on the root", HostileStateTexts::attributeFlood (90000) },
        { "another root", "<PARAMETERS/>" },
        { "a root whose name only starts like it", "<STATES/>" },
        { "two roots", "<STATE/><STATE/>" },
        { "text after the root", "<STATE/>x" },
        { "text before the root", "x<STATE/>" },
        { "a byte order mark", "\xef\xbb\xbf<STATE/>" },
        { "an unclosed root", "<STATE><PARAM id=\"mix\"/>" },
        { "an unclosed child", root + "<X>" + end },
        { "an end tag of another element", root + "<X></Y>" + end },
        { "an end tag of the root in another case", "<STATE></state>" },
        { "an attribute without a value", "<STATE a/>" },
        { "an attribute without quotes", "<STATE a=1/>" },
        { "an unclosed quote", "<STATE a=\"1/>" },
        { "a '<' in a value", "<STATE a=\"<\"/>" },
        { "an unknown entity", "<STATE a=\"&nbsp;\"/>" },
        { "a named entity in capitals", "<STATE a=\"&AMP;\"/>" },
        { "a reference to character 0", "<STATE a=\"&#0;\"/>" },
        { "a reference to a surrogate", "<STATE a=\"&#xD800;\"/>" },
        { "a surrogate pair in a parameter's value",
          root + "<PARAM id=\"mix\" value=\"&#55357;&#56828;\"/>" + end },
        { "a lone surrogate in a letter of the record", root + "<Frozen t=\"&#55296;\" name=\"x\"/>" + end },
        { "a surrogate in the name of a foreign element", root + "<X name=\"&#55296;\"/>" + end },
        { "a surrogate in the name of a second record",
          root + "<Frozen name=\"x\"/><Frozen name=\"&#55357;&#56828;\"/>" + end },
        { "a surrogate pair in text", root + "&#55357;&#56828;" + end },
        { "a surrogate in the name followed by a bad reference",
          root + "<Frozen name=\"&#55357;&#xDZ;\"/>" + end },
        { "a reference beyond Unicode", "<STATE a=\"&#1114112;\"/>" },
        { "a reference without digits", "<STATE a=\"&#;\"/>" },
        { "a hexadecimal reference with a capital X", "<STATE a=\"&#X41;\"/>" },
        { "a reference with a letter among the digits", "<STATE a=\"&#1a;\"/>" },
        { "a reference without its end", "<STATE a=\"&amp\"/>" },
        { "a bad reference in text", root + "&bad;" + end },
        { "an unclosed comment", root + "<!-- " + end },
        { "an unclosed CDATA section", root + "<![CDATA[" + end },
        { "a declaration that does not end", "<?xml version=\"1.0\"<STATE/>" },
        { "a tag without a name", root + "< >" + end },
        { "an instruction inside", root + "<?pi?>" + end },
        { "empty text", "" },
    };

    // Every case must give the refusal marker, not a partial tree.
    for (const auto& c : cases)
        EXPECT_EQ (keptText (c.text), "(refused)") << c.what;
}
} // namespace
