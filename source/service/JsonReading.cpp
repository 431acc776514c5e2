#include "service/JsonReading.h"

#include "service/JsonVarBuilder.h"
#include "shared/OutsideText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

juce::var parseJson (const juce::String& text)
{
    const auto* const begin = text.toRawUTF8();
    const auto* const end = begin + utf8BytesOf (text);

    // Strict: one value and nothing after it but white space; no comments.
    JsonVarBuilder builder;
    if (!nlohmann::json::sax_parse (begin, end, &builder, nlohmann::json::input_format_t::json, true, false))
        return {};

    auto result = builder.takeResult();
    return result.isObject() || result.isArray() ? result : juce::var();
}

namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Whether a decimal number that std::from_chars found out of range (the span it matched) is too large rather
// than too small: whether its first significant digit, moved by the exponent, stands left of the decimal
// point. Out of range puts it more than 300 places from the point either way, so the side is all that
// counts.
bool isBeyondTheLargestDouble (const char* first, const char* last) noexcept
{
    long long digitsBeforePoint = 0, leadingZeros = 0;
    bool afterPoint = false, significant = false;
    const char* c = first;
    for (; c != last && *c != 'e' && *c != 'E'; ++c)
    {
        if (*c == '.')
            afterPoint = true;
        else if (isDigit (*c))
        {
            significant = significant || *c != '0';
            digitsBeforePoint += afterPoint ? 0 : 1;
            leadingZeros += significant ? 0 : 1;
        }
    }

    constexpr long long exponentLimit = 1000000000; // far beyond any double, and far from overflowing
    long long exponent = 0;
    bool negativeExponent = false;
    if (c != last)
    {
        ++c; // the e
        if (c != last && (*c == '-' || *c == '+'))
            negativeExponent = *c++ == '-';
        for (; c != last && isDigit (*c); ++c)
            exponent = std::min (exponentLimit, exponent * 10 + (*c - '0'));
    }

    return digitsBeforePoint - leadingZeros + (negativeExponent ? -exponent : exponent) > 0;
}
} // namespace

bool leadingNumber (const juce::String& text, double& value)
{
    // The text's own bytes bound the number: JUCE's count of them decodes every character of a text that
    // may be a megabyte long, and no number reaches past its first character beyond ASCII anyway.
    const auto* first = text.toRawUTF8();
    const auto* const last = first + std::strlen (first);

    // std::from_chars takes a minus sign but no plus sign; "+-1" has no number for strtod either.
    if (first != last && *first == '+' && !(first + 1 != last && first[1] == '-'))
        ++first;

    double parsed = 0.0;
    const auto [end, error] = std::from_chars (first, last, parsed);
    if (error == std::errc::invalid_argument)
    {
        value = 0.0;
        return true;
    }
    if (error == std::errc::result_out_of_range)
    {
        if (isBeyondTheLargestDouble (first, end))
            return false;

        value = 0.0;
        return true;
    }

    value = parsed;
    return true;
}

namespace
{
juce::var propertyOf (const juce::var& object, const char* key)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (juce::Identifier (key));

    return {};
}

bool isNumericCharacter (char c) noexcept
{
    return isDigit (c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// Byte by byte: every character allowed is ASCII, so any byte of a longer character fails as well.
// juce::String::containsOnly searches the list for each character, ten milliseconds on a megabyte of digits.
bool isNumericText (const juce::String& text)
{
    const auto* c = text.toRawUTF8();
    if (*c == 0)
        return false;

    for (; *c != 0; ++c)
        if (!isNumericCharacter (*c))
            return false;
    return true;
}
} // namespace

bool readNumber (const juce::var& object, std::initializer_list<const char*> keys, double& value)
{
    for (const auto* key : keys)
    {
        const auto property = propertyOf (object, key);

        if (property.isInt() || property.isInt64() || property.isDouble())
        {
            value = (double) property;
            return true;
        }

        if (property.isString())
        {
            const auto trimmed = property.toString().trim();
            if (isNumericText (trimmed) && leadingNumber (trimmed, value))
                return true;
        }
    }
    return false;
}

juce::String readString (const juce::var& object, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
    {
        const auto property = propertyOf (object, key);
        if (property.isString() && property.toString().isNotEmpty())
            return property.toString();
    }
    return {};
}

juce::String readOutsideText (const juce::var& object, std::initializer_list<const char*> keys)
{
    // A text of control characters alone is as good as none: the next key may give a real one.
    for (const auto* key : keys)
    {
        auto cleaned = cleanOutsideText (readString (object, { key }));
        if (cleaned.isNotEmpty())
            return cleaned;
    }
    return {};
}

namespace
{
template <typename Int>
Int saturatingInt (double value) noexcept
{
    if (std::isnan (value))
        return 0;
    if (value <= (double) std::numeric_limits<Int>::min())
        return std::numeric_limits<Int>::min();
    if (value >= (double) std::numeric_limits<Int>::max())
        return std::numeric_limits<Int>::max();
    return (Int) value;
}
} // namespace

juce::int64 saturatingInt64 (double value) noexcept
{
    return saturatingInt<juce::int64> (value);
}

int32_t saturatingInt32 (double value) noexcept
{
    return saturatingInt<int32_t> (value);
}
