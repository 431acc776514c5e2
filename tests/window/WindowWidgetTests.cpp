// Behaviour that needs a real window: keyboard focus, and the mouse as JUCE routes it from the window system.
#include "editor/LookAndFeel.h"
#include "editor/UiTypeface.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkText.h"
#include "editor/widgets/Segmented.h"
#include "support/ComponentImages.h"
#include "window/DesktopWindow.h"

#include <gtest/gtest.h>

namespace
{
// Counts the presses that reach it; it sits behind the link to show which presses the link passes
// on.
struct PressRecorder : public juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The centre in the parent's coordinates, which for a child of the window's content are the points
// the window's mouse calls take.
juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getBounds().getCentre().toFloat();
}
} // namespace

TEST (WindowLookAndFeel, TextEditorOutlineShowsFocusOnlyWhenEditable)
{
    DesktopWindow window (320, 120);
    Pvk::LookAndFeel lookAndFeel;
    window.content().setLookAndFeel (&lookAndFeel);

    juce::TextEditor editor, other;
    editor.setBounds (10, 10, 280, 30);
    other.setBounds (10, 60, 280, 30);
    window.content().addAndMakeVisible (editor);
    window.content().addAndMakeVisible (other);

    // The top border row: the frame's stroke over the translucent white background.
    const auto outlineAt = [&editor] { return renderComponent (editor).getPixelAt (140, 0); };
    // Unfocused, the sampled pixel is white in red and blue, the baseline that each later sample
    // is compared with.
    const auto plain = outlineAt();
    EXPECT_EQ (plain.getRed(), 255);
    EXPECT_EQ (plain.getBlue(), 255);

    // Editable first, then read-only: focus must change the outline only in the editable case.
    for (const bool readOnly : { false, true })
    {
        editor.setReadOnly (readOnly);
        ASSERT_TRUE (window.focus (editor));
        const auto focused = outlineAt();
        if (readOnly)
        {
            EXPECT_EQ (focused, plain);
        }
        else
        {
            // A tolerance of 4 allows for the accent being blended over the translucent white
            // background.
            EXPECT_GT (focused.getAlpha(), plain.getAlpha()) << "accent at alpha 0xd9";
            EXPECT_NEAR (focused.getBlue(), 0x4a, 4) << "accent";
            EXPECT_NEAR (focused.getGreen(), 0xb8, 4) << "accent";
        }
        // Moving the focus to the other editor must bring the outline back to plain.
        ASSERT_TRUE (window.focus (other));
        EXPECT_EQ (outlineAt(), plain);
    }

    // Cleared because lookAndFeel, declared after the window, is destroyed before it.
    window.content().setLookAndFeel (nullptr);
}

TEST (WindowLookAndFeel, SliderHaloOnlyWhileHoveredOrDraggedAndEnabled)
{
    DesktopWindow window (320, 80);
    Pvk::LookAndFeel lookAndFeel;
    window.content().setLookAndFeel (&lookAndFeel);

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5);
    slider.setBounds (10, 20, 200, 30);
    window.content().addAndMakeVisible (slider);

    // Above the thumb (which ends 7 units from its centre) and inside the 10-unit halo: nothing else draws
    // there.
    const float thumbX = (float) slider.getPositionOfValue (0.5);
    const auto haloAlpha = [&]
    { return renderComponent (slider).getPixelAt ((int) thumbX, 15 - 9).getAlpha(); };

    EXPECT_EQ (haloAlpha(), 0);

    // Content coordinates are slider coordinates plus 10; this point is 40 right of the thumb, on
    // the slider but off the thumb.
    window.moveMouse ({ 10.0f + thumbX + 40.0f, 35.0f });
    ASSERT_TRUE (slider.isMouseOver());
    EXPECT_EQ (haloAlpha(), 0x38);

    // Outside the slider's bounds of 10 to 210 by 20 to 50, so it is no longer hovered.
    window.moveMouse ({ 300.0f, 70.0f });
    EXPECT_EQ (haloAlpha(), 0);

    // Pressed on the thumb, then moved to row 75, below the slider's bottom at 50.
    window.pressAt ({ 10.0f + thumbX, 35.0f });
    window.moveMouse ({ 10.0f + thumbX, 75.0f }); // dragged off the slider, still dragging it
    EXPECT_TRUE (slider.isMouseOverOrDragging());
    EXPECT_EQ (haloAlpha(), 0x38);
    window.releaseAt ({ 10.0f + thumbX, 75.0f });
    EXPECT_EQ (haloAlpha(), 0);

    // Disabled, hovering the same spot as before must draw no halo.
    slider.setEnabled (false);
    window.moveMouse ({ 10.0f + thumbX + 40.0f, 35.0f });
    EXPECT_EQ (haloAlpha(), 0);

    window.content().setLookAndFeel (nullptr);
}

