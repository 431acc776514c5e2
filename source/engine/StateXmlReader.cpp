#include "engine/StateXmlReader.h"

#include "engine/PluginState.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// What an element of the document is to the plug-in.
enum class Part
{
    root,
    parameter,
    frozen,
    dropped
};

bool isWhitespace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// As JUCE's reader takes names: ASCII letters and digits, "_-:.", and anything beyond ASCII.
bool isNameByte (char c) noexcept
{
    const auto b = (unsigned char) c;
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
           b == '-' || b == ':' || b == '.' || b >= 0x80;
}

bool equalsIgnoringAsciiCase (std::string_view text, std::string_view upperCase) noexcept
{
    return text.size() == upperCase.size() &&
           std::equal (text.begin(), text.end(), upperCase.begin(),
                       [] (char c, char u)
                       { return (c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c) == u; });
}

bool isOwnAttribute (Part part, std::string_view name) noexcept
{
    switch (part)
    {
        case Part::root:
            return name == "stateVersion";
        case Part::parameter:
            return name == "id" || name == "value";
        case Part::frozen:
            return name == "name" || name == "time" ||
                   std::any_of (frozenLetters.begin(), frozenLetters.end(),
                                [name] (const char* letter) { return name == letter; });
        case Part::dropped:
            break;
    }
    return false;
}

void appendUtf8 (std::string& text, juce::juce_wchar c)
{
    char bytes[4];
    const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (c);
    juce::CharPointer_UTF8 (bytes).write (c);
    text.append (bytes, length);
}

bool isSurrogate (juce::juce_wchar c) noexcept
{
    return c >= 0xd800 && c <= 0xdfff;
}

// The value of a character reference's digits: a code point up to U+10FFFF other than 0, surrogates
// included, or 0 when they are no such thing.
juce::juce_wchar codePointOf (std::string_view digits, int base) noexcept
{
    if (digits.empty())
        return 0;

    juce::juce_wchar value = 0;
    for (const char c : digits)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);
        if (digit < 0 || digit >= base)
            return 0;
        value = value * (juce::juce_wchar) base + (juce::juce_wchar) digit;
        if (value > 0x10ffff)
            return 0;
    }
    return value;
}

// One pass over the text with a position that only moves forward: every step costs what it reads.
class OwnPartsReader
{
public:
    explicit OwnPartsReader (std::string_view textToRead)
        : text (textToRead)
    {
    }

    std::unique_ptr<juce::XmlElement> read()
    {
        skipWhitespace();
        if (consume ("<?") && !skipPast ("?>"))
            return {};
        if (!skipMisc() || !consume ("<"))
            return {};

        const auto rootName = readName();
        if (!equalsIgnoringAsciiCase (rootName, stateTreeType))
            return {};

        auto document = std::make_unique<juce::XmlElement> (juce::Identifier (stateTreeType));
        bool isEmpty = false;
        if (!readAttributes (Part::root, document.get(), isEmpty))
            return {};

        if (!isEmpty && !readContentOfRoot (rootName, *document))
            return {};

        if (!skipMisc() || pos != text.size())
            return {};
        return document;
    }

private:
    // Elements nest without recursion: the names of the open ones, the root's first, are on a stack.
    bool readContentOfRoot (std::string_view rootName, juce::XmlElement& document)
    {
        std::vector<std::string_view> open { rootName };
        bool frozenSeen = false;
        while (!open.empty())
        {
            if (!skipCharacterData() || pos == text.size())
                return false;

            if (consume ("<!--"))
            {
                if (!skipPast ("-->"))
                    return false;
            }
            else if (consume ("<![CDATA["))
            {
                if (!skipPast ("]]>"))
                    return false;
            }
            else if (consume ("</"))
            {
                const auto name = readName();
                skipWhitespace();
                if (name != open.back() || !consume (">"))
                    return false;
                open.pop_back();
            }
            else
            {
                ++pos;
                const auto name = readName();
                if (name.empty())
                    return false;

                auto part = Part::dropped;
                if (open.size() == 1 && name == "PARAM")
                    part = Part::parameter;
                else if (open.size() == 1 && name == "Frozen" && !frozenSeen)
                    part = Part::frozen;
                frozenSeen = frozenSeen || part == Part::frozen;

                juce::XmlElement* kept = nullptr;
                if (part != Part::dropped)
                {
                    kept = new juce::XmlElement (part == Part::parameter ? parameterType : frozenId);
                    document.addChildElement (kept);
                }

                bool isEmpty = false;
                if (!readAttributes (part, kept, isEmpty))
                    return false;
                if (!isEmpty)
                    open.push_back (name);
            }
        }
        return true;
    }

