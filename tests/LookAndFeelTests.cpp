/*
 * Tests for Pvk::LookAndFeel: its colour scheme and colour table, its fonts and slider thumb
 * radius, and the bodies of text buttons, linear sliders and text editors read back from rendered
 * images. ButtonBody and paintSlider render a button or slider with the look-and-feel, while
 * thumbCentre and expectNear read positions and colours from the pixels. A last test checks that
 * applying an unchanged UI typeface keeps JUCE's cached default typeface.
 */
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "editor/UiTypeface.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

namespace
{
using ButtonState = juce::Button::ButtonState;

// Compares colours as one packed ARGB value, so a mismatch prints a single number.
juce::uint32 argb (juce::Colour c)
{
    return c.getARGB();
}

// Images keep premultiplied pixels, so a translucent colour reads back with its channels off by one or two.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}

// A text button without text shows only the body that the look-and-feel draws.
struct ButtonBody
{
    // Setting the "pvkPrimary" property on the button is what selects the primary body in the
    // tests below.
    explicit ButtonBody (bool primary)
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 60, 24);
        button.setVisible (true);
        if (primary)
            button.getProperties().set ("pvkPrimary", true);
    }

    ~ButtonBody() { button.setLookAndFeel (nullptr); }

    // Sets enabled and state before rendering; since the button has no text, the image shows the
    // body alone.
    juce::Image paint (ButtonState state, bool enabled = true)
    {
        button.setEnabled (enabled);
        button.setState (state);
        return renderComponent (button);
    }

    // lookAndFeel is declared before the button, so it is built before the button and destroyed
    // after it.
    Pvk::LookAndFeel lookAndFeel;
    juce::TextButton button;
};

// The horizontal slider drawn straight through the look-and-feel, at a chosen position.
juce::Image paintSlider (Pvk::LookAndFeel& lookAndFeel, int width, float sliderPos, bool enabled)
{
    // The slider goes to drawLinearSlider for its state, such as the enabled flag; the geometry
    // comes from the arguments.
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setEnabled (enabled);
    auto image = renderDrawing (240, 30,
                                [&] (juce::Graphics& g)
                                {
                                    // Draws at x 10 over the given width, with minimum position 10
                                    // and maximum 10 + width, so positions are in image pixels.
                                    lookAndFeel.drawLinearSlider (g, 10, 0, width, 30, sliderPos, 10.0f,
                                                                  10.0f + (float) width,
                                                                  juce::Slider::LinearHorizontal, slider);
                                });
    slider.setLookAndFeel (nullptr);
    return image;
}

// Centre of the opaque-white run on a row: where the thumb is.
float thumbCentre (const juce::Image& image, int row)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, row).getARGB() == 0xffffffff)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    // Pixel x covers x to x + 1, so a run from 10 to 23 has centre (10 + 23 + 1) / 2 = 17. -1
    // means the row has no opaque white.
    return first < 0 ? -1.0f : (float) (first + last + 1) * 0.5f;
}
} // namespace

TEST (LookAndFeel, SchemeAndColourTable)
{
    const Pvk::LookAndFeel lookAndFeel;

    using UI = juce::LookAndFeel_V4::ColourScheme;
    const std::pair<UI::UIColour, juce::uint32> scheme[] = {
        { UI::windowBackground, 0xff121417 }, { UI::widgetBackground, 0xff23272d },
        { UI::menuBackground, 0xff1a1d21 },   { UI::outline, 0x24ffffff },
        { UI::defaultText, 0xfff2f5f8 },      { UI::defaultFill, 0xffffb84a },
        { UI::highlightedText, 0xff121417 },  { UI::highlightedFill, 0xffffb84a },
        { UI::menuText, 0xfff2f5f8 },
    };
    // getCurrentColourScheme is not const, hence the const_cast on the const look-and-feel.
    for (const auto& [which, value] : scheme)
        EXPECT_EQ (
            argb (const_cast<Pvk::LookAndFeel&> (lookAndFeel).getCurrentColourScheme().getUIColour (which)),
            value)
            << "scheme colour " << (int) which;

    const std::pair<int, juce::uint32> table[] = {
        { juce::Slider::thumbColourId, 0xffffffff },
        { juce::Slider::trackColourId, 0xffffb84a },
        { juce::Slider::backgroundColourId, 0x29ffffff },
        { juce::Slider::textBoxTextColourId, 0xfff2f5f8 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x59ffb84a },
        { juce::TextEditor::backgroundColourId, 0x14ffffff },
        { juce::TextEditor::textColourId, 0xfff2f5f8 },
        { juce::TextEditor::highlightColourId, 0x59ffb84a },
        { juce::TextEditor::highlightedTextColourId, 0xfff2f5f8 },
        { juce::TextEditor::outlineColourId, 0x24ffffff },
        { juce::TextEditor::focusedOutlineColourId, 0xd9ffb84a },
        { juce::TextEditor::shadowColourId, 0x00000000 },
        { juce::CaretComponent::caretColourId, 0xffffb84a },
        { juce::Label::textColourId, 0xfff2f5f8 },
        { juce::TextButton::buttonColourId, 0x12ffffff },
        { juce::TextButton::buttonOnColourId, 0xffffb84a },
        { juce::TextButton::textColourOffId, 0xfff2f5f8 },
        { juce::TextButton::textColourOnId, 0xfff2f5f8 },
        { juce::PopupMenu::backgroundColourId, 0xff1a1d21 },
        { juce::PopupMenu::textColourId, 0xfff2f5f8 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffffb84a },
        { juce::PopupMenu::highlightedTextColourId, 0xff121417 },
    };
    for (const auto& [id, value] : table)
    {
        // Each id must be set on the look-and-feel itself, not only fall back to a default.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (argb (lookAndFeel.findColour (id)), value) << std::hex << "colour id 0x" << id;
    }
}

