#pragma once

#include <JuceHeader.h>

#include <initializer_list>

// Lenient readers for the answers of outside services, which name one field differently and may send
// numbers as text.

// Bounds on what a JSON text from outside may hold. No answer of the services we read and no settings file
// comes near them (the largest, a geocoder search, holds some six hundred values nested three deep); beyond
// them a text is hostile, and each bound keeps the work on such a text to a few milliseconds.
//
// Deepest nesting of arrays and objects.
inline constexpr int maxJsonNesting = 64;
// Most members of one object or elements of one array: juce::DynamicObject finds a member by a linear
// search, so adding members costs the square of their number.
inline constexpr int maxJsonContainerSize = 2048;
// Most values, containers included, in one text. Every distinct member name becomes a pooled
// juce::Identifier, and the pool inserts into one sorted array, so the number of names must stay small too.
inline constexpr int maxJsonValues = 4096;
// Most bytes of member names in one text, each distinct name counted once. The pool finds a name by comparing
// it with a dozen pooled ones, each through their common start: a megabyte of names that start alike would
// take up to a tenth of a second. The answers and the settings file hold well under a kilobyte of names.
inline constexpr int maxJsonNameBytes = 16 * 1024;

// The parsed body: a JSON object or array within the bounds above, else a void var. Strictly standard JSON
// (RFC 8259) in UTF-8; parsed without recursion, so no text can exhaust the stack. A number beyond a
// double's range refuses the whole text rather than reading as a wrong value.
juce::var parseJson (const juce::String& text);

// The decimal number at the start of the text, read as C's strtod reads one in the "C" locale, whatever the
// locale: "1.2.3" reads as 1.2, and a text that starts with no number ("-", "e", "") reads as 0. False, with
// value untouched, when that number lies beyond a double's range: no such text may come out as a finite
// number. A number too small for a double reads as 0.
bool leadingNumber (const juce::String& text, double& value);

// The first key, in order, whose property is a number or a numeric text: trimmed, only of the characters
// "0123456789.-+eE", and within a double's range (read by leadingNumber). False, with value untouched, when
// none is.
bool readNumber (const juce::var& object, std::initializer_list<const char*> keys, double& value);

// The first key, in order, whose property is a non-empty text, unchanged; empty when none is.
juce::String readString (const juce::var& object, std::initializer_list<const char*> keys);

// As readString, but each text cleaned of control characters and bounded in length as every text from
// outside is kept (cleanOutsideText) before it counts as non-empty. For every text that is stored, shown,
// saved or sent on.
juce::String readOutsideText (const juce::var& object, std::initializer_list<const char*> keys);

// A double converted to an integer type by truncation toward zero, saturating at the type's limits; NaN
// gives 0. Numbers from outside never overflow an integer field.
juce::int64 saturatingInt64 (double value) noexcept;
int32_t saturatingInt32 (double value) noexcept;
