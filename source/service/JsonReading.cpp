#include "service/JsonReading.h"

#include <cmath>
#include <limits>

juce::var parseJson (const juce::String& text)
{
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
