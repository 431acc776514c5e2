#pragma once

#include <JuceHeader.h>

#include <string>
#include <string_view>

// Texts that come from outside (place names, details and country codes from the geocoder and the IP
// providers, the place name of a restored state block) are stored, shown, saved and sent on. Cleaned where
// they are read, they can neither break a line of the editor, cut a text at a NUL, nor grow the settings file
// or a state block past what its own reader accepts.

// No real place needs more: the longest names in use are under 200 characters.
inline constexpr int maxOutsideTextChars = 256;

// True for the characters a shown text must not carry: C0, DEL, C1, and the line and paragraph separators.
bool isUnshowableCharacter (juce::juce_wchar c) noexcept;

// The text without its unshowable characters, cut after maxChars characters (never inside one).
juce::String cleanOutsideText (const juce::String& text, int maxChars = maxOutsideTextChars);

// The same for UTF-8 text; bytes that are not well-formed UTF-8 are dropped as well.
std::string cleanOutsideText (std::string_view utf8, int maxChars = maxOutsideTextChars);

// The text's UTF-8 bytes as juce::String::getNumBytesAsUTF8 counts them, without decoding every character
// of a text that may be a megabyte long: JUCE's count differs from the bytes only where a character is
// written longer than it needs (an overlong form, which JUCE's own checks let through), and ends at one that
// stands for NUL.
size_t utf8BytesOf (const juce::String& text) noexcept;
