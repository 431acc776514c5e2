#include "editor/WeatherPanel.h"
#include "support/WeatherPanelScenes.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>

// Pixel probes only where the scene's colours and geometry are fixed exactly; the look of whole frames is
// checked by eye on the snapshots.

namespace
{
constexpr int panelWidth = 568, panelHeight = 292;
constexpr int probeX = 550; // right of the sun's glow and of the meter strip, inside the rounded corners

// A panel off the timer with no scene layers but those a test switches on.
struct PaintedPanel
{
    PaintedPanel()
    {
        panel.stopTimer();
        panel.setBounds (0, 0, panelWidth, panelHeight);
        panel.loading = 0.0f;
        panel.placeText = {};
        panel.statusText = {};
    }

    juce::Image render() { return renderComponent (panel); }

    WeatherPanel panel;
};

juce::Colour over (juce::Colour top, juce::Colour below)
{
    return below.overlaidWith (top);
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto distance = std::max ({ std::abs (actual.getRed() - expected.getRed()),
                                      std::abs (actual.getGreen() - expected.getGreen()),
                                      std::abs (actual.getBlue() - expected.getBlue()),
                                      std::abs (actual.getAlpha() - expected.getAlpha()) });
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

// The pixels where two frames differ, as a bounding box.
juce::Rectangle<int> differences (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> box;
    bool any = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                box = any ? box.getUnion (pixel) : pixel;
                any = true;
            }
    return box;
}

// The bottom shade's black at the centre of row y, from alpha 0 at 0.4 h to 0x9e at h.
juce::Colour shadeAt (float y)
{
    const auto p = juce::jlimit (0.0f, 1.0f, (y - 0.4f * panelHeight) / (0.6f * panelHeight));
    return juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (p * 0x9e));
}
} // namespace

TEST (WeatherPanelPaint, SkyRunsFromItsTopColourToItsBottomColourByDayAndByNight)
{
    struct Case
    {
        const char* what;
        float night;
        juce::uint32 top, bottom;
    };

    for (const auto& c :
         { Case { "day", 0.0f, 0xff3f86d6, 0xff9ccff0 }, Case { "night", 1.0f, 0xff0a1430, 0xff22395f } })
    {
        PaintedPanel p;
        p.panel.night = c.night;
        const auto image = p.render();

        // Right of the sun's glow, clear of the meters and their tags, and of every star.
        const int x = probeX, lastRow = panelHeight - 1;
        for (const auto& star : p.panel.stars)
            ASSERT_FALSE (std::abs (star.x * panelWidth - x) < 3.0f && star.y * panelHeight < 3.0f);

        EXPECT_TRUE (near (image.getPixelAt (x, 0), juce::Colour (c.top), 2)) << c.what;
        EXPECT_TRUE (
            near (image.getPixelAt (x, lastRow), over (shadeAt (lastRow + 0.5f), juce::Colour (c.bottom)), 3))
            << c.what;
    }
}

TEST (WeatherPanelPaint, BottomShadeDarkensOnlyBelowFourTenthsOfTheHeight)
{
    PaintedPanel p;
    const auto image = p.render();
    const int x = probeX;

    // Above 0.4 h the sky's own gradient; below, the shade over it, deepest at the bottom.
    const auto skyAt = [] (float y)
    { return juce::Colour (0xff3f86d6).interpolatedWith (juce::Colour (0xff9ccff0), y / panelHeight); };
    for (const int y : { 60, 110, 116 })
        EXPECT_TRUE (near (image.getPixelAt (x, y), skyAt (y + 0.5f), 3)) << "row " << y;
    for (const int y : { 150, 200, 250, 290 })
        EXPECT_TRUE (near (image.getPixelAt (x, y), over (shadeAt (y + 0.5f), skyAt (y + 0.5f)), 3))
            << "row " << y;
}

TEST (WeatherPanelPaint, ClippedToARoundedRectangleWithCornersOf16)
{
    PaintedPanel p;
    const auto image = p.render();
    for (const auto& corner :
         { juce::Point<int> (0, 0), juce::Point<int> (panelWidth - 1, 0),
           juce::Point<int> (0, panelHeight - 1), juce::Point<int> (panelWidth - 1, panelHeight - 1) })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (16, 0).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (0, 16).getAlpha(), 255);
}

