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
// JSON object.
bool loadSettings (const juce::File& file, Settings& settings);

// Writes the whole record through a temporary file. False when the file could not be written whole; the
// previous file then stays as it was.
bool saveSettings (const juce::File& file, const Settings& settings);
