#include "editor/WeatherPanel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// The scene's sky, clouds and weather use fixed colours of their own, not the palette: they are the weather's
// colours, not the interface's.

namespace
{
struct CloudPlacement
{
    float x0;    // start position, fraction of the width
    float y;     // centre height, fraction of the height
    float size;  // panel units at full scale
    float speed; // drift factor
};

// In drawing order.
constexpr std::array<CloudPlacement, 6> cloudLayout { {
    { 0.10f, 0.22f, 46.0f, 1.0f },
    { 0.55f, 0.15f, 56.0f, 0.7f },
    { 0.85f, 0.34f, 40.0f, 1.3f },
    { 0.30f, 0.38f, 50.0f, 0.9f },
    { 0.70f, 0.10f, 62.0f, 0.6f },
    { 0.00f, 0.30f, 44.0f, 1.1f },
} };

constexpr float cornerSize = 16.0f;
constexpr float designWidth = 568.0f; // the width at which clouds have their table size

float clamp01 (float value) noexcept
{
    return juce::jlimit (0.0f, 1.0f, value);
}

// An opaque 0xRRGGBB colour at a given alpha; alphas outside 0..1 are clamped, as the colour rules say.
juce::Colour rgb (juce::uint32 value, float alpha = 1.0f) noexcept
{
    return juce::Colour (0xff000000u | value).withAlpha (clamp01 (alpha));
}

juce::Colour withAlpha (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (clamp01 (alpha));
}

juce::Colour blend (juce::Colour from, juce::uint32 toward, float amount) noexcept
{
    return from.interpolatedWith (juce::Colour (toward), amount);
}

// Colours with premultiplied alpha, so that layers can be stacked ahead of drawing: a stack of layers drawn
// one over another equals the stack's composite drawn once.
struct Premultiplied
{
    float r = 0, g = 0, b = 0, a = 0;
};

Premultiplied premultiplied (juce::Colour c) noexcept
{
    const auto a = c.getFloatAlpha();
    return { c.getFloatRed() * a, c.getFloatGreen() * a, c.getFloatBlue() * a, a };
}

Premultiplied over (Premultiplied top, Premultiplied below) noexcept
{
    const auto k = 1.0f - top.a;
    return { top.r + k * below.r, top.g + k * below.g, top.b + k * below.b, top.a + k * below.a };
}

juce::Colour toColour (Premultiplied p) noexcept
{
    if (p.a <= 0.0f)
        return juce::Colours::transparentBlack;
    return juce::Colour::fromFloatRGBA (clamp01 (p.r / p.a), clamp01 (p.g / p.a), clamp01 (p.b / p.a),
                                        clamp01 (p.a));
}

// A vertical gradient that follows colourAt (y) from y = 0 to y = h, sampled every two units and at the given
// rows where colourAt bends, so that between stops it is linear as the gradient's own interpolation is.
template <typename ColourAt>
juce::ColourGradient sampledVertical (float h, std::vector<float> bends, ColourAt&& colourAt)
{
    constexpr float step = 2.0f;
    for (float y = 0.0f; y < h; y += step)
        bends.push_back (y);
    bends.push_back (h);
    std::sort (bends.begin(), bends.end());

    juce::ColourGradient gradient (colourAt (0.0f), 0.0f, 0.0f, colourAt (h), 0.0f, h, false);
    auto last = 0.0f;
    for (const auto y : bends)
    {
        if (y - last < 0.05f || y <= 0.0f || y >= h - 0.05f)
            continue;
        gradient.addColour ((double) (y / h), colourAt (y));
        last = y;
    }
    return gradient;
}

void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, float y1,
                   juce::Colour bottom, float y2)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, y1, bottom, y2));
    g.fillRect (area);
}

void addCloudShape (juce::Path& path, float cx, float cy, float s)
{
    path.addEllipse (cx - 1.1f * s, cy - 0.15f * s, 2.2f * s, 0.75f * s);
    path.addEllipse (cx - 0.95f * s, cy - 0.55f * s, 0.9f * s, 0.9f * s);
    path.addEllipse (cx - 0.45f * s, cy - 0.95f * s, 1.2f * s, 1.2f * s);
    path.addEllipse (cx + 0.2f * s, cy - 0.6f * s, 0.95f * s, 0.95f * s);
}
} // namespace

