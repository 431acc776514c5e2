/*
 * Tests for the LinkText widget. A fixture builds a 200 by 18 link whose openInBrowser callback
 * records each opened address instead of opening it. The tests check which points take the mouse,
 * that only a click without a drag opens the address, and how hovering changes the rendered text.
 * Pixel checks render at scale 2 and compare against positions worked out from makeUiFont at 11
 * units.
 */
#include "editor/Palette.h"
#include "editor/UiTypeface.h"
#include "editor/widgets/LinkText.h"
#include "support/ComponentImages.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
struct Fixture
{
    Fixture()
        : link ("quillmere.example", "https://quillmere.example/")
    {
        link.setBounds (0, 0, 200, 18);
        link.openInBrowser = [this] (const juce::URL& url) { opened.add (url.toString (true)); };
    }

    // Left edge of the right-aligned text: the font's width for the link text is rounded up and
    // taken from the 200-unit width, with 2 more units of slack. A width of 60.3 gives 200 - 61 -
    // 2 = 137.
    int textLeft() const
    {
        const auto width = makeUiFont (juce::Font::plain, 11.0f).getStringWidthFloat (link.text);
        return 200 - (int) std::ceil (width) - 2;
    }

    Pvk::LinkText link;
    juce::StringArray opened;
};
} // namespace

TEST (LinkText, OnlyTheDrawnTextTakesTheMouse)
{
    Fixture f;
    const int left = f.textLeft();
    // Makes sure the text leaves room on its left, so the checks left of it test a point the text
    // does not cover.
    ASSERT_GT (left, 50);

    // The hit area runs from the text's left edge to the right edge, over rows 0 to 17; row 18 and
    // row -1 lie outside the bounds.
    EXPECT_TRUE (f.link.hitTest (left, 0));
    EXPECT_TRUE (f.link.hitTest (199, 17));
    EXPECT_FALSE (f.link.hitTest (left - 1, 9));
    EXPECT_FALSE (f.link.hitTest (150, 18));
    EXPECT_FALSE (f.link.hitTest (150, -1));

    // A point left of the text goes to the component behind the link.
    juce::Component behind;
    behind.setBounds (0, 0, 200, 18);
    behind.setVisible (true);
    behind.addAndMakeVisible (f.link);
    // A miss in hitTest makes getComponentAt fall through to the parent, so a point left of the
    // text reaches what lies behind.
    EXPECT_EQ (behind.getComponentAt (left - 5, 9), &behind);
    EXPECT_EQ (behind.getComponentAt (left + 5, 9), &f.link);
}

TEST (LinkText, AClickOpensTheAddressButADragDoesNot)
{
    Fixture f;
    EXPECT_EQ (f.link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // A press at 190 and a release at 120 is a move of 70 units, which counts as a drag, so
    // nothing is opened.
    f.link.mouseDown (mouseEventAt (f.link, { 190.0f, 9.0f }, true));
    f.link.mouseUp (mouseEventAt (f.link, { 120.0f, 9.0f }, true));
    EXPECT_TRUE (f.opened.isEmpty());

    clickAt (f.link, { 190.0f, 9.0f });
    EXPECT_EQ (f.opened, juce::StringArray ("https://quillmere.example/"));
}

TEST (LinkText, HoverBrightensAndUnderlinesTheRightAlignedText)
{
    Fixture f;
    const auto font = makeUiFont (juce::Font::plain, 11.0f);
    const float textWidth = font.getStringWidthFloat (f.link.text);

    // At scale 2 the underline (1 unit high at 9 + 0.42 x font height) covers one pixel row whole.
    const int underlineRow = (int) std::ceil ((9.0f + font.getHeight() * 0.42f) * 2.0f);
    // Spans the text's pixel columns at scale 2, with the left edge rounded up and one pixel
    // trimmed, so that every column in it lies under the underline.
    const auto underline = juce::Rectangle<int> ((int) std::ceil ((200.0f - textWidth) * 2.0f), underlineRow,
                                                 (int) std::floor (textWidth * 2.0f) - 1, 1);

    const auto plain = renderComponent (f.link, 2.0f);
    EXPECT_GE (inkColumns (plain, 100).getEnd(), 394) << "right-aligned";
    // Without hover, that row is crossed only where descenders reach it, fewer than half its
    // pixels.
    EXPECT_LT (countInkPixels (plain, underline, 200), underline.getWidth() / 2) << "only descenders";

    sendMouseEnter (f.link, { 190.0f, 9.0f });
    EXPECT_TRUE (f.link.isHovered());
    const auto hovered = renderComponent (f.link, 2.0f);
    EXPECT_EQ (countInkPixels (hovered, underline, 200), underline.getWidth());

    // The brightest ink: text colour while hovered, the dim colour otherwise.
    const auto brightest = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    best = juce::jmax (best, (int) image.getPixelAt (x, y).getGreen());
        return best;
    };
    EXPECT_EQ (brightest (plain), Pvk::Palette::textDim.getGreen());
    EXPECT_EQ (brightest (hovered), Pvk::Palette::text.getGreen());

    sendMouseExit (f.link, { 0.0f, 9.0f });
    EXPECT_FALSE (f.link.isHovered());
    // Leaving gives back the exact unhovered image, so hovering leaves no state behind.
    EXPECT_TRUE (sameImage (renderComponent (f.link, 2.0f), plain));
}