TEST (WeatherPanelPaint, MeterBarsRiseFromTheirBaseAndTurnRedWhenFull)
{
    PaintedPanel empty;
    const auto background = empty.render();

    PaintedPanel filled;
    filled.panel.meterValues[0] = 1.0f;  // x = 260
    filled.panel.meterValues[3] = 0.5f;  // x = 350: 22 units from y = 262 up to 240
    filled.panel.meterValues[9] = 0.01f; // x = 530: track only
    const auto image = filled.render();

    const juce::Colour full = juce::Colour (0xffff5a3c).withAlpha ((juce::uint8) 0xf2);
    for (const int y : { 220, 240, 260 })
        EXPECT_TRUE (near (image.getPixelAt (267, y), over (full, background.getPixelAt (267, y)), 2))
            << "row " << y;

    const juce::Colour half = juce::Colour (0xffffb84a)
                                  .interpolatedWith (juce::Colour (0xffff5a3c), 0.5f)
                                  .withAlpha ((juce::uint8) 0xf2);
    EXPECT_TRUE (near (image.getPixelAt (357, 255), over (half, background.getPixelAt (357, 255)), 2));
    EXPECT_TRUE (near (image.getPixelAt (357, 242), over (half, background.getPixelAt (357, 242)), 2));
    EXPECT_EQ (image.getPixelAt (357, 237), background.getPixelAt (357, 237));

    const auto changed = differences (background, image);
    EXPECT_EQ (changed, juce::Rectangle<int> (260, 218, 104, 44)) << changed.toString();

    // The track alone: white at alpha 0x24 over the sky, from y = 218 to 262.
    PaintedPanel bare;
    bare.panel.meterValues.fill (0.0f);
    const auto noMeters = [&]
    {
        // The same frame without the strip, to see the track's own colour.
        juce::Image i (juce::Image::ARGB, panelWidth, panelHeight, true, juce::SoftwareImageType());
        juce::Graphics g (i);
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, (float) panelWidth, (float) panelHeight, 16.0f, 16.0f);
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3f86d6), 0.0f,
                                                           juce::Colour (0xff9ccff0), (float) panelHeight));
        g.fillAll();
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::transparentBlack,
                                                           0.4f * panelHeight, juce::Colour (0x9e000000),
                                                           (float) panelHeight));
        g.fillAll();
        return i;
    }();
    EXPECT_TRUE (near (background.getPixelAt (537, 240),
                       over (juce::Colour (0x24ffffff), noMeters.getPixelAt (537, 240)), 2));
    EXPECT_EQ (background.getPixelAt (537, 216), noMeters.getPixelAt (537, 216));
}

TEST (WeatherPanelPaint, EachTextStaysInItsOwnPlace)
{
    struct Case
    {
        const char* what;
        std::function<void (WeatherPanel&)> change;
        juce::Rectangle<int> area; // the text's rectangle, with its shadow one unit down and right
        bool wholeText = false;    // the change adds the whole text, not just some of its characters
    };

    const int H = panelHeight;
    const Case cases[] {
        { "place", [] (auto& p) { p.placeText = "Fuchu, Tokyo"; }, { 16, 10, 341, 23 }, true },
        { "status", [] (auto& p) { p.statusText = "LIVE   updated 5 min ago"; }, { 16, 30, 401, 17 }, true },
        { "temperature",
          [] (auto& p) { p.observation.temperature = 19.4f; },
          { 14, H - 128, 281, 63 },
          true },
        { "condition", [] (auto& p) { p.observation.isDay = false; }, { 16, H - 68, 331, 23 } },
        // The detail lines end before the meter strip's first tag at x = 252, squeezed to fit.
        { "first details", [] (auto& p) { p.observation.gust = 17.5f; }, { 16, H - 44, 231, 17 } },
        { "second details", [] (auto& p) { p.observation.pressure = 987.0f; }, { 16, H - 27, 231, 17 } },
        { "the widest details",
          [] (auto& p)
          {
              p.observation = WeatherPanelScenes::weather (-38.8f, 88.8f, 88.8f, 88.8f, 99.8f, 100.0f, 100.0f,
                                                           1088.0f, true, WeatherObservation::thunderstorm);
              p.observation.temperature = 20.0f;
          },
          { 16, H - 68, 231, 58 } },
        { "a long place ends inside its place",
          [] (auto& p) { p.placeText = juce::String::repeatedString ("Llanfairpwllgwyngyll ", 8); },
          { 16, 10, 341, 23 },
          true },
    };

    PaintedPanel base;
    base.panel.dataState = 2;
    const auto before = base.render();

    for (const auto& c : cases)
    {
        PaintedPanel p;
        p.panel.dataState = 2;
        c.change (p.panel);
        const auto changed = differences (before, p.render());
        EXPECT_FALSE (changed.isEmpty()) << c.what;
        EXPECT_TRUE (c.area.contains (changed)) << c.what << ": " << changed.toString();
        if (c.wholeText)
        {
            EXPECT_LE (changed.getX(), c.area.getX() + 3) << c.what << " starts at the left of its place";
        }
    }
}

