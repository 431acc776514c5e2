#include "service/JsonReading.h"

#include <cmath>
#include <limits>

namespace
{
// A scan of the raw text, before any parsing: brackets inside strings do not count. JUCE's parser also
// takes single-quoted strings, so both quote marks open one. Where this scan and the parser could disagree
// (a quote mark where the parser expects no value) the parser stops with an error at that point, so the
// scan never counts fewer levels than the parser would enter.
bool isNestedDeeperThan (const juce::String& text, int limit) noexcept
{
    int depth = 0;
    char quote = 0;
    bool escaped = false;

    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
    {
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (*c == '\\')
                escaped = true;
            else if (*c == quote)
                quote = 0;
            continue;
        }

        switch (*c)
        {
            case '"':
            case '\'':
                quote = *c;
                break;
            case '[':
            case '{':
                if (++depth > limit)
                    return true;
                break;
            case ']':
            case '}':
                depth = juce::jmax (0, depth - 1);
                break;
            default:
                break;
        }
    }
    return false;
}
} // namespace

juce::var parseJson (const juce::String& text)
{
    if (isNestedDeeperThan (text, maxJsonNesting))
        return {};

    juce::var result;
    if (juce::JSON::parse (text, result).failed())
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
