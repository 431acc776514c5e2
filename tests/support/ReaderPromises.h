#pragma once

#include <JuceHeader.h>

#include <string>
#include <vector>

// What the readers of outside JSON promise whatever text they are given, checked in one place for the tests
// and the fuzz target: parseJson, parseForecast, parseIpLocation, loadSettings and the geocoder's readers
// (readSearchAnswer with the ranking behind it, readReverseAnswer, readLookupName).
namespace ReaderPromises
{
// The bytes as the HTTP layer hands a body to the readers (JUCE's decoding of a received stream).
juce::String bodyAsReceived (const std::string& bytes);

// Feeds the bytes to every reader, the settings file reader through the given file, which it overwrites.
// Returns the promises broken, one line each; empty when every reader kept its word.
std::string brokenPromises (const std::string& bytes, const juce::File& settingsFile);

// Valid answers and a valid settings file, to start mutations from.
std::vector<std::string> seedTexts();

// A changed copy of the text: bytes flipped, inserted, cut or repeated, and tokens that have broken JSON
// readers before (deep brackets, huge exponents, numbers as text, stray quotes and signs) spliced in.
std::string mutated (const std::string& text, juce::Random& random);
} // namespace ReaderPromises