// Fog bands and the flash cover the whole width, so what they add depends on the row alone. When no star,
// sun, moon or tint lies between them and the sky, they are stacked with the sky into its one fill, and what
// lies between (clouds, wind, rain, snow) is drawn in its colour as seen through them: drawing p over the
// stacked fill equals drawing the fog and the flash over p, to within rounding. The whole-panel passes they
// cost are the frame's main expense.
struct WeatherPanel::Veil
{
    bool fog = false, flash = false;
    Premultiplied fogColour, flashColour;
    float fogStrength = 0; // alpha at a band's centre
    float h = 0;

    float bandCentre (int band) const noexcept { return (0.18f + 0.17f * (float) band) * h; }
    float bandHalfHeight() const noexcept { return 0.11f * h; }

    bool active() const noexcept { return fog || flash; }

    // The bands, then the flash, at row y.
    Premultiplied at (float y) const noexcept
    {
        Premultiplied v;
        if (fog)
            for (int band = 0; band < 4; ++band)
            {
                const auto alpha = fogStrength * (1.0f - std::abs (y - bandCentre (band)) / bandHalfHeight());
                if (alpha > 0.0f)
                    v = over ({ fogColour.r * alpha, fogColour.g * alpha, fogColour.b * alpha, alpha }, v);
            }
        if (flash)
            v = over (flashColour, v);
        return v;
    }

    std::vector<float> bends() const
    {
        std::vector<float> rows;
        if (fog)
            for (int band = 0; band < 4; ++band)
                for (const auto offset : { -1.0f, 0.0f, 1.0f })
                    rows.push_back (bandCentre (band) + offset * bandHalfHeight());
        return rows;
    }

    // An opaque colour c seen through everything stacked at row y.
    juce::Colour through (juce::Colour c, float y) const noexcept
    {
        return toColour (over (at (y), premultiplied (c.withAlpha (1.0f)))).withAlpha (c.getAlpha());
    }

    // Wind, rain and snow lie over the fog, so only the flash lies over them; it is the same on every row.
    juce::Colour throughFlash (juce::Colour c) const noexcept
    {
        if (!flash)
            return c;
        return toColour (over (flashColour, premultiplied (c.withAlpha (1.0f)))).withAlpha (c.getAlpha());
    }
};

void WeatherPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const juce::Graphics::ScopedSaveState savedState (g);

    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, cornerSize, cornerSize);
    g.reduceClipRegion (outline);

    if (loading < 0.999f)
        paintScene (g, w, h);

    if (loading > 0.001f)
        paintLoadingOverlay (g, w, h);

    // Keeps the texts readable over bright skies. Above 0.4 h the shade is fully transparent, so only the
    // part below is filled: the same pixels for less than two thirds of the work.
    const auto shadeTop = 0.4f * h;
    fillVertical (g, { 0.0f, shadeTop, w, h - shadeTop }, juce::Colours::black.withAlpha (0.0f), shadeTop,
                  juce::Colours::black.withAlpha ((juce::uint8) 0x9e), h);

    drawInfoText (g, getHeight());
    paintMeters (g, w, h);
}

void WeatherPanel::paintScene (juce::Graphics& g, float w, float h) const
{
    // Cloud, rain, snow, storm and fog hide the sky's lights; heavy cloud alone hides them completely.
    const auto visibility = clamp01 (1.0f - (cloud - 0.25f) / 0.45f) * (1.0f - 0.8f * rain) *
                            (1.0f - 0.5f * snow) * (1.0f - storm) * (1.0f - 0.85f * fog);

    const auto lightsShow = night * visibility > 0.02f || (1.0f - night) * visibility > 0.02f;
    const auto tintsShow = cold > 0.02f || heat > 0.02f;

    Veil veil;
    veil.h = h;
    if (!lightsShow)
    {
        veil.fog = fog >= 0.02f;
        veil.flash = flash > 0.01f && !tintsShow;
    }
    veil.fogColour = premultiplied (blend (juce::Colour (0xffdfe4e8), 0xff4a5360, night));
    veil.fogStrength = withAlpha (juce::Colours::white, 0.42f * fog).getFloatAlpha();
    veil.flashColour = premultiplied (withAlpha (juce::Colours::white, 0.3f * flash));

    paintSky (g, w, h, veil);
    paintStars (g, w, h, visibility);
    paintSunAndMoon (g, w, h, visibility);
    paintClouds (g, w, h, veil);
    if (!veil.fog)
        paintFog (g, w, h);
    paintWind (g, w, h, veil);
    paintRain (g, w, h, veil);
    paintSnow (g, w, h, veil);
    paintTints (g, w, h);
    paintLightning (g, w, h, veil);
}

