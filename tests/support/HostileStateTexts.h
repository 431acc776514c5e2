#pragma once

#include <string>
#include <vector>

// XML texts of state blocks that once stalled a save, planted a value that is no number, or made the plug-in
// write a block its own reader refused; each is within the reader's limits on size, markup and references.
// Shared by the unit tests, the host tests and the benchmarks, so the texts carry no plug-in code.
namespace HostileStateTexts
{
inline const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// A frozen record whose values survive the trip through text and the clamps exactly.
inline const std::string frozenLetters =
    R"(t="-3.5" r="1.25" s="0.5" w="7.75" g="12.5" h="81.0" c="64.0" p="1002.25" d="0.0" k="2.0")";

inline std::string repeated (const std::string& piece, size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The plug-in's own document with influence 5, mix 50 and a frozen record named by the attribute text given
// as it stands in the XML, with whatever goes inside the root before the record.
inline std::string frozenDocument (const std::string& nameAsWritten, const std::string& beforeRecord = {})
{
    return declaration + R"(<STATE stateVersion="1"><PARAM id="influence" value="5.0"/>)" +
           R"(<PARAM id="mix" value="50.0"/>)" + beforeRecord + "<Frozen " + frozenLetters + R"( name=")" +
           nameAsWritten + R"(" time="1765700000123"/></STATE>)";
}

// The root with `count` empty attributes a000000, a000001, ... and then the two parameters.
inline std::string attributeFlood (int count)
{
    std::string text = declaration + "<STATE";
    text.reserve (text.size() + (size_t) count * 11 + 100);
    for (int i = 0; i < count; ++i)
    {
        const auto digits = std::to_string (i);
        text += " a" + std::string (6 - digits.size(), '0') + digits + "=\"\"";
    }
    return text + R"(><PARAM id="influence" value="5.0"/><PARAM id="mix" value="50.0"/></STATE>)";
}

// Foreign children of the root with `perElement` attributes each, `total` in all, names and values long
// enough to fill about `bytes` of text: the most attribute text the reader takes, beside the parameters'.
inline std::string attributesAtTheBounds (int total, int perElement, size_t bytes)
{
    const auto nameLength = bytes / (size_t) total / 2 - 4; // the quotes, "=" and the space
    std::string text = declaration + "<STATE>";
    for (int a = 0; a < total; ++a)
    {
        if (a % perElement == 0)
            text += a == 0 ? "<X" : "/><X";
        const auto digits = std::to_string (a);
        text += " " + std::string (nameLength - digits.size(), 'n') + digits + "=\"" +
                std::string (nameLength, 'v') + "\"";
    }
    return text + R"(/><PARAM id="influence" value="5.0"/><PARAM id="mix" value="50.0"/></STATE>)";
}

struct HostileStateText
{
    const char* name;
    std::string text;
};

// 1 MiB less what the rest of a document needs.
inline constexpr size_t nameBytesWithinTheCap = (1u << 20) - 512;

inline std::vector<HostileStateText> hostileStateTexts()
{
    return {
        { "90 000 empty attributes on the root", attributeFlood (90000) },
        { "a value that is no number in a child tagged X",
          declaration + R"(<STATE><X id="mix" value="nan"/></STATE>)" },
        { "a value that is no number in a child tagged param",
          declaration + R"(<STATE><param id="mix" value="nan"/></STATE>)" },
        { "a value that is no number in a later child tagged Y",
          declaration + R"(<STATE><PARAM id="mix" value="50"/><Y id="mix" value=" -nan"/></STATE>)" },
        // with the freeze and the parameters a user adds, over the reader's bound on markup when saved
        { "252 foreign children", declaration + "<STATE>" + repeated ("<X/>", 252) + "</STATE>" },
        { "a place name of 140 000 CJK characters", frozenDocument (repeated ("\xe6\x9d\xb1", 140000)) },
        { "a place name of character references up to the cap",
          frozenDocument (repeated ("&#26481;", nameBytesWithinTheCap / 8)) },
        // each half of a character beyond the basic plane as a reference of its own, as JUCE's writer wrote
        // texts that juce::JSON had read; and halves without their partners
        { "a place name of surrogate pairs up to the cap",
          frozenDocument (repeated ("&#55357;&#56828;", nameBytesWithinTheCap / 16)) },
        { "a place name of lone surrogates up to the cap",
          frozenDocument (repeated ("&#55357;", nameBytesWithinTheCap / 8)) },
        // with the parameters' four, 256 in all; 32 on one element
        { "attributes at the reader's bounds", attributesAtTheBounds (252, 32, nameBytesWithinTheCap) },
    };
}
} // namespace HostileStateTexts
