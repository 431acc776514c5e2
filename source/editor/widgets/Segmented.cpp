/*
 * Draws a row of equal-width labelled segments and turns mouse positions into segment indices.
 * segmentAt maps an x coordinate to an index. mouseMove stores that index as the hovered segment
 * and mouseDown as the selected one. paint fills the selected segment with the accent colour and
 * the hovered one with faint white. setItems and setSelected only repaint, so onChange fires only
 * when a click picks a segment other than the current one.
 */
#include "editor/widgets/Segmented.h"

#include "editor/widgets/KeyboardFocus.h"

#include "editor/Palette.h"
#include "editor/UiTypeface.h"

namespace Pvk
{
Segmented::Segmented()
{
    takeNoKeyboardFocus (*this);
}

Segmented::~Segmented() = default;

void Segmented::setItems (const juce::StringArray& newItems)
{
    items = newItems;
    repaint();
}

void Segmented::setSelected (int index)
{
    if (index == selected)
        return;

    selected = index;
    repaint();
}

int Segmented::segmentAt (int x) const
{
    const int count = items.size();
    // Integer division scales x to the segment count: with 3 items and width 300, x = 150 gives 3
    // * 150 / 300 = 1. jlimit pulls x values past either edge back into 0..count-1. Callers check
    // for an empty list and zero width first, since zero width would divide by zero.
    return juce::jlimit (0, count - 1, count * x / getWidth());
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    // -1 marks no hovered segment, the same value mouseExit sets.
    const int now = items.isEmpty() || getWidth() <= 0 ? -1 : segmentAt (e.x);
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    if (hovered == -1)
        return;

    hovered = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    if (items.isEmpty() || getWidth() <= 0)
        return;

    const int clicked = segmentAt (e.x);
    if (clicked == selected)
        return;

    selected = clicked;
    repaint();

    if (onChange)
        onChange (clicked);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float h1 = juce::jmax (h - 1.0f, 0.0f);
    const auto frame = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), h1);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    if (items.isEmpty())
        return;

    const float sw = frame.getWidth() / (float) items.size();
    g.setFont (makeUiFont (juce::Font::bold, 12.5f));

    for (int i = 0; i < items.size(); ++i)
    {
        const float x = (float) i * sw + 0.5f;
        const auto pill = juce::Rectangle<float> (x + 2.0f, 2.5f, juce::jmax (sw - 4.0f, 0.0f),
                                                  juce::jmax (h1 - 4.0f, 0.0f));

        if (i == selected)
        {
            g.setColour (Palette::accent);
            g.fillRoundedRectangle (pill, 3.0f);
        }
        else if (i == hovered)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (pill, 3.0f);
        }

        g.setColour (i == selected ? Palette::bg : Palette::textDim);
        g.drawText (items[i], juce::Rectangle<float> (x, 0.5f, sw, h1), juce::Justification::centred, false);
    }
}
} // namespace Pvk
