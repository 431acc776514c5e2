#pragma once

#include "engine/FrozenWeather.h"
#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <array>
#include <memory>

// The plug-in state that the host keeps in its project: JUCE's XML state block ("VC2!", the length of the
// text, the text, a zero byte) around the parameter tree, with "stateVersion" on the root and, while frozen,
// one "Frozen" child.

extern const juce::Identifier frozenId;       // "Frozen"
extern const juce::Identifier stateVersionId; // "stateVersion"
extern const juce::Identifier nameId;         // "name"
extern const juce::Identifier timeId;         // "time"

// The names JUCE's parameter tree gives its children and their attributes.
extern const juce::Identifier parameterType;    // "PARAM"
extern const juce::Identifier parameterIdId;    // "id"
extern const juce::Identifier parameterValueId; // "value"

// The type of the parameter tree, and so the root tag of a state document.
inline constexpr const char* stateTreeType = "STATE";

// The attribute names of the frozen observation's fields, in the order they are written.
inline constexpr std::array<const char*, 10> frozenLetters {
    "t", "r", "s", "w", "g", "h", "c", "p", "d", "k"
};

inline constexpr int currentStateVersion = 1;

// A state block is outside input. Before its text is read at all, the reader refuses text over a size,
// with more markup than a hand-edited block could need, with a document type declaration, with an entity
// reference that does not end within a few bytes, or with a processing instruction after the XML
// declaration; while reading, it refuses more attributes than a hand-edited block could need. The plug-in's
// own blocks hold four elements, seventeen attributes, and none of the rest.
inline constexpr int maxStateTextBytes = 1 << 20;
inline constexpr int maxStateMarkup = 256;     // '<' characters in the text, a bound on elements and depth
inline constexpr int maxStateEntityBytes = 16; // from '&' to ';', both included; "&#1114111;" needs 10
inline constexpr int maxStateAttributesPerElement = 32; // the plug-in writes twelve at most
inline constexpr int maxStateAttributes = 256;          // in the whole text

// The plug-in's own parts of the XML document of a state block (see readOwnStateParts), read as
// juce::AudioProcessor::getXmlFromBinary finds the text: at least 9 bytes, the magic, a length above 0 read
// as a signed 32-bit number, the text being the first min(length, size - 8) bytes after the header, up to a
// zero byte. Null when the block is not one, the text breaks the rules above, is not valid UTF-8, is not a
// well-formed document or its root is not "STATE" in any letter case.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// A number in text, read as juce::var and juce::String read one (white space, then the number the text
// starts with, "nan" and "inf" among them; a text that starts with none reads as 0), except that an
// exponent of any length is read safely: beyond a double's range the number is an infinity of its sign,
// below it a zero. JUCE's own reader overflows an int on an exponent of ten digits or more.
double numberFromText (const juce::String& text);

// The ten values of an observation in letter order, as the "Frozen" element stores them.
std::array<double, 10> storedValuesOf (const WeatherObservation& observation) noexcept;

// The "Frozen" element of a frozen record: t, r, s, w, g, h, c, p, d, k, then name and time.
juce::ValueTree writeFrozenWeather (const FrozenWeather& record);

// Fills the record from a "Frozen" tree: valid, the clamped observation, the name (empty when missing;
// cleaned and cut as any text from outside, so that it saves within what the reader takes) and the time (0
// when missing). False, with the record untouched, when the tree is invalid, a letter is missing or a value
// is not a finite number.
bool readFrozenWeather (const juce::ValueTree& tree, FrozenWeather& record);

// The ten stored values in letter order (t, r, s, w, g, h, c, p, d, k) brought into the ranges the engine
// can play. False, with the observation untouched, when any of them is not finite.
bool clampStoredObservation (const std::array<double, 10>& values, WeatherObservation& observation) noexcept;
