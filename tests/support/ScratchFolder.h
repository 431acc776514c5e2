#pragma once

#include <JuceHeader.h>

#include <unistd.h>

// A fresh folder per test, removed with everything in it. ctest runs test processes side by side, so the
// name carries the process id and a random part: two tests must never share a folder.
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("pluvikon-test-" + juce::String (::getpid()) + "-" +
                                     juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File settingsFile() const
    {
        return folder.getChildFile ("Pluvikon").getChildFile ("settings.json");
    }

    const juce::File folder;

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;
};