TEST (LookAndFeel, FontsAndThumbRadius)
{
    Pvk::LookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::Slider slider;

    // The height is 12.5 whatever the button height passed (80 here), and the typeface is the
    // chosen UI typeface.
    const auto buttonFont = lookAndFeel.getTextButtonFont (button, 80);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 12.5f);
    EXPECT_FALSE (buttonFont.isBold());
    EXPECT_EQ (buttonFont.getTypefaceName(), chooseUiTypeface());

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 14.0f);
    EXPECT_FALSE (menuFont.isBold());
    EXPECT_EQ (menuFont.getTypefaceName(), chooseUiTypeface());

    EXPECT_EQ (lookAndFeel.getSliderThumbRadius (slider), 8);
}

TEST (LookAndFeel, PlainButtonBodyIsTranslucentWhiteWithAnOutline)
{
    ButtonBody body (false);
    const struct
    {
        ButtonState state;
        bool enabled;
        int fillAlpha;
    } cases[] = {
        { juce::Button::buttonNormal, true, 18 },
        { juce::Button::buttonOver, true, 33 },
        { juce::Button::buttonDown, true, 51 },
        { juce::Button::buttonNormal, false, 8 },
    };

    for (const auto& c : cases)
    {
        const auto image = body.paint (c.state, c.enabled);
        // Pixel (30, 12) is the centre of the 60 by 24 body. Red 255 at the expected alpha shows a
        // white fill at that alpha.
        const auto centre = image.getPixelAt (30, 12);
        EXPECT_EQ (centre.getAlpha(), c.fillAlpha) << "state " << (int) c.state << " enabled " << c.enabled;
        EXPECT_EQ (centre.getRed(), 255);
        // Column 0 lies on the outline, which must be clearly more opaque than the fill.
        EXPECT_GT (image.getPixelAt (0, 12).getAlpha(), centre.getAlpha() + 5) << "the outline";
    }
}

TEST (LookAndFeel, PrimaryButtonBodyIsAccentWithoutOutlineAndPressedWinsOverHovered)
{
    ButtonBody body (true);
    const struct
    {
        ButtonState state;
        bool enabled;
        juce::uint32 centre;
    } cases[] = {
        { juce::Button::buttonNormal, true, 0xffffb84a },
        { juce::Button::buttonOver, true, 0xffffbf5d },    // brighter by 0.12
        { juce::Button::buttonDown, true, 0xffd89b3e },    // darker by 0.18
        { juce::Button::buttonNormal, false, 0x73ffb84a }, // alpha 255 x 0.45
    };

    for (const auto& c : cases)
    {
        const auto image = body.paint (c.state, c.enabled);
        const auto centre = image.getPixelAt (30, 12);
        // The alpha must match exactly; the colour channels may be off by one because of
        // premultiplication.
        EXPECT_EQ (centre.getAlpha(), juce::Colour (c.centre).getAlpha()) << "state " << (int) c.state;
        expectNear (centre, juce::Colour (c.centre), 1, "centre");

        // Half covered by the body: a white outline there would lift the green and blue channels.
        const auto edge = image.getPixelAt (0, 12).withAlpha ((juce::uint8) 255);
        // The disabled body is translucent, so forcing alpha 255 magnifies rounding; the tolerance
        // is 4 there and 2 otherwise.
        expectNear (edge, juce::Colour (c.centre).withAlpha ((juce::uint8) 255), c.enabled ? 2 : 4, "edge");
    }

    // Hovered and pressed together draw the pressed body, for both kinds.
    for (const bool primary : { true, false })
    {
        ButtonBody both (primary);
        // Calls drawButtonBackground directly with both highlighted and down set; matching the
        // pressed paint shows that pressed wins over hovered.
        const auto drawn = renderDrawing (
            60, 24,
            [&] (juce::Graphics& g)
            { both.lookAndFeel.drawButtonBackground (g, both.button, juce::Colours::red, true, true); });
        EXPECT_EQ (argb (drawn.getPixelAt (30, 12)),
                   argb (both.paint (juce::Button::buttonDown).getPixelAt (30, 12)));
    }
}

