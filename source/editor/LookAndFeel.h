#pragma once

#include <JuceHeader.h>

namespace Pvk
{
// The editor's dark theme for JUCE's stock widgets, with its own horizontal sliders, button bodies and
// text-editor frames, and the UI typeface as the default sans-serif. The editor window owns one and installs
// it on its whole component tree. Message thread only.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                   juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    juce::Font getPopupMenuFont() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

// The rounded body of the plug-in's buttons: an accent fill for a primary button, else a translucent white
// fill with a thin outline. Pressed wins over hovered; a disabled body is drawn at 0.45 of its alpha.
void drawPill (juce::Graphics& g, juce::Rectangle<float> area, bool primary, bool highlighted, bool down,
               bool enabled);

// Makes the chosen UI typeface the look-and-feel's default sans-serif. Does nothing when no typeface was
// found or the name is already set, so that JUCE's typeface cache is cleared only by a real change.
void applyUiTypeface (juce::LookAndFeel& lookAndFeel);
} // namespace Pvk
