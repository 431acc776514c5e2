#include "service/JsonVarBuilder.h"

#include "service/JsonReading.h"

#include <algorithm>
#include <limits>

juce::var JsonVarBuilder::takeResult()
{
    return finished ? std::move (result) : juce::var();
}

bool JsonVarBuilder::null()
{
    return add (juce::var());
}

bool JsonVarBuilder::boolean (bool value)
{
    return add (value);
}

bool JsonVarBuilder::number_integer (std::int64_t value)
{
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return add ((int) value);

    return add ((juce::int64) value);
}

bool JsonVarBuilder::number_unsigned (std::uint64_t value)
{
    if (value <= (std::uint64_t) std::numeric_limits<std::int64_t>::max())
        return number_integer ((std::int64_t) value);

    return add ((double) value);
}

bool JsonVarBuilder::number_float (double value, const std::string&)
{
    // The parser refuses a number beyond a double's range before it gets here, so this is finite.
    return add (value);
}

bool JsonVarBuilder::string (std::string& value)
{
    // A juce::String ends at its first NUL, which would silently cut off the rest of an escaped "\u0000".
    // Dropped here, the text reaches the readers whole, and they clean the other control characters.
    value.erase (std::remove (value.begin(), value.end(), '\0'), value.end());
    return add (juce::String::fromUTF8 (value.data(), (int) value.size()));
}

bool JsonVarBuilder::binary (std::vector<std::uint8_t>&)
{
    return refuse(); // JSON text has no binary values
}

bool JsonVarBuilder::start_object (std::size_t)
{
    return open (juce::var (new juce::DynamicObject()));
}

bool JsonVarBuilder::key (std::string& name)
{
    // A name the text has used before is not looked up in JUCE's pool again, where each search compares it
    // with a dozen pooled names through their common start.
    if (const auto seen = names.find (name); seen != names.end())
    {
        stack.back().pendingName = seen->second;
        return true;
    }

    nameBytes += name.size();
    if (nameBytes > (size_t) maxJsonNameBytes)
        return refuse();

    juce::Identifier identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));
    if (!identifier.isValid())
        return refuse();

    stack.back().pendingName = identifier;
    names.emplace (std::move (name), std::move (identifier));
    return true;
}

bool JsonVarBuilder::end_object()
{
    return close();
}

bool JsonVarBuilder::start_array (std::size_t)
{
    return open (juce::var (juce::Array<juce::var>()));
}

bool JsonVarBuilder::end_array()
{
    return close();
}

bool JsonVarBuilder::open (juce::var container)
{
    if ((int) stack.size() >= maxJsonNesting || ++valueCount > maxJsonValues)
        return refuse();

    stack.push_back ({ std::move (container), {}, 0 });
    return true;
}

bool JsonVarBuilder::close()
{
    if (stack.empty())
        return refuse();

    auto finishedContainer = std::move (stack.back().value);
    stack.pop_back();

    // The container was counted when it opened.
    --valueCount;
    return add (std::move (finishedContainer));
}

bool JsonVarBuilder::add (juce::var value)
{
    if (++valueCount > maxJsonValues)
        return refuse();

    if (stack.empty())
    {
        result = std::move (value);
        finished = true;
        return true;
    }

    auto& parent = stack.back();
    if (parent.size >= maxJsonContainerSize)
        return refuse();
    ++parent.size;

    if (auto* array = parent.value.getArray())
        array->add (std::move (value));
    else if (auto* object = parent.value.getDynamicObject())
        object->getProperties().set (parent.pendingName, std::move (value));

    return true;
}

bool JsonVarBuilder::refuse()
{
    stack.clear();
    result = juce::var();
    finished = false;
    return false;
}