TEST (WindowWidgets, LinkTakesOnlyItsTextAndPassesTheRestToWhatIsBehind)
{
    DesktopWindow window (320, 60);
    PressRecorder behind;
    behind.setBounds (0, 0, 320, 60);
    window.content().addAndMakeVisible (behind);

    Pvk::LinkText link ("quillmere.example", "https://quillmere.example/");
    juce::StringArray opened;
    link.openInBrowser = [&opened] (const juce::URL& url) { opened.add (url.toString (true)); };
    // The link ends at x 300 in the window and is 15 high, so row 27 lies near its middle.
    link.setBounds (20, 20, 280, 15);
    behind.addAndMakeVisible (link);

    const float textWidth = makeUiFont (juce::Font::plain, 11.0f).getStringWidthFloat (link.text);
    // The text is taken to end at the link's right edge: this point is its middle, and leftOfText
    // lies 10 left of its start, still inside the link.
    const juce::Point<float> onText (300.0f - textWidth * 0.5f, 27.0f);
    const juce::Point<float> leftOfText (300.0f - textWidth - 10.0f, 27.0f);

    window.moveMouse (leftOfText);
    EXPECT_FALSE (link.isHovered());
    window.pressAt (leftOfText);
    window.releaseAt (leftOfText);
    // A press beside the text passes to the component behind and opens nothing.
    EXPECT_EQ (behind.presses, 1);
    EXPECT_TRUE (opened.isEmpty());

    window.moveMouse (onText);
    EXPECT_TRUE (link.isHovered());
    window.pressAt (onText);
    window.releaseAt (onText);
    EXPECT_EQ (opened, juce::StringArray ("https://quillmere.example/"));
    // A press on the text opens the URL once and does not reach behind, whose count stays 1.
    EXPECT_EQ (behind.presses, 1);

    window.moveMouse (leftOfText);
    EXPECT_FALSE (link.isHovered());

    // Pressed on the text, dragged away and released: no opening.
    window.pressAt (onText);
    window.moveMouse (leftOfText);
    window.releaseAt (leftOfText);
    EXPECT_EQ (opened.size(), 1);
}

TEST (WindowWidgets, SegmentedHoverAndSelectionFollowTheMouse)
{
    DesktopWindow window (340, 60);
    Pvk::Segmented control;
    control.setItems ({ "Auto", "English", "Japanese" });
    control.setBounds (20, 10, 300, 30);
    window.content().addAndMakeVisible (control);
    std::vector<int> reported;
    // Each of the three items spans 100 of the 300 width: x 170 is 150 into the control, the
    // second item, and x 270 is in the third.
    control.onChange = [&reported] (int index) { reported.push_back (index); };

    window.moveMouse ({ 20.0f + 150.0f, 25.0f });
    EXPECT_EQ (control.getHovered(), 1);
    window.moveMouse ({ 20.0f + 250.0f, 25.0f });
    EXPECT_EQ (control.getHovered(), 2);
    window.pressAt ({ 20.0f + 250.0f, 25.0f });
    window.releaseAt ({ 20.0f + 250.0f, 25.0f });
    EXPECT_EQ (reported, std::vector<int> { 2 });
    EXPECT_EQ (control.getSelected(), 2);

    window.moveMouse ({ 5.0f, 50.0f });
    EXPECT_EQ (control.getHovered(), -1);
}

TEST (WindowWidgets, IconButtonHoversAndClicksUnderTheRealMouse)
{
    DesktopWindow window (200, 60);
    Pvk::IconButton button (Pvk::IconButton::noIcon);
    button.text = "Settings";
    button.setBounds (16, 14, 84, 32);
    window.content().addAndMakeVisible (button);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    // Hovered, then pressed: the state follows the real mouse.
    window.moveMouse (centreOf (button));
    EXPECT_EQ (button.getState(), juce::Button::buttonOver);
    window.pressAt (centreOf (button));
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
    window.releaseAt (centreOf (button));
    EXPECT_EQ (clicks, 1);

    // Pressed, then released outside: no click.
    window.pressAt (centreOf (button));
    window.moveMouse ({ 190.0f, 55.0f });
    window.releaseAt ({ 190.0f, 55.0f });
    EXPECT_EQ (clicks, 1);
    // The state returns to normal once the button is released away from it.
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
}