TEST (LookAndFeel, HorizontalSliderGeometry)
{
    Pvk::LookAndFeel lookAndFeel;
    // The centre row of the 30-pixel-high image.
    const int cy = 15;

    // Thumb centre: x + 7 at the minimum, the position in between, right - 7 beyond the maximum, and x + 7 on
    // a slider too narrow for a track.
    const struct
    {
        int width;
        float sliderPos;
        float thumb;
    } cases[] = { { 200, 10.0f, 17.0f },   { 200, 0.0f, 17.0f }, { 200, 110.0f, 110.0f },
                  { 200, 500.0f, 203.0f }, { 10, 15.0f, 17.0f }, { 10, 500.0f, 17.0f } };

    // The thumb centre is measured on row cy - 2, where the thumb is opaque white. For example,
    // width 200 with position 500 clamps to the right end at 210, and 210 - 7 gives 203.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (thumbCentre (paintSlider (lookAndFeel, c.width, c.sliderPos, true), cy - 2), c.thumb)
            << "width " << c.width << " pos " << c.sliderPos;

    // Left of the thumb the value part is accent; right of it the track is white at alpha 0x29.
    const auto middle = paintSlider (lookAndFeel, 200, 110.0f, true);
    EXPECT_EQ (argb (middle.getPixelAt (60, cy)), 0xffffb84a);
    EXPECT_EQ (argb (middle.getPixelAt (160, cy)), 0x29ffffff);
    EXPECT_EQ (middle.getPixelAt (60, cy - 3).getAlpha(), 0) << "the track is 3 units high";

    // At the minimum the value part is hidden under the thumb.
    const auto minimum = paintSlider (lookAndFeel, 200, 10.0f, true);
    // At the minimum the thumb sits at 17, and column 30 already shows only the track.
    EXPECT_EQ (argb (minimum.getPixelAt (30, cy)), 0x29ffffff);
}

TEST (LookAndFeel, DisabledSliderDrawsEverythingAtReducedAlpha)
{
    Pvk::LookAndFeel lookAndFeel;
    const int cy = 15;
    const auto image = paintSlider (lookAndFeel, 200, 110.0f, false);

    const auto track = juce::Colour (0x12ffffff);     // 0x29 x 0.45
    const auto valuePart = juce::Colour (0x73ffb84a); // accent at 255 x 0.45, over the track
    // The value part is drawn over the track, so the expected pixel is the reduced accent laid
    // over the reduced track.
    expectNear (image.getPixelAt (60, cy), track.overlaidWith (valuePart), 2, "value part");
    EXPECT_EQ (image.getPixelAt (160, cy).getAlpha(), track.getAlpha());
    EXPECT_LT (image.getPixelAt (110, cy - 3).getAlpha(), 200) << "the thumb is translucent";
    // The disabled thumb has no fully opaque white pixel, so thumbCentre finds none.
    EXPECT_EQ (thumbCentre (image, cy - 2), -1.0f);
}

TEST (LookAndFeel, ApplyingAnUnchangedTypefaceLeavesJuceTypefaceCacheAlone)
{
    Pvk::LookAndFeel lookAndFeel;
    // The typeface pointer of a 13-unit default font; it stays the same object as long as JUCE's
    // typeface cache is left alone.
    const auto cachedTypeface = [] { return juce::Font (13.0f).getTypefacePtr(); };

    const auto before = cachedTypeface();
    // Applying the same typeface name again must not clear the cache, so the same typeface object
    // comes back.
    Pvk::applyUiTypeface (lookAndFeel);
    EXPECT_EQ (cachedTypeface().get(), before.get());

    // The probe: a real change of name clears the cache, and the typeface is made anew.
    lookAndFeel.setDefaultSansSerifTypefaceName ("Another Family");
    EXPECT_NE (cachedTypeface().get(), before.get());
}

TEST (LookAndFeel, TextEditorIsARoundedTranslucentFieldWithAThinOutline)
{
    Pvk::LookAndFeel lookAndFeel;
    juce::TextEditor editor;
    editor.setLookAndFeel (&lookAndFeel);
    editor.setBounds (0, 0, 280, 30);
    const auto image = renderComponent (editor);
    editor.setLookAndFeel (nullptr);

    // The centre shows the translucent field fill exactly. Row 0 in the middle lies on the
    // outline, and the corner pixel is fainter because the corner is rounded off.
    EXPECT_EQ (argb (image.getPixelAt (140, 15)), 0x14ffffffu);
    EXPECT_GT (image.getPixelAt (140, 0).getAlpha(), 0x14) << "the outline";
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), image.getPixelAt (140, 0).getAlpha()) << "rounded corner";
}