void WeatherPanel::paintSky (juce::Graphics& g, float w, float h, const Veil& veil) const
{
    auto top = blend (juce::Colour (0xff3f86d6), 0xff0a1430, night);
    auto bottom = blend (juce::Colour (0xff9ccff0), 0xff22395f, night);

    const auto overcast = clamp01 (std::max ({ 0.75f * cloud, 0.9f * rain, 0.6f * snow }));
    top = top.interpolatedWith (blend (juce::Colour (0xff77828f), 0xff131923, night), overcast);
    bottom = bottom.interpolatedWith (blend (juce::Colour (0xffaab3bd), 0xff1b2330, night), overcast);

    top = blend (top, 0xff23262f, 0.85f * storm);
    bottom = blend (bottom, 0xff3a3f4b, 0.85f * storm);

    top = top.interpolatedWith (blend (juce::Colour (0xffbac2ca), 0xff2a313b, night), 0.9f * fog);
    bottom = bottom.interpolatedWith (blend (juce::Colour (0xffcdd3d9), 0xff343c47, night), 0.9f * fog);

    if (!veil.active())
    {
        fillVertical (g, { 0.0f, 0.0f, w, h }, top, 0.0f, bottom, h);
        return;
    }

    const auto skyTop = premultiplied (top), skyBottom = premultiplied (bottom);
    g.setGradientFill (sampledVertical (h, veil.bends(),
                                        [&] (float y)
                                        {
                                            const auto p = y / h;
                                            const Premultiplied sky { skyTop.r + (skyBottom.r - skyTop.r) * p,
                                                                      skyTop.g + (skyBottom.g - skyTop.g) * p,
                                                                      skyTop.b + (skyBottom.b - skyTop.b) * p,
                                                                      1.0f };
                                            return toColour (over (veil.at (y), sky));
                                        }));
    g.fillRect (0.0f, 0.0f, w, h);
}

void WeatherPanel::paintStars (juce::Graphics& g, float w, float h, float visibility) const
{
    const auto strength = night * visibility;
    if (strength <= 0.02f)
        return;

    for (const auto& star : stars)
    {
        const auto twinkle = 0.55f + 0.45f * std::sin (1.7f * time + star.phase);
        g.setColour (withAlpha (juce::Colours::white, twinkle * strength * 0.8f));
        g.fillEllipse (star.x * w, star.y * h, 2.0f, 2.0f);
    }
}

