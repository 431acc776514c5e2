/*
 * Checks the Pvk::Switch widget's drawing and input handling. Fixture gives the switch fixed
 * bounds and records its toggle state whenever onClick fires. paint sets the look without
 * notifying and renders at scale 2, so each pixel covers half a unit. knobSpan finds the knob by
 * its colour along the middle row. The other tests read single pixels to check the alpha values
 * drawn for each state.
 */
#include "editor/Palette.h"
#include "editor/widgets/Switch.h"
#include "support/ComponentImages.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
struct Fixture
{
    Fixture()
    {
        // At scale 2 the 40 by 22 unit bounds give an image in which row 22 is the middle row that
        // the pixel checks use.
        toggle.setBounds (0, 0, 40, 22);
        toggle.setVisible (true);
        // The toggle state is read inside the callback, so the recorded true, false, true shows
        // that the state had already flipped when onClick ran.
        toggle.onClick = [this] { seen.push_back (toggle.getToggleState()); };
    }

    // dontSendNotification keeps painting from adding entries to seen, and setState forces the
    // hover look without any mouse.
    juce::Image paint (bool on, bool enabled, juce::Button::ButtonState state = juce::Button::buttonNormal)
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setEnabled (enabled);
        toggle.setState (state);
        return renderComponent (toggle, 2.0f);
    }

    Pvk::Switch toggle;
    std::vector<bool> seen;
};

// The knob's extent along the middle row, in units, from a scale-2 image: the pixels of its colour.
juce::Range<float> knobSpan (const juce::Image& image, juce::Colour knob)
{
    const int row = image.getHeight() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, row);
        if (std::abs (c.getRed() - knob.getRed()) <= 2 && std::abs (c.getGreen() - knob.getGreen()) <= 2 &&
            std::abs (c.getBlue() - knob.getBlue()) <= 2 && c.getAlpha() == knob.getAlpha())
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    // A channel may differ by 2 from the knob colour, but alpha must match exactly. The end edge
    // uses last + 1; for example, pixels 7 to 36 give 3.5 to 18.5 units. If no pixel matches, the
    // range is -0.5 to 0.
    return { (float) first * 0.5f, (float) (last + 1) * 0.5f };
}
} // namespace

TEST (Switch, KnobSitsLeftWhenOffAndRightWhenOn)
{
    Fixture f;

    // Diameter 15: from 3.5 to 18.5 off, from 21.5 to 36.5 on (the edge pixels are blended, so +-0.5).
    const auto off = knobSpan (f.paint (false, true), Pvk::Palette::textDim);
    EXPECT_NEAR (off.getStart(), 3.5f, 0.5f);
    EXPECT_NEAR (off.getEnd(), 18.5f, 0.5f);

    const auto onImage = f.paint (true, true);
    const auto on = knobSpan (onImage, Pvk::Palette::bg);
    EXPECT_NEAR (on.getStart(), 21.5f, 0.5f);
    EXPECT_NEAR (on.getEnd(), 36.5f, 0.5f);
    // Pixel 16 is unit 8, left of the on knob, where the track is drawn in the accent colour.
    EXPECT_EQ (onImage.getPixelAt (16, 22).getARGB(), Pvk::Palette::accent.getARGB()) << "accent track";
}

TEST (Switch, TrackAndKnobAlphaByStateHoverAndEnablement)
{
    const struct
    {
        bool on, enabled;
        juce::Button::ButtonState state;
        int trackAlpha, knobAlpha;
    } cases[] = {
        { false, true, juce::Button::buttonNormal, 20, 255 },
        { false, true, juce::Button::buttonOver, 36, 255 },
        { false, false, juce::Button::buttonNormal, 20, 102 },
        { false, false, juce::Button::buttonOver, 20, 102 },
        { true, true, juce::Button::buttonNormal, 255, 255 },
        { true, true, juce::Button::buttonOver, 255, 255 },
        { true, false, juce::Button::buttonNormal, 102, 102 },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        const auto image = f.paint (c.on, c.enabled, c.state);
        // Track: between the knob and the far end; knob: its centre (scale 2 pixels).
        const auto track = image.getPixelAt (c.on ? 16 : 60, 22);
        const auto knob = image.getPixelAt (c.on ? 58 : 22, 22);
        const auto what = "on " + std::to_string (c.on) + " enabled " + std::to_string (c.enabled) +
                          " state " + std::to_string ((int) c.state);
        EXPECT_EQ (track.getAlpha(), c.trackAlpha) << what;
        if (c.on && c.enabled)
        {
            EXPECT_EQ (knob.getAlpha(), 255) << what << ": the knob covers the track";
        }
        else if (!c.on)
        {
            // Source-over alpha: a knob of alpha a over a track of alpha t gives a + (255 - a) t /
            // 255, for example 102 + 153 * 20 / 255 = 114. The on and disabled case is checked
            // after the loop.
            EXPECT_NEAR (knob.getAlpha(), c.knobAlpha + (255 - c.knobAlpha) * c.trackAlpha / 255, 1) << what;
        }
    }

    // On and disabled: the knob is bg at 102 over accent at 102.
    Fixture f;
    const auto knob = f.paint (true, false).getPixelAt (58, 22);
    const auto expected = Pvk::Palette::accent.withAlpha ((juce::uint8) 102)
                              .overlaidWith (Pvk::Palette::bg.withAlpha ((juce::uint8) 102));
    EXPECT_NEAR (knob.getAlpha(), expected.getAlpha(), 1);
    EXPECT_NEAR (knob.getRed(), expected.getRed(), 2);
}

TEST (Switch, ClickAndReturnKeyToggleBeforeOnClickAndOwnerChangesStaySilent)
{
    Fixture f;
    EXPECT_TRUE (f.toggle.isToggleable());
    EXPECT_EQ (f.toggle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    clickAt (f.toggle, { 10.0f, 10.0f });
    clickAt (f.toggle, { 10.0f, 10.0f });
    sendKey (f.toggle, juce::KeyPress (juce::KeyPress::returnKey));
    dispatchPendingMessages();
    EXPECT_EQ (f.seen, (std::vector<bool> { true, false, true }));

    f.toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (f.seen.size(), 3u);

    f.toggle.setEnabled (false);
    // A disabled switch must ignore the click, so neither the state nor the seen list may change.
    clickAt (f.toggle, { 10.0f, 10.0f });
    EXPECT_FALSE (f.toggle.getToggleState());
    EXPECT_EQ (f.seen.size(), 3u);
}
