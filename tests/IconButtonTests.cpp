/*
 * Renders Pvk::IconButton into images to check where its ink falls and how opaque its body is, and
 * drives it with mouse and key events to count onClick calls. Fixture builds a visible button, 120
 * by 28 by default. textWidth measures text with the UI font at 12.5, so the expected positions
 * move with that font.
 */
#include "editor/UiTypeface.h"
#include "editor/widgets/IconButton.h"
#include "support/ComponentImages.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
// The text and icon are opaque; the body under them is at most alpha 0x33 with its outline.
constexpr int inkAlpha = 128;

struct Fixture
{
    Fixture (int icon, const juce::String& text, int width = 120, int height = 28)
        : button (icon)
    {
        button.text = text;
        button.setBounds (0, 0, width, height);
        button.setVisible (true);
        // The lambda captures this, so the counter it bumps belongs to the Fixture the button was
        // built in.
        button.onClick = [this] { ++clicks; };
    }

    Pvk::IconButton button;
    int clicks = 0;
};

float textWidth (const juce::String& text)
{
    return makeUiFont (juce::Font::plain, 12.5f).getStringWidthFloat (text);
}
} // namespace

TEST (IconButton, IconTextAndBothAreCentredAsOneGroup)
{
    const float w = 120.0f;
    const juce::String settings ("Settings");

    Fixture textOnly (Pvk::IconButton::noIcon, settings);
    const auto textInk = inkColumns (renderComponent (textOnly.button), inkAlpha);
    // The text alone is centred: with a text 50 wide, its ink would run from 35 to 85.
    const float textLeft = (w - textWidth (settings)) * 0.5f;
    EXPECT_NEAR (textInk.getStart(), textLeft, 2.0f);
    EXPECT_NEAR (textInk.getEnd(), textLeft + textWidth (settings), 2.0f);

    // The cross spans the icon centre plus and minus 4.34, and the stroke's half width.
    Fixture crossOnly (Pvk::IconButton::closeCross, {});
    const auto crossInk = inkColumns (renderComponent (crossOnly.button), inkAlpha);
    EXPECT_NEAR ((crossInk.getStart() + crossInk.getEnd()) * 0.5f, w * 0.5f, 1.0f);
    EXPECT_NEAR (crossInk.getLength(), 2.0f * 4.34f + 1.8f, 1.5f);

    Fixture both (Pvk::IconButton::closeCross, settings);
    // Left edge of the whole group: a 14 wide icon box, a 6 wide gap and the text. The icon centre
    // then sits at x0 + 7 and the text starts at x0 + 20.
    const float x0 = (w - (6.0f + 14.0f + textWidth (settings))) * 0.5f;
    const auto bothImage = renderComponent (both.button);
    const auto bothInk = inkColumns (bothImage, inkAlpha);
    EXPECT_NEAR (bothInk.getStart(), x0 + 7.0f - 4.34f - 0.9f, 1.0f);
    EXPECT_NEAR (bothInk.getEnd(), x0 + 20.0f + textWidth (settings), 2.0f);

    // Nothing drawn in the gap between the icon box and the text.
    const auto gap = juce::Rectangle<int> ((int) std::ceil (x0 + 14.5f), 0, 4, 28);
    // The 4 column strip starts at least half a pixel past the icon box, so it stays inside the 6
    // wide gap.
    EXPECT_EQ (countInkPixels (bothImage, gap, inkAlpha), 0);
}

TEST (IconButton, ClicksByMouseAndReturnKeyReachOnClick)
{
    Fixture f (Pvk::IconButton::closeCross, {});
    EXPECT_EQ (f.button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    clickAt (f.button, { 10.0f, 10.0f });
    EXPECT_EQ (f.clicks, 1);

    // Return must be consumed while the button is enabled. The count is read only after pending
    // messages are dispatched, so a click delivered through the queue still counts.
    EXPECT_TRUE (sendKey (f.button, juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_EQ (f.clicks, 2);

    f.button.setEnabled (false);
    clickAt (f.button, { 10.0f, 10.0f });
    EXPECT_FALSE (sendKey (f.button, juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_EQ (f.clicks, 2);
}

TEST (IconButton, BodyFollowsHoverPressAndEnablement)
{
    Fixture f (Pvk::IconButton::noIcon, "Settings");
    // Column 4 on the middle row lies left of the centred text, so only the body shows there.
    const auto bodyAlpha = [&f] { return renderComponent (f.button).getPixelAt (4, 14).getAlpha(); };

    EXPECT_EQ (bodyAlpha(), 18);
    sendMouseEnter (f.button, { 4.0f, 14.0f });
    EXPECT_EQ (bodyAlpha(), 33);
    sendMouseDown (f.button, { 4.0f, 14.0f });
    EXPECT_EQ (bodyAlpha(), 51);
    sendMouseUp (f.button, { 4.0f, 14.0f });
    // The exit point lies outside the 120 wide button.
    sendMouseExit (f.button, { 200.0f, 14.0f });
    EXPECT_EQ (bodyAlpha(), 18);

    f.button.setEnabled (false);
    sendMouseEnter (f.button, { 4.0f, 14.0f });
    EXPECT_EQ (bodyAlpha(), 8); // 0.07 x 0.45, and no hover while disabled
}
