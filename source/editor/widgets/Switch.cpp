/*
 * Paints a toggle button as a rounded track with a round knob, off at the left and on at the
 * right. The constructor makes each click flip the toggle state. paintButton reads that state, the
 * enabled flag and the highlight every time it draws.
 */
#include "editor/widgets/Switch.h"

#include "editor/widgets/KeyboardFocus.h"

#include "editor/Palette.h"

namespace Pvk
{
namespace
{
constexpr float knobInset = 3.5f;
} // namespace

Switch::Switch()
    : juce::Button ({})
{
    setClickingTogglesState (true);
    takeNoKeyboardFocus (*this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Switch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto track =
        juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));

    const bool on = getToggleState();
    const bool enabled = isEnabled();
    const float alpha = enabled ? 1.0f : 0.4f;
    const float radius = track.getHeight() * 0.5f;
    // The knob is 6 smaller than the track, leaving 3 on each side plus the track's half-pixel
    // offset. With width 44 and height 24, the knob is 17 wide, and when on its left edge is (43.5
    // - 3) - 17 = 23.5.
    const float diameter = track.getHeight() - 6.0f;
    float knobLeft = knobInset;

    if (on)
    {
        g.setColour (Palette::accent.withAlpha (alpha));
        g.fillRoundedRectangle (track, radius);
        knobLeft = (track.getRight() - 3.0f) - diameter;
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted && enabled ? 36 : 20)));
        g.fillRoundedRectangle (track, radius);
        g.setColour (Palette::outline);
        g.drawRoundedRectangle (track, radius, 1.0f);
    }

    g.setColour ((on ? Palette::bg : Palette::textDim).withAlpha (alpha));
    g.fillEllipse (knobLeft, knobInset, diameter, diameter);
}
} // namespace Pvk
