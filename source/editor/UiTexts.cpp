#include "editor/UiTexts.h"

#include "shared/LanguageMode.h"

juce::String tr (int row)
{
    // Decoded as UTF-8: the default juce::String constructor would read the Japanese bytes as Latin-1.
    return juce::String (juce::CharPointer_UTF8 (uiTexts[row][uiJapanese.load() ? 1 : 0]));
}

juce::String trFormat (int row, const juce::String& value)
{
    return tr (row).replace ("{}", value);
}