void WeatherPanel::paintSunAndMoon (juce::Graphics& g, float w, float h, float visibility) const
{
    const auto cx = 0.8f * w;
    const auto cy = 0.26f * h;
    const auto r = 0.085f * h;

    const auto sunAlpha = (1.0f - night) * visibility;
    if (sunAlpha > 0.02f)
    {
        g.setGradientFill (juce::ColourGradient (rgb (0xffe9a0, 0.5f * sunAlpha), cx, cy,
                                                 rgb (0xffe9a0, 0.0f), cx + 3.0f * r, cy, true));
        g.fillEllipse (cx - 3.0f * r, cy - 3.0f * r, 6.0f * r, 6.0f * r);

        g.setColour (rgb (0xffdc6e, sunAlpha));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

    // At twilight both show; the moon lies over the sun.
    const auto moonAlpha = night * visibility;
    if (moonAlpha > 0.02f)
    {
        g.setColour (rgb (0xf3efd8, moonAlpha));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

        g.setColour (rgb (0xd2cdb4, 0.7f * moonAlpha));
        g.fillEllipse (cx - 0.45f * r, cy - 0.35f * r, 0.55f * r, 0.55f * r);
        g.fillEllipse (cx + 0.1f * r, cy + 0.25f * r, 0.4f * r, 0.4f * r);
        g.fillEllipse (cx + 0.2f * r, cy - 0.6f * r, 0.3f * r, 0.3f * r);
    }
}

void WeatherPanel::paintClouds (juce::Graphics& g, float w, float h, const Veil& veil) const
{
    const auto colour =
        blend (blend (blend (juce::Colours::white, 0xff8d98a5, std::max ({ rain, storm, 0.5f * snow })),
                      0xff2c333e, 0.7f * storm),
               0xff3b4656, 0.7f * night);
    const auto scale = std::max (w / designWidth, 0.6f);

    // Seen through the stacked fog and flash, a cloud's colour changes from row to row.
    std::optional<juce::ColourGradient> veiled;
    const auto setCloudFill = [&] (float alpha)
    {
        if (!veil.active())
        {
            g.setColour (withAlpha (colour, alpha));
            return;
        }
        if (!veiled)
            veiled = sampledVertical (h, veil.bends(), [&] (float y) { return veil.through (colour, y); });
        g.setGradientFill (*veiled);
        g.setOpacity (withAlpha (colour, alpha).getFloatAlpha());
    };

    // Full clouds share one fill, so where they overlap they do not darken each other.
    juce::Path fullClouds;

    for (size_t i = 0; i < cloudLayout.size(); ++i)
    {
        const auto& layout = cloudLayout[i];

        // The clouds come one after another as the amount rises, each fully opaque a sixth after it begins.
        const auto opacity = clamp01 (cloud * 6.0f - (float) i);
        if (opacity <= 0.01f)
            continue;

        // Drifts right, leaves at 1.2 w and comes back at -0.2 w; it drifts a little even without wind.
        const auto drift = (wind * 0.022f + 0.004f) * time * layout.speed + layout.x0;
        const auto cx = (std::fmod (drift, 1.4f) - 0.2f) * w;
        const auto cy = layout.y * h;
        const auto s = layout.size * scale;

        if (opacity >= 0.999f)
        {
            addCloudShape (fullClouds, cx, cy, s);
        }
        else
        {
            juce::Path partial;
            addCloudShape (partial, cx, cy, s);
            setCloudFill (0.92f * opacity);
            g.fillPath (partial);
        }
    }

    if (!fullClouds.isEmpty())
    {
        setCloudFill (0.92f);
        g.fillPath (fullClouds);
    }
}

void WeatherPanel::paintFog (juce::Graphics& g, float w, float h) const
{
    if (fog < 0.02f)
        return;

    const auto colour = blend (juce::Colour (0xffdfe4e8), 0xff4a5360, night);

    for (int i = 0; i < 4; ++i)
    {
        const auto band = (float) i;
        const auto yc = (0.18f + 0.17f * band) * h;
        const auto dx = std::sin ((0.12f + 0.05f * band) * time + 1.9f * band) * 0.06f * w;

        juce::ColourGradient gradient (withAlpha (colour, 0.0f), 0.0f, yc - 0.11f * h,
                                       withAlpha (colour, 0.0f), 0.0f, yc + 0.11f * h, false);
        gradient.addColour (0.5, withAlpha (colour, 0.42f * fog));
        g.setGradientFill (gradient);
        g.fillRect (dx - 0.1f * w, yc - 0.11f * h, 1.2f * w, 0.22f * h);
    }
}

void WeatherPanel::paintWind (juce::Graphics& g, float w, float h, const Veil& veil) const
{
    const auto count = (int) (wind * 12.0f);
    if (count < 1)
        return;

    g.setColour (veil.throughFlash (withAlpha (juce::Colours::white, 0.1f + 0.4f * wind)));
    const auto length = 0.12f * wind + 0.08f;

    for (int i = 0; i < count; ++i)
    {
        const auto y = (0.05f + 0.7f * std::fmod ((float) i * 0.6180339f, 1.0f)) * h;
        const auto x0 = std::fmod ((0.9f * wind + 0.3f) * time + 0.173f * (float) i, 1.5f) - 0.25f;
        g.drawLine (x0 * w, y, (x0 + length) * w, y, 1.4f);
    }
}

void WeatherPanel::paintRain (juce::Graphics& g, float w, float h, const Veil& veil) const
{
    const auto count = (int) (rain * (float) numRainDrops);
    if (count < 1)
        return;

    g.setColour (veil.throughFlash (rgb (0xd6e6ff, 0.5f)));
    const auto slant = wind * 0.3f + 0.04f;

    // Each drop trails up and to the left of its head.
    for (int i = 0; i < count; ++i)
    {
        const auto& d = rainDrops[(size_t) i];
        const auto headX = d.x * w;
        const auto headY = d.y * h;
        g.drawLine (headX, headY, headX - d.length * h * slant, headY - d.length * h, 1.2f);
    }
}

void WeatherPanel::paintSnow (juce::Graphics& g, float w, float h, const Veil& veil) const
{
    const auto count = (int) (snow * (float) numSnowFlakes);
    if (count < 1)
        return;

    g.setColour (veil.throughFlash (withAlpha (juce::Colours::white, 0.88f)));

    for (int i = 0; i < count; ++i)
    {
        const auto& f = snowFlakes[(size_t) i];
        const auto sway = 9.0f * std::sin (0.9f * time + f.phase);
        g.fillEllipse (f.x * w + sway, f.y * h, f.size, f.size);
    }
}

void WeatherPanel::paintTints (juce::Graphics& g, float w, float h) const
{
    if (cold > 0.02f)
        fillVertical (g, { 0.0f, 0.0f, w, 0.28f * h }, rgb (0xe8f4ff, 0.38f * cold), 0.0f,
                      rgb (0xe8f4ff, 0.0f), 0.28f * h);

    if (heat > 0.02f)
        fillVertical (g, { 0.0f, 0.4f * h, w, 0.6f * h }, rgb (0xff7a2a, 0.0f), 0.4f * h,
                      rgb (0xff7a2a, 0.38f * heat), h);
}

void WeatherPanel::paintLightning (juce::Graphics& g, float w, float h, const Veil& veil) const
{
    if (flash > 0.01f && !veil.flash)
    {
        g.setColour (withAlpha (juce::Colours::white, 0.3f * flash));
        g.fillRect (0.0f, 0.0f, w, h);
    }

    constexpr float boltVisibleSeconds = 0.3f;
    if (sinceStrike >= boltVisibleSeconds || bolt.size() < 2)
        return;

    juce::Path path;
    path.startNewSubPath (bolt.front().x * w, bolt.front().y * h);
    for (size_t i = 1; i < bolt.size(); ++i)
        path.lineTo (bolt[i].x * w, bolt[i].y * h);

    const auto fade = 1.0f - sinceStrike / boltVisibleSeconds;
    g.setColour (rgb (0xcfe0ff, 0.55f * fade));
    g.strokePath (path,
                  juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (withAlpha (juce::Colours::white, fade));
    g.strokePath (path,
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void WeatherPanel::paintLoadingOverlay (juce::Graphics& g, float w, float h) const
{
    fillVertical (g, { 0.0f, 0.0f, w, h }, rgb (0x434a55, loading), 0.0f, rgb (0x22262c, loading), h);

    // A band that enters at the left, crosses at 0.3 widths per second, leaves at the right and starts again.
    const auto bandWidth = 0.34f * w;
    const auto bandX = std::fmod (time * w * 0.3f, 2.0f * bandWidth + w) - bandWidth;

    juce::ColourGradient shimmer (withAlpha (juce::Colours::white, 0.0f), bandX, 0.0f,
                                  withAlpha (juce::Colours::white, 0.0f), bandX + bandWidth, 0.0f, false);
    shimmer.addColour (0.5, withAlpha (juce::Colours::white, 0.1f * loading));
    g.setGradientFill (shimmer);
    g.fillRect (bandX, 0.0f, bandWidth, h);
}
