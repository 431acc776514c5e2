#pragma once

#include <JuceHeader.h>

// Where a Windows build asks the system for the user's languages, this build reads the POSIX environment.
// setlocale is never called: it is process-wide, and hosts call plug-ins from many threads.
namespace platform
{
// The first entry of $LANGUAGE without ".codeset" or "@modifier"; empty when unset.
juce::String preferredUiLanguage();

// The language part of the first non-empty of LC_ALL, LC_MESSAGES and LANG; empty when none can be read
// ("C" and "POSIX" name no language).
juce::String localeIso639Name();
} // namespace platform