TEST (WeatherPanelPaint, DetailsAreAbsentWhileLoadingAndTheOverlayHidesTheScene)
{
    PaintedPanel calm;
    calm.panel.loading = 1.0f;
    const auto calmFrame = calm.render();

    PaintedPanel stormy;
    stormy.panel.loading = 1.0f;
    stormy.panel.storm = stormy.panel.rain = stormy.panel.cloud = stormy.panel.flash = 1.0f;
    stormy.panel.observation.wind = 25.0f;
    EXPECT_TRUE (differences (calmFrame, stormy.render()).isEmpty());

    // As the overlay fades the details appear, and the scene shows through.
    stormy.panel.loading = 0.97f;
    const auto fading = stormy.render();
    const auto changed = differences (calmFrame, fading);
    EXPECT_FALSE (changed.isEmpty());
    calm.panel.loading = 0.97f;
    const auto details = differences (calm.render(), fading);
    EXPECT_TRUE (details.intersects (juce::Rectangle<int> (16, panelHeight - 44, 331, 33)));
}

TEST (WeatherPanelPaint, TheBoltShowsFor300MsAndNeedsTwoPoints)
{
    struct Case
    {
        float sinceStrike;
        size_t points;
        bool drawn;
    };

    PaintedPanel none;
    none.panel.storm = 1.0f;
    const auto withoutBolt = none.render();

    for (const auto& c : { Case { 0.0f, 8, true }, Case { 0.29f, 8, true }, Case { 0.3f, 8, false },
                           Case { 0.0f, 1, false } })
    {
        PaintedPanel p;
        p.panel.storm = 1.0f;
        p.panel.sinceStrike = c.sinceStrike;
        for (size_t i = 0; i < c.points; ++i)
            p.panel.bolt.emplace_back (0.5f, 0.08f * (float) i);
        const auto changed = differences (withoutBolt, p.render());
        EXPECT_EQ (!changed.isEmpty(), c.drawn) << c.sinceStrike << " s, " << c.points << " points";
        if (c.drawn)
        {
            EXPECT_TRUE (juce::Rectangle<int> (281, 0, 7, 167).contains (changed)) << changed.toString();
        }
    }
}

TEST (WeatherPanelPaint, CloudsComeOneAfterAnotherAsTheAmountRises)
{
    // Rain sets the sky's overcast weight and the storm hides the sun, so that only the clouds differ.
    const auto frameWithCloud = [] (float cloud)
    {
        PaintedPanel p;
        p.panel.rain = 0.9f;
        p.panel.storm = 1.0f;
        p.panel.cloud = cloud;
        return p.render();
    };

    // 0.5 draws clouds 0, 1 and 2 in full; 0.55 adds cloud 3 at 0.3, centred at (0.1 w, 0.38 h), size 50.
    const auto changed = differences (frameWithCloud (0.5f), frameWithCloud (0.55f));

    EXPECT_FALSE (changed.isEmpty());
    const juce::Rectangle<float> cloudThree (56.8f - 55.0f, 110.96f - 47.5f, 112.5f, 77.5f);
    EXPECT_TRUE (cloudThree.expanded (1.0f).contains (changed.toFloat())) << changed.toString();
}

