#pragma once

#include <JuceHeader.h>

namespace platform
{
// The user's roaming application-data folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config when $HOME is an absolute path. Not created here. An empty File when neither can be found:
// callers must then go without the folder rather than fall back to the file-system root.
juce::File roamingAppDataFolder();

// The file's last-write time in milliseconds since 1970, to the millisecond (JUCE rounds to whole seconds
// here, which would hide a second write within the same second); 0 when it cannot be read.
juce::int64 fileWriteTimeMs (const juce::File& file);

// True for a regular file, following symbolic links. A folder, a missing path, a pipe or a device is not
// one: opening a pipe for reading could block its reader forever.
bool isRegularFile (const juce::File& file);

// Puts `source` in the place of `target` in one step, so that a reader always finds either the old file or
// the new one. JUCE's own replace deletes a missing target first, and a second writer's file created in
// between would vanish for a moment. Both must be in the same folder.
bool replaceFileAtomically (const juce::File& source, const juce::File& target);
} // namespace platform
