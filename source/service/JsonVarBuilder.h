#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Turns the events of nlohmann's SAX parser into a juce::var. The parser keeps its own explicit stack, and
// so does this builder: nothing recurses per level, and a text beyond the bounds of parseJson is refused at
// the first event that crosses one. Integers within 32 bits become int, other integers within 64 bits int64,
// larger ones double, as juce::JSON gives them. An empty member name, which no juce::Identifier can hold,
// refuses the text as juce::JSON does. A later member of the same name replaces the earlier one. A NUL in a
// string, which no juce::String can hold, is left out. Each distinct member name is pooled once per text.
class JsonVarBuilder
{
public:
    // The value of a complete text; void before the parser has finished or after a refusal.
    juce::var takeResult();

    // The SAX interface, named as nlohmann names it. Each returns false to stop the parser.
    bool null();
    bool boolean (bool value);
    bool number_integer (std::int64_t value);
    bool number_unsigned (std::uint64_t value);
    bool number_float (double value, const std::string& text);
    bool string (std::string& value);
    bool binary (std::vector<std::uint8_t>& value);
    bool start_object (std::size_t count);
    bool key (std::string& name);
    bool end_object();
    bool start_array (std::size_t count);
    bool end_array();

    template <typename Exception>
    bool parse_error (std::size_t, const std::string&, const Exception&)
    {
        return refuse();
    }

private:
    struct OpenContainer
    {
        juce::var value;
        juce::Identifier pendingName; // objects only: the member whose value comes next
        int size = 0;
    };

    bool open (juce::var container);
    bool close();
    bool add (juce::var value);
    bool refuse();

    std::vector<OpenContainer> stack;
    std::unordered_map<std::string, juce::Identifier> names; // every member name of the text so far
    size_t nameBytes = 0;
    juce::var result;
    int valueCount = 0;
    bool finished = false;
};
