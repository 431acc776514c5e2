/*
 * Tests Pvk::Segmented, a row of equal-width segments. A fixture gives it items and bounds,
 * records every index passed to onChange, and drives it with synthetic mouse events at mid-height.
 * The cases check which segment a mouse x maps to, that only a press on an unselected segment
 * reports, that an empty or zero-width control ignores input, and which colours are painted for
 * the selected, hovered and plain segments and their labels.
 */
#include "editor/Palette.h"
#include "editor/widgets/Segmented.h"
#include "support/ComponentImages.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
struct Fixture
{
    // With the default three items and width 300, each segment is 100 pixels wide, so x 0–99 is
    // segment 0, 100–199 is segment 1 and 200–299 is segment 2.
    explicit Fixture (juce::StringArray items = { "Auto", "English", "Japanese" }, int width = 300)
    {
        control.setItems (items);
        control.setBounds (0, 0, width, 28);
        // Captures this, so the fixture must not be copied or moved while the control can still
        // fire.
        control.onChange = [this] (int index) { reported.push_back (index); };
    }

    // y 14 is the vertical middle of the 28-pixel-high bounds, so only x decides the segment.
    void pressAt (int x) { control.mouseDown (mouseEventAt (control, { (float) x, 14.0f })); }
    void moveTo (int x) { control.mouseMove (mouseEventAt (control, { (float) x, 14.0f })); }

    Pvk::Segmented control;
    std::vector<int> reported;
};
} // namespace

TEST (Segmented, TheSegmentUnderTheMouseByEqualThirds)
{
    // Points past either edge clamp to the nearest end segment: x 350 gives 2 and x -40 gives 0.
    const std::pair<int, int> cases[] = { { 0, 0 },   { 99, 0 },  { 100, 1 }, { 199, 1 },
                                          { 200, 2 }, { 299, 2 }, { 350, 2 }, { -40, 0 } };
    for (const auto& [x, index] : cases)
    {
        Fixture f;
        f.moveTo (x);
        EXPECT_EQ (f.control.getHovered(), index) << "x " << x;
    }

    Fixture f;
    f.moveTo (150);
    // Leaving the control clears the hover to -1 whatever segment was hovered before.
    f.control.mouseExit (mouseEventAt (f.control, { 400.0f, 14.0f }));
    EXPECT_EQ (f.control.getHovered(), -1);
    f.moveTo (20);
    EXPECT_EQ (f.control.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (Segmented, OnlyAClickOnAnotherSegmentReportsIt)
{
    Fixture f;
    f.pressAt (250);
    // Segment 2 is already selected by the press at 250, so this press changes nothing and reports
    // nothing.
    f.pressAt (260); // already selected
    f.pressAt (10);
    EXPECT_EQ (f.reported, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (f.control.getSelected(), 0);

    f.control.setSelected (1); // from the owner: no report
    EXPECT_EQ (f.control.getSelected(), 1);
    EXPECT_EQ (f.reported.size(), 2u);

    f.moveTo (250);
    // Selection is 1 from setSelected, so this press reports nothing, and the hover stays at 2
    // from the move.
    f.pressAt (120); // selected already
    EXPECT_EQ (f.control.getHovered(), 2) << "a click does not move the hover";
    EXPECT_EQ (f.reported.size(), 2u);

    // With no callback set, a press still changes the selection.
    f.control.onChange = nullptr;
    f.pressAt (250);
    EXPECT_EQ (f.control.getSelected(), 2);
}

TEST (Segmented, WithoutItemsOrWidthClicksAndMovesDoNothing)
{
    Fixture empty (juce::StringArray {});
    empty.pressAt (10);
    empty.moveTo (10);
    EXPECT_TRUE (empty.reported.empty());
    // With no items the selection stays at its initial 0, but the hover stays at -1.
    EXPECT_EQ (empty.control.getSelected(), 0);
    EXPECT_EQ (empty.control.getHovered(), -1);

    Fixture narrow ({ "A", "B" }, 0);
    narrow.pressAt (0);
    narrow.moveTo (0);
    EXPECT_TRUE (narrow.reported.empty());
    EXPECT_EQ (narrow.control.getHovered(), -1);

    // Only the faint background and the outline are painted.
    const auto image = renderComponent (empty.control);
    // The background is white at alpha 0x0f in ARGB.
    EXPECT_EQ (image.getPixelAt (150, 14).getARGB(), 0x0fffffffu);
    EXPECT_EQ (countInkPixels (image, image.getBounds().reduced (2), 15), 0);
}

TEST (Segmented, SelectedSegmentIsAccentHoveredIsLighterAndLabelsUseTheirColours)
{
    Fixture f;
    f.control.setSelected (1);
    f.moveTo (250);
    const auto image = renderComponent (f.control, 2.0f);

    // Probe each segment near its top-left corner, away from the label: units (x + 6, 5).
    const auto probe = [&image] (int segment)
    { return image.getPixelAt ((int) ((segment * 99.67f + 6.5f) * 2), 10); };
    EXPECT_EQ (probe (0).getARGB(), 0x0fffffffu);
    EXPECT_EQ (probe (1).getARGB(), Pvk::Palette::accent.getARGB());
    // The hover layer at alpha 0x14 is composited over the 0x0f background: 20 + 15 * 235 / 255 =
    // 20 + 13 = 33, within 1.
    EXPECT_NEAR (probe (2).getAlpha(), 0x14 + 0x0f * (255 - 0x14) / 255, 1);

    // Labels: bg on the selected segment, textDim elsewhere, centred in their segment.
    const auto hasColour = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    {
        // Compares colour with alpha forced to 255 and also requires the pixel to be fully opaque,
        // so anti-aliased edge pixels never match.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255) == colour &&
                    image.getPixelAt (x, y).getAlpha() == 255)
                    return true;
        return false;
    };
    // At scale 2, x 200–399 and height 56 cover segment 1, the selected one; x 0–199 covers
    // segment 0.
    EXPECT_TRUE (hasColour ({ 200, 0, 200, 56 }, Pvk::Palette::bg));
    EXPECT_TRUE (hasColour ({ 0, 0, 200, 56 }, Pvk::Palette::textDim));
    EXPECT_FALSE (hasColour ({ 0, 0, 200, 56 }, Pvk::Palette::bg));
}
