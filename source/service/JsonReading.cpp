#include "service/JsonReading.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
// JUCE's parser adds up an integer's digits in 64 bits without checking for overflow. Longer integers are
// handed to it as decimals instead, whose conversion to an integer field saturates.
constexpr size_t maxIntegerDigits = 18;

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isNumberChar (char c) noexcept
{
    return isDigit (c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// One pass over the raw text before JUCE's parser sees it: refuses text nested deeper than maxJsonNesting
// (the parser recurses once per level) and rewrites over-long integers as decimals. Brackets and digits
// inside strings do not count; JUCE also takes single-quoted strings, so both quote marks open one. Where
// this scan and the parser could disagree (a quote mark where no value may stand) the parser stops with an
// error there, so the scan never counts fewer levels than the parser would enter.
bool guardJsonText (const juce::String& text, std::string& guarded)
{
    const std::string in = text.toStdString();
    guarded.clear();
    guarded.reserve (in.size() + 16);

    int depth = 0;
    char quote = 0;

    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];

        if (quote != 0)
        {
            guarded += c;
            if (c == '\\' && i + 1 < in.size())
                guarded += in[++i];
            else if (c == quote)
                quote = 0;
            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
        else if (isDigit (c))
        {
            auto end = i;
            bool onlyDigits = true;
            for (; end < in.size() && isNumberChar (in[end]); ++end)
                onlyDigits = onlyDigits && isDigit (in[end]);

            guarded.append (in, i, end - i);
            if (onlyDigits && end - i > maxIntegerDigits)
                guarded += ".0";

            i = end - 1;
            continue;
        }

        guarded += c;
    }
    return true;
}
} // namespace

juce::var parseJson (const juce::String& text)
{
    std::string guarded;
    if (!guardJsonText (text, guarded))
        return {};

    juce::var result;
    if (juce::JSON::parse (juce::String::fromUTF8 (guarded.data(), (int) guarded.size()), result).failed())
        return {};

    return result.isObject() || result.isArray() ? result : juce::var();
}

namespace
{
juce::var propertyOf (const juce::var& object, const char* key)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (juce::Identifier (key));

    return {};
}

bool isNumericText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE");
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
            if (isNumericText (trimmed))
            {
                value = trimmed.getDoubleValue();
                return true;
            }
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
