#pragma once

#include <JuceHeader.h>

#include <string>

// juce::JSON's multi-line layout (two-space indent, "key": value, properties in insertion order), but with
// non-ASCII characters written as UTF-8 rather than \uXXXX escapes, lines ended by CR LF, and doubles given
// at most 15 decimal places. JUCE 7's own writer escapes every non-ASCII character, which would turn a place
// name such as a Japanese city into unreadable escapes in a file people may open.
//
// Returns the UTF-8 bytes without a byte-order mark and without a line end after the closing bracket.
std::string formatJsonUtf8 (const juce::var& value);

// One double as the layout writes it: JUCE's shortest form at its usual precision, capped at 15 decimal
// places; "null" for a non-finite value, which JSON cannot hold. A value that those digits would round past
// the largest double is written as the largest number they give below it, so that it reads back.
std::string formatJsonDouble (double value);
