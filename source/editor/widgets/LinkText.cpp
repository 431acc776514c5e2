/*
 * Draws the text right-aligned, underlines it while the mouse is over it, and hands the address to
 * openInBrowser on a click that was not a drag. hitTest and paint measure the text with the same
 * font, so only the drawn text takes the mouse.
 */
#include "editor/widgets/LinkText.h"

#include "editor/widgets/KeyboardFocus.h"

#include "editor/Palette.h"
#include "editor/UiTypeface.h"

namespace Pvk
{
namespace
{
juce::Font linkFont()
{
    return makeUiFont (juce::Font::plain, 11.0f);
}
} // namespace

LinkText::LinkText (juce::String textToShow, juce::String address)
    : text (std::move (textToShow))
    , url (std::move (address))
    , openInBrowser ([] (const juce::URL& link) { link.launchInDefaultBrowser(); })
{
    takeNoKeyboardFocus (*this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

LinkText::~LinkText() = default;

void LinkText::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void LinkText::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void LinkText::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not taken as a click.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // If openInBrowser has been emptied, a click does nothing.
    if (openInBrowser)
        openInBrowser (juce::URL (url));
}

bool LinkText::hitTest (int x, int y)
{
    const float textWidth = linkFont().getStringWidthFloat (text);
    // Only the strip from the text's left edge, rounded up plus two units of slack, to the right
    // edge counts: 60.3-wide text in a 200-wide component takes x from 200 - 61 - 2 = 137.
    return (float) x >= (float) getWidth() - std::ceil (textWidth) - 2.0f && y >= 0 && y < getHeight();
}

void LinkText::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto font = linkFont();

    g.setColour (hovered ? Palette::text : Palette::textDim);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centredRight, false);

    if (hovered)
    {
        const float textWidth = font.getStringWidthFloat (text);
        // The one-unit underline sits 0.42 of the font height below the middle, starting where the
        // right-aligned text begins.
        g.fillRect (w - textWidth, h * 0.5f + font.getHeight() * 0.42f, textWidth, 1.0f);
    }
}
} // namespace Pvk