    // The attributes of a start tag up to its end; the element's own are set on the kept element.
    bool readAttributes (Part part, juce::XmlElement* kept, bool& isEmpty)
    {
        for (int count = 0;; ++count)
        {
            skipWhitespace();
            isEmpty = consume ("/>");
            if (isEmpty || consume (">"))
                return true;

            const auto name = readName();
            if (name.empty() || count >= maxStateAttributesPerElement ||
                ++attributesRead > maxStateAttributes)
                return false;

            skipWhitespace();
            if (!consume ("="))
                return false;
            skipWhitespace();
            if (!readQuotedValue (part == Part::frozen && name == "name"))
                return false;

            if (kept != nullptr && isOwnAttribute (part, name))
                kept->setAttribute (
                    juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())),
                    juce::String::fromUTF8 (value.data(), (int) value.size()));
        }
    }

    // Decodes a quoted value into `value` in time linear in its length. Only the place name may hold
    // references to surrogates: JUCE's writer wrote them there for names read by juce::JSON, which keeps the
    // two halves of an escaped pair as two codes.
    bool readQuotedValue (bool surrogatesMayStandForCharacters)
    {
        if (pos == text.size() || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const char quote = text[pos++];
        value.clear();
        for (;;)
        {
            const auto run = std::min (text.find_first_of ("<&\"'", pos), text.size());
            value.append (text.substr (pos, run - pos));
            pos = run;
            if (pos == text.size() || text[pos] == '<')
                return false;
            if (text[pos] == quote)
            {
                ++pos;
                return true;
            }
            if (text[pos] != '&')
                value += text[pos++]; // the other quote
            else if (!readReference (value, surrogatesMayStandForCharacters))
                return false;
        }
    }

    // A reference at '&' whose ';' comes within maxStateEntityBytes: one of XML's five named ones or a
    // character reference to a Unicode scalar value other than 0. Where surrogates may stand for characters,
    // a reference to a high surrogate followed at once by one to a low surrogate is the character the two
    // encode, and any other reference to a surrogate is a character lost, U+FFFD.
    bool readReference (std::string& into, bool surrogatesMayStandForCharacters = false)
    {
        auto c = referenceAt (pos);
        if (c == 0 || (isSurrogate (c) && !surrogatesMayStandForCharacters))
            return false;

        if (isSurrogate (c))
            c = characterOfSurrogate (c);
        appendUtf8 (into, c);
        return true;
    }

    // Reads a surrogate's partner when it follows; a reference that is not one is left to be read again.
    juce::juce_wchar characterOfSurrogate (juce::juce_wchar first) noexcept
    {
        constexpr juce::juce_wchar replacementCharacter = 0xfffd;
        if (first >= 0xdc00)
            return replacementCharacter;

        auto after = pos;
        const auto second = pos < text.size() && text[pos] == '&' ? referenceAt (after) : 0;
        if (second < 0xdc00 || second > 0xdfff)
            return replacementCharacter;

        pos = after;
        return 0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00);
    }

    // The character that the reference at `at` stands for, with `at` moved past it; 0 when it is none.
    juce::juce_wchar referenceAt (size_t& at) const noexcept
    {
        const auto end = text.substr (at, (size_t) maxStateEntityBytes).find (';');
        if (end == std::string_view::npos)
            return 0;

        const auto body = text.substr (at + 1, end - 1);
        at += end + 1;

        static constexpr std::pair<std::string_view, char> named[] = {
            { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
        };
        for (const auto& [entity, character] : named)
            if (body == entity)
                return (juce::juce_wchar) character;

        if (body.size() < 2 || body[0] != '#')
            return 0;

        const bool hex = body[1] == 'x';
        return codePointOf (body.substr (hex ? 2 : 1), hex ? 16 : 10);
    }

    // Text between elements is dropped, but its references must be sound.
    bool skipCharacterData()
    {
        for (;;)
        {
            pos = std::min (text.find_first_of ("<&", pos), text.size());
            if (pos == text.size() || text[pos] == '<')
                return true;
            scratch.clear();
            if (!readReference (scratch))
                return false;
        }
    }

    // White space and comments, as may come before and after the root.
    bool skipMisc()
    {
        for (;;)
        {
            skipWhitespace();
            if (!consume ("<!--"))
                return true;
            if (!skipPast ("-->"))
                return false;
        }
    }

    void skipWhitespace() noexcept
    {
        while (pos < text.size() && isWhitespace (text[pos]))
            ++pos;
    }

    std::string_view readName() noexcept
    {
        const auto start = pos;
        while (pos < text.size() && isNameByte (text[pos]))
            ++pos;
        return text.substr (start, pos - start);
    }

    bool consume (std::string_view token) noexcept
    {
        if (text.substr (pos, token.size()) != token)
            return false;
        pos += token.size();
        return true;
    }

    bool skipPast (std::string_view closing) noexcept
    {
        const auto at = text.find (closing, pos);
        if (at == std::string_view::npos)
            return false;
        pos = at + closing.size();
        return true;
    }

    const std::string_view text;
    size_t pos = 0;
    int attributesRead = 0;
    std::string value, scratch;
};
} // namespace

std::unique_ptr<juce::XmlElement> readOwnStateParts (std::string_view text)
{
    return OwnPartsReader (text).read();
}
