#pragma once

#include <JuceHeader.h>

namespace platform
{
// Families on this platform that draw Japanese, best first. None of the editor's Windows and macOS families
// exists on Linux, and JUCE's default sans-serif there has no Japanese glyphs. JUCE 7 on Linux reads
// single-font files only (.ttf, .otf), so families shipped only as font collections (.ttc) cannot serve here.
juce::StringArray japaneseUiFontFamilies();
} // namespace platform
