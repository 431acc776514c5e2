#include "shared/OutsideText.h"

namespace
{
// The code point of the well-formed UTF-8 sequence at text[i] (no overlong forms, no surrogates, nothing
// above U+10FFFF), with its length in bytes; length 0 when the byte there starts none.
struct Decoded
{
    juce::juce_wchar codePoint = 0;
    size_t length = 0;
};

Decoded decodeAt (std::string_view text, size_t i) noexcept
{
    const auto byte = [&] (size_t k) { return (unsigned char) text[i + k]; };
    const auto lead = byte (0);
    if (lead < 0x80)
        return { (juce::juce_wchar) lead, 1 };

    size_t length = 0;
    juce::juce_wchar lowest = 0, value = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, lowest = 0x80, value = lead & 0x1f;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, lowest = 0x800, value = lead & 0x0f;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, lowest = 0x10000, value = lead & 0x07;
    else
        return {};

    if (text.size() - i < length)
        return {};

    for (size_t k = 1; k < length; ++k)
    {
        if ((byte (k) & 0xc0) != 0x80)
            return {};
        value = (value << 6) | (byte (k) & 0x3f);
    }

    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return {};
    return { value, length };
}
} // namespace

bool isUnshowableCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

std::string cleanOutsideText (std::string_view utf8, int maxChars)
{
    std::string cleaned;
    int kept = 0;
    for (size_t i = 0; i < utf8.size() && kept < maxChars;)
    {
        const auto decoded = decodeAt (utf8, i);
        if (decoded.length == 0)
        {
            ++i;
            continue;
        }

        if (!isUnshowableCharacter (decoded.codePoint))
        {
            cleaned.append (utf8.substr (i, decoded.length));
            ++kept;
        }
        i += decoded.length;
    }
    return cleaned;
}

juce::String cleanOutsideText (const juce::String& text, int maxChars)
{
    const auto cleaned =
        cleanOutsideText (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), maxChars);
    return juce::String::fromUTF8 (cleaned.data(), (int) cleaned.size());
}
