#pragma once

#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <array>

// The tags of the ten meters, in the order of MeterLevels; the same in both languages.
extern const std::array<const char*, 10> meterTags;

// The condition word of an observation, in the current UI language.
juce::String conditionText (const WeatherObservation& observation);

// The texts the weather scene writes over its sky, in the current UI language. dataState is the scene's:
// 0 no data yet, 1 offline on the fixed default weather, 2 a real or frozen observation.
juce::String temperatureText (int dataState, const WeatherObservation& observation);
juce::String conditionLineText (int dataState, const WeatherObservation& observation);
juce::String firstDetailLine (const WeatherObservation& observation);
juce::String secondDetailLine (const WeatherObservation& observation);

// Draws the text with a drop shadow one unit down and right, so it stays readable over any sky.
void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                       juce::Justification justification, juce::Colour colour);
