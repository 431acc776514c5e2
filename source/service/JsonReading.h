#pragma once

#include <JuceHeader.h>

#include <initializer_list>

// Lenient readers for the answers of outside services, which name one field differently and may send
// numbers as text.

// Deepest nesting of arrays and objects that parseJson accepts. JUCE's parser recurses once per level, so
// an answer of a few hundred thousand '[' would overflow the stack of the thread that reads it; no answer
// of the services we read comes near this depth.
inline constexpr int maxJsonNesting = 64;

// The parsed body; a void var unless the text is a JSON object or array nested no deeper than
// maxJsonNesting.
juce::var parseJson (const juce::String& text);

// The first key, in order, whose property is a number or a numeric text. False, with value untouched, when
// none is.
bool readNumber (const juce::var& object, std::initializer_list<const char*> keys, double& value);

// The first key, in order, whose property is a non-empty text, unchanged; empty when none is.
juce::String readString (const juce::var& object, std::initializer_list<const char*> keys);

// A double converted to an integer type by truncation toward zero, saturating at the type's limits; NaN
// gives 0. Numbers from outside never overflow an integer field.
juce::int64 saturatingInt64 (double value) noexcept;
int32_t saturatingInt32 (double value) noexcept;
