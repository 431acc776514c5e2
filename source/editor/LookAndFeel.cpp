/*
 * Builds the editor's dark look-and-feel on top of JUCE's V4 scheme and supplies the shared
 * drawing helpers. The constructor lays down a base colour scheme, overrides single colour ids
 * from a table and sets the UI typeface. The overrides then paint horizontal sliders, button
 * bodies and text-editor frames themselves and leave other slider styles to V4. drawPill is the
 * one place where button bodies are drawn, and drawButtonBackground reaches it through a
 * per-button property. Disabled widgets share one alpha factor in every routine here.
 */
#include "editor/LookAndFeel.h"

#include "editor/Palette.h"
#include "editor/UiTypeface.h"

namespace Pvk
{
namespace
{
// Alpha multiplier for anything drawn disabled.
constexpr float disabledAlpha = 0.45f;
constexpr float corner = 4.0f;

// Multiplied into the alpha of every colour a routine draws, so a disabled widget fades as a
// whole.
float enabledFactor (bool enabled)
{
    return enabled ? 1.0f : disabledAlpha;
}

void applyColourTable (juce::LookAndFeel& lookAndFeel)
{
    // One translucent accent shared by the slider text box and text editor selections.
    const auto selection = Palette::accent.withAlpha ((juce::uint8) 0x59);

    const std::pair<int, juce::Colour> table[] = {
        { juce::Slider::thumbColourId, juce::Colours::white },
        { juce::Slider::trackColourId, Palette::accent },
        { juce::Slider::backgroundColourId, juce::Colour (0x29ffffff) },
        { juce::Slider::textBoxTextColourId, Palette::text },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, selection },
        { juce::TextEditor::backgroundColourId, juce::Colour (0x14ffffff) },
        { juce::TextEditor::textColourId, Palette::text },
        { juce::TextEditor::highlightColourId, selection },
        { juce::TextEditor::highlightedTextColourId, Palette::text },
        { juce::TextEditor::outlineColourId, Palette::outline },
        { juce::TextEditor::focusedOutlineColourId, Palette::accent.withAlpha ((juce::uint8) 0xd9) },
        { juce::TextEditor::shadowColourId, juce::Colours::transparentBlack },
        { juce::CaretComponent::caretColourId, Palette::accent },
        { juce::Label::textColourId, Palette::text },
        { juce::TextButton::buttonColourId, juce::Colour (0x12ffffff) },
        { juce::TextButton::buttonOnColourId, Palette::accent },
        { juce::TextButton::textColourOffId, Palette::text },
        { juce::TextButton::textColourOnId, Palette::text },
        { juce::PopupMenu::backgroundColourId, Palette::menuBg },
        { juce::PopupMenu::textColourId, Palette::text },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::accent },
        { juce::PopupMenu::highlightedTextColourId, Palette::bg },
    };

    // Each entry replaces what the colour scheme set for that id.
    for (const auto& [id, colour] : table)
        lookAndFeel.setColour (id, colour);
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // The nine colours fill V4's scheme slots in order: window background, widget background, menu
    // background, outline, default text, default fill, highlighted text, highlighted fill, menu
    // text.
    setColourScheme ({ Palette::bg, Palette::widget, Palette::menuBg, Palette::outline, Palette::text,
                       Palette::accent, Palette::bg, Palette::accent, Palette::text });
    // After the scheme, because setting a scheme resets the colour ids from it and would undo the
    // table.
    applyColourTable (*this);
    applyUiTypeface (*this);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Set on a button's properties, as SettingsPanel does for its Set button; a button without it
    // draws as secondary.
    const bool primary = button.getProperties().getWithDefault ("pvkPrimary", false);
    // The half-pixel inset puts the 1 px outline on pixel centres; jmax keeps the size from going
    // negative on a button narrower than 1 px. The colour JUCE passes in is ignored.
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                              juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    drawPill (g, area, primary, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.isEnabled());
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeUiFont (juce::Font::plain, 12.5f);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                            juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The focused outline shows only for an editable editor that holds the focus itself or through
    // a child.
    const bool focused = editor.hasKeyboardFocus (true) && !editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, corner, 1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeUiFont (juce::Font::plain, 14.0f);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // Only LinearHorizontal is drawn here; every other style falls back to V4.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    // The inset of 7 keeps the 14 px thumb inside the slider's area at both ends.
    constexpr float inset = 7.0f;
    constexpr float trackHalf = 1.5f;

    const float left = (float) x + inset;
    const float right = (float) (x + width) - inset;
    const float cy = (float) y + (float) height * 0.5f;
    // jmax keeps the upper bound at least left when the slider is narrower than 14 px. With x = 0
    // and width 200, left is 7 and right 193, so a sliderPos of 250 draws the thumb at 193.
    const float thumbX = juce::jlimit (left, juce::jmax (left, right), sliderPos);
    const float e = enabledFactor (slider.isEnabled());

    g.setColour (slider.findColour (juce::Slider::backgroundColourId).withMultipliedAlpha (e));
    // The background track runs the full width, extended by trackHalf at each end so its rounded
    // caps reach past the end positions.
    g.fillRoundedRectangle (left - trackHalf, cy - trackHalf, (right - left) + 2.0f * trackHalf,
                            2.0f * trackHalf, trackHalf);

    g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (e));
    // The filled part runs from the left end to the thumb's centre.
    g.fillRoundedRectangle (left - trackHalf, cy - trackHalf, (thumbX - left) + trackHalf, 2.0f * trackHalf,
                            trackHalf);

    // Hover halo only for an enabled slider.
    if (slider.isMouseOverOrDragging() && slider.isEnabled())
    {
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x38));
        g.fillEllipse (thumbX - 10.0f, cy - 10.0f, 20.0f, 20.0f);
    }

    // The shadow sits 1 px lower than the thumb drawn over it.
    g.setColour (juce::Colours::black.withAlpha (0.35f * e));
    g.fillEllipse (thumbX - 7.0f, cy - 6.0f, 14.0f, 14.0f);

    g.setColour (slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (e));
    g.fillEllipse (thumbX - 7.0f, cy - 7.0f, 14.0f, 14.0f);
}

int LookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // JUCE's slider layout reads this radius when it places the track.
    return 8;
}

void drawPill (juce::Graphics& g, juce::Rectangle<float> area, bool primary, bool highlighted, bool down,
               bool enabled)
{
    const float e = enabledFactor (enabled);

    // Pressed wins over hovered: darker when down, brighter only when hovered and not down.
    if (primary)
    {
        auto fill = Palette::accent;
        if (down)
            fill = fill.darker (0.18f);
        else if (highlighted)
            fill = fill.brighter (0.12f);

        g.setColour (fill.withMultipliedAlpha (e));
        g.fillRoundedRectangle (area, corner);
        return;
    }

    // A secondary fill's alpha is 0.20 pressed, 0.13 hovered, 0.07 at rest; disabled at rest that
    // is 0.07 × 0.45 ≈ 0.03.
    const float fillAlpha = down ? 0.20f : (highlighted ? 0.13f : 0.07f);
    g.setColour (juce::Colours::white.withAlpha (fillAlpha * e));
    g.fillRoundedRectangle (area, corner);

    g.setColour (juce::Colours::white.withAlpha (0.14f * e));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

void applyUiTypeface (juce::LookAndFeel& lookAndFeel)
{
    // JUCE's setter compares with the current name itself and clears the typeface cache only on a change.
    const auto name = chooseUiTypeface();
    // An empty name, no typeface found, leaves the current default in place.
    if (name.isNotEmpty())
        lookAndFeel.setDefaultSansSerifTypefaceName (name);
}
} // namespace Pvk
