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

inline constexpr int currentStateVersion = 1;

// A state block is outside input, and JUCE's XML reader is not made for hostile text: it recurses once per
// nested element, expands the entities of a document type declaration without bound, looks for the end of
// every unclosed entity reference all the way to the end of the text, and loops forever on a processing
// instruction followed by text inside an element. The reader below refuses, before parsing, text over a
// size, with more markup than a hand-edited block could need, with a document type declaration, with an
// entity reference that does not end within a few bytes, or with a processing instruction after the XML
// declaration. The plug-in's own blocks hold a handful of elements and none of the rest.
inline constexpr int maxStateTextBytes = 1 << 20;
inline constexpr int maxStateMarkup = 256;     // '<' characters in the text, a bound on elements and depth
inline constexpr int maxStateEntityBytes = 16; // from '&' to ';', both included; "&#1114111;" needs 10

// The XML document of a state block, read as juce::AudioProcessor::getXmlFromBinary reads it: at least 9
// bytes, the magic, a length above 0 read as a signed 32-bit number, the text being the first
// min(length, size - 8) bytes after the header, up to a zero byte. Null when the block is not one, the text
// breaks the rules above or is not valid UTF-8 or not XML.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// The "Frozen" element of a frozen record: t, r, s, w, g, h, c, p, d, k, then name and time.
juce::ValueTree writeFrozenWeather (const FrozenWeather& record);

// Fills the record from a "Frozen" tree: valid, the clamped observation, the name (empty when missing) and
// the time (0 when missing). False, with the record untouched, when the tree is invalid, a letter is
// missing or a value is not a finite number.
bool readFrozenWeather (const juce::ValueTree& tree, FrozenWeather& record);

// The ten stored values in letter order (t, r, s, w, g, h, c, p, d, k) brought into the ranges the engine
// can play. False, with the observation untouched, when any of them is not finite.
bool clampStoredObservation (const std::array<double, 10>& values, WeatherObservation& observation) noexcept;
