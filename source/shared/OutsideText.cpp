#include "shared/OutsideText.h"

#include <cstring>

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
// Whether the bytes at text[i] start a character written longer than it needs: C0 and C1 always, E0 and F0
// before a continuation byte too small for their length.
bool startsOverlongForm (const unsigned char* text, size_t i, size_t size) noexcept
{
    const auto lead = text[i];
    if (lead == 0xc0 || lead == 0xc1)
        return true;
    if (i + 1 == size)
        return false;
    return (lead == 0xe0 && text[i + 1] >= 0x80 && text[i + 1] < 0xa0) ||
           (lead == 0xf0 && text[i + 1] >= 0x80 && text[i + 1] < 0x90);
}
} // namespace

size_t utf8BytesOf (const juce::String& text) noexcept
{
    const auto* const raw = text.toRawUTF8();
    const auto size = std::strlen (raw);
    const auto* const bytes = reinterpret_cast<const unsigned char*> (raw);

    // Every lead byte of a longer character has its two top bits set; most texts have none worth a look.
    unsigned int leads = 0;
    for (size_t i = 0; i < size; ++i)
        leads |= bytes[i] & (bytes[i] << 1) & 0x80u;
    if (leads == 0)
        return size;

    for (size_t i = 0; i < size; ++i)
        if (bytes[i] >= 0xc0 && startsOverlongForm (bytes, i, size))
            return text.getNumBytesAsUTF8();
    return size;
}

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
    const auto cleaned = cleanOutsideText (std::string_view (text.toRawUTF8(), utf8BytesOf (text)), maxChars);
    return juce::String::fromUTF8 (cleaned.data(), (int) cleaned.size());
}