// Fog and the flash are the panel's costliest layers; however the panel draws them, the frame must look as if
// each layer were drawn over the last: sky, a cloud, four fog bands, rain, the flash, the shade.
TEST (WeatherPanelPaint, FogAndFlashLieOverTheCloudAndTheRainAsIfDrawnLayerByLayer)
{
    PaintedPanel p;
    auto& panel = p.panel;
    panel.night = panel.storm = panel.fog = panel.flash = 1.0f;
    panel.cloud = 1.0f / 6.0f; // cloud 0 alone, fully opaque
    panel.rain = 0.1f;
    panel.time = 100.0f; // cloud 0 drifted to 0.3 w
    const auto image = p.render();

    const float w = panelWidth, h = panelHeight;
    juce::Image expected (juce::Image::ARGB, panelWidth, panelHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, 16.0f, 16.0f);
        g.reduceClipRegion (clip);

        const auto overcast = 0.75f / 6.0f;
        const auto top = juce::Colour (0xff0a1430)
                             .interpolatedWith (juce::Colour (0xff131923), overcast)
                             .interpolatedWith (juce::Colour (0xff23262f), 0.85f)
                             .interpolatedWith (juce::Colour (0xff2a313b), 0.9f);
        const auto bottom = juce::Colour (0xff22395f)
                                .interpolatedWith (juce::Colour (0xff1b2330), overcast)
                                .interpolatedWith (juce::Colour (0xff3a3f4b), 0.85f)
                                .interpolatedWith (juce::Colour (0xff343c47), 0.9f);
        g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, h));
        g.fillAll();

        const auto cx = 0.3f * w, cy = 0.22f * h, s = 46.0f;
        juce::Path cloud;
        cloud.addEllipse (cx - 1.1f * s, cy - 0.15f * s, 2.2f * s, 0.75f * s);
        cloud.addEllipse (cx - 0.95f * s, cy - 0.55f * s, 0.9f * s, 0.9f * s);
        cloud.addEllipse (cx - 0.45f * s, cy - 0.95f * s, 1.2f * s, 1.2f * s);
        cloud.addEllipse (cx + 0.2f * s, cy - 0.6f * s, 0.95f * s, 0.95f * s);
        g.setColour (juce::Colour (0xff8d98a5)
                         .interpolatedWith (juce::Colour (0xff2c333e), 0.7f)
                         .interpolatedWith (juce::Colour (0xff3b4656), 0.7f)
                         .withAlpha (0.92f));
        g.fillPath (cloud);

        const auto fog = juce::Colour (0xff4a5360);
        for (int i = 0; i < 4; ++i)
        {
            const auto yc = (0.18f + 0.17f * (float) i) * h;
            juce::ColourGradient band (fog.withAlpha (0.0f), 0.0f, yc - 0.11f * h, fog.withAlpha (0.0f), 0.0f,
                                       yc + 0.11f * h, false);
            band.addColour (0.5, fog.withAlpha (0.42f));
            g.setGradientFill (band);
            g.fillRect (-0.2f * w, yc - 0.11f * h, 1.4f * w, 0.22f * h);
        }

        g.setColour (juce::Colour (0xffd6e6ff).withAlpha (0.5f));
        const auto slant = 0.04f;
        for (int i = 0; i < (int) (panel.rain * 220.0f); ++i)
        {
            const auto& d = panel.rainDrops[(size_t) i];
            g.drawLine (d.x * w, d.y * h, d.x * w - d.length * h * slant, d.y * h - d.length * h, 1.2f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillAll();

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::transparentBlack, 0.4f * h,
                                                           juce::Colour (0x9e000000), h));
        g.fillAll();
    }

    // Above the temperature, the only text of this frame.
    int worst = 0;
    juce::Point<int> where;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < panelWidth; ++x)
        {
            // On the rounded corners' edge, layers each clipped to part of a pixel add up differently from
            // one composite clipped once; the picture is the same.
            if (expected.getPixelAt (x, y).getAlpha() < 255)
                continue;
            const auto a = image.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            const auto distance =
                std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                            std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            if (distance > worst)
            {
                worst = distance;
                where = { x, y };
            }
        }
    EXPECT_LE (worst, 4) << "at " << where.toString();

    // The probes would pass on an empty frame if the cloud and the rain were missing from both.
    EXPECT_NE (image.getPixelAt ((int) (0.3f * w), (int) (0.22f * h)),
               image.getPixelAt (probeX, (int) (0.22f * h)));
}
