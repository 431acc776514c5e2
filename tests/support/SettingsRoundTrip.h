#pragma once

#include "service/ServiceRecords.h"

#include <JuceHeader.h>

#include <string>

// The promise of the settings file, checked in one place for the tests and the fuzz target: every file the
// plug-in writes, its own reader reads back to the values written, so that writing again gives the same
// bytes. A text the reader would cut or clean is never written as it is, and no text, however long, makes
// the file too large to be read back.
namespace SettingsRoundTrip
{
// A record the plug-in can hold, made from any bytes. The first bytes give the flags, coordinates,
// observation, times and object reference, kept to what the plug-in's own records carry: a place only with
// valid coordinates, an observation only with finite values and a time after 1970, a stored time that a
// double holds, a reference only of the form a lookup takes. The bytes after them, split at NUL bytes, give
// the place's name, source, country and detail, of any length and content: a byte below 0xe0 is the
// character of that number, a byte from 0xe0 on starts a character of up to 0x1fffff with the next two
// (surrogates and values past U+10FFFF included).
Settings recordFrom (const std::string& bytes);

// Writes the record to the file, reads it back and writes again. Returns the promises broken, one line
// each; empty when the file was read back to the values written and the second write gave the same bytes.
std::string brokenPromises (const Settings& record, const juce::File& settingsFile);
} // namespace SettingsRoundTrip
