#pragma once

#include <JuceHeader.h>

#include <functional>

// The families tried for the editor's one typeface, in order: the Japanese-capable ones first, so that a
// Latin-only face never wins while a Japanese one is installed.
juce::StringArray uiTypefaceCandidates();

// The first candidate that the installed list holds under exactly its name (whole, case-sensitive), or an
// empty string.
juce::String firstInstalledTypeface (const juce::StringArray& installedFamilies,
                                     const juce::StringArray& candidates);

// Runs the search once, on first use, and keeps its answer, also when nothing was found: fetching the
// installed families is slow, and every paint asks for fonts.
class UiTypefaceSearch
{
public:
    explicit UiTypefaceSearch (std::function<juce::StringArray()> installedFamilies);

    juce::String chosenName();

private:
    std::function<juce::StringArray()> installedFamilies;
    juce::String name;
    bool searched = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiTypefaceSearch)
};

// The process's typeface family, searched among the installed families on the first call; empty when no
// candidate is installed. Message thread only.
juce::String chooseUiTypeface();

// Every font of the editor: the chosen family (JUCE's default sans-serif when there is none) at the height,
// in the drawing component's units, with style juce::Font::plain (0) or juce::Font::bold (1).
juce::Font makeUiFont (int style, float height);

// makeUiFont for a given family name, empty meaning JUCE's default sans-serif.
juce::Font makeFontOfFamily (const juce::String& family, int style, float height);
