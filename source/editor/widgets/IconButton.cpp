/*
 * Paints the button as a pill with its icon and text measured first, so the two can be centred
 * together as one group; the cross icon is a stroked path sized from the fixed icon box. The
 * constructor keeps the keyboard focus away and shows a pointing hand over the button.
 */
#include "editor/widgets/IconButton.h"

#include "editor/widgets/KeyboardFocus.h"

#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "editor/UiTypeface.h"

namespace Pvk
{
namespace
{
constexpr float iconBox = 14.0f;
constexpr float iconTextGap = 6.0f;

void strokeCloseCross (juce::Graphics& g, juce::Point<float> centre)
{
    // Half the length of each arm of the cross: 14 * 0.5 * 0.62 = 4.34, so the cross spans about
    // 8.7 units inside the 14-unit box.
    const float e = iconBox * 0.5f * 0.62f;
    juce::Path cross;
    cross.startNewSubPath (centre.x - e, centre.y - e);
    cross.lineTo (centre.x + e, centre.y + e);
    cross.startNewSubPath (centre.x + e, centre.y - e);
    cross.lineTo (centre.x - e, centre.y + e);
    g.strokePath (cross,
                  juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

IconButton::IconButton (int iconKind)
    : juce::Button ({})
    , icon (iconKind)
{
    takeNoKeyboardFocus (*this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

IconButton::~IconButton() = default;

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // jmax keeps the pill's width and height from going negative when the button is less than one
    // unit wide or high.
    drawPill (g, { 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, false, highlighted,
              down, isEnabled());

    const auto font = makeUiFont (juce::Font::plain, 12.5f);
    const float iconWidth = icon != noIcon ? iconBox : 0.0f;
    const float textWidth = text.isNotEmpty() ? font.getStringWidthFloat (text) : 0.0f;
    const float gap = icon != noIcon && text.isNotEmpty() ? iconTextGap : 0.0f;
    // Left edge of the centred group: for a 100-wide button with the cross and a 40-wide text,
    // (100 - (6 + 14 + 40)) * 0.5 = 20.
    const float x0 = (w - (gap + iconWidth + textWidth)) * 0.5f;

    g.setColour (Palette::text);

    if (icon == closeCross)
        strokeCloseCross (g, { x0 + iconBox * 0.5f, h * 0.5f });

    if (text.isNotEmpty())
    {
        g.setFont (font);
        // The box gets two units beyond the measured width, and the final false turns off the
        // ellipsis.
        g.drawText (text, juce::Rectangle<float> (x0 + iconWidth + gap, 0.0f, textWidth + 2.0f, h),
                    juce::Justification::centredLeft, false);
    }
}
} // namespace Pvk
