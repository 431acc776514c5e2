#pragma once

#include "service/ServiceRecords.h"

#include <JuceHeader.h>

// "settings.json" in the folder "Pluvikon" of the user's roaming application-data folder; an empty File when
// the system gives no such folder, in which case no settings file is read or written.
juce::File settingsFilePath();

// The file's last-write time in ms since 1970, 0 when it cannot be read.
juce::int64 fileWriteTime (const juce::File& file);

// Latitude within -90..90, longitude within -180..180, not both 0, neither NaN.
bool isValidCoordinate (double lat, double lon) noexcept;

// Reads the file into a record the caller has filled with the defaults; fields the file does not give keep
// their values. False, with the record untouched, when the file is missing, a folder, unreadable or holds no
// JSON object. Whatever the file holds, no non-finite number reaches the record: a stored observation with
// one is left out, and integers saturate. Texts are cleaned and bounded as texts from outside.
bool loadSettings (const juce::File& file, Settings& settings);

// Writes the whole record through a temporary file in the same folder, creating the folder. False when the
// file could not be written whole; the previous file then stays as it was. Texts are cleaned and bounded as
// the reader does it, so that every file written reads back to the values written.
bool saveSettings (const juce::File& file, const Settings& settings);

// The same, also giving the written file's last-write time. It is taken from the temporary file before it
// replaces the old one, so that a write by another process right after ours still reads as a change.
bool saveSettings (const juce::File& file, const Settings& settings, juce::int64& writeTime);
