/*
 * Picks the editor's one typeface family and builds every font from it. The fixed Japanese-capable
 * names come first, then the platform's own Japanese families, then Latin fallbacks, and
 * firstInstalledTypeface returns the first of that list found among the installed families.
 * UiTypefaceSearch caches that answer, chooseUiTypeface holds one search for the whole process,
 * and makeUiFont turns an empty answer into JUCE's default sans-serif.
 */
#include "editor/UiTypeface.h"

#include "platform/UiFontFamilies.h"

juce::StringArray uiTypefaceCandidates()
{
    juce::StringArray candidates { "Yu Gothic UI", "Meiryo UI", "Hiragino Sans", "Hiragino Kaku Gothic ProN",
                                   "Yu Gothic",    "Meiryo" };
    candidates.addArray (platform::japaneseUiFontFamilies());
    candidates.addArray (juce::StringArray { "Segoe UI", "Helvetica Neue", "Helvetica", "Arial" });
    return candidates;
}

juce::String firstInstalledTypeface (const juce::StringArray& installedFamilies,
                                     const juce::StringArray& candidates)
{
    for (const auto& candidate : candidates)
        if (installedFamilies.contains (candidate, false))
            return candidate;

    return {};
}

UiTypefaceSearch::UiTypefaceSearch (std::function<juce::StringArray()> installedFamiliesToUse)
    : installedFamilies (std::move (installedFamiliesToUse))
{
}

juce::String UiTypefaceSearch::chosenName()
{
    // The flag, not an empty name, marks the search as done, so a search that found nothing is not
    // run again.
    if (!searched)
    {
        name = firstInstalledTypeface (installedFamilies(), uiTypefaceCandidates());
        searched = true;
    }
    return name;
}

juce::String chooseUiTypeface()
{
    // A function-local static, built on the first call; every later call shares its cached answer.
    static UiTypefaceSearch search { [] { return juce::Font::findAllTypefaceNames(); } };
    return search.chosenName();
}

juce::Font makeFontOfFamily (const juce::String& family, int style, float height)
{
    // An empty family names no installed face, so the constructor without a family is used
    // instead.
    if (family.isEmpty())
        return juce::Font (height, style);

    return juce::Font (family, height, style);
}

juce::Font makeUiFont (int style, float height)
{
    return makeFontOfFamily (chooseUiTypeface(), style, height);
}
