#include "editor/WeatherPanelText.h"

#include "editor/Palette.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "editor/WeatherPanel.h"

#include <cmath>

const std::array<const char*, 10> meterTags { "COLD", "HEAT", "WIND", "RAIN", "SNOW",
                                              "FOG",  "BOLT", "CLOD", "PRES", "NITE" };

namespace
{
namespace Row
{
constexpr int thunderstorm = 0, foggy = 1, heavySnow = 2, snow = 3, heavyRain = 4, rain = 5, stormyWind = 6,
              freezing = 7, scorching = 8, cloudy = 9, clear = 10, clearNight = 11;
constexpr int windLabel = 12, gustLabel = 13, humidityLabel = 14, rainLabel = 15, snowLabel = 16,
              cloudLabel = 17;
constexpr int loadingWord = 18, fixedNote = 19;
} // namespace Row

constexpr float trace = 0.05f; // precipitation and snowfall at or below this count as none

const juce::String& degreesCelsius()
{
    static const juce::String unit (juce::CharPointer_UTF8 ("\xc2\xb0"
                                                            "C"));
    return unit;
}

juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}

// Halves away from zero, unlike juce::roundToInt.
juce::String whole (float value)
{
    return juce::String ((juce::int64) std::llround (value));
}

const juce::Colour shadowColour { 0x73000000 };

// The detail lines stand beside the meter strip: with the wider typefaces they would run under its bars and
// tags, so they end a little before the strip's first tag and squeeze to fit there.
int detailRoom (int panelWidth)
{
    constexpr int left = 16, stripFromRight = 308, tagOverhang = 8, gap = 6;
    return panelWidth - stripFromRight - tagOverhang - gap - left;
}

// Squeezes the text, down to 0.6 of its width, before it would end in an ellipsis.
void drawShadowedFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                             juce::Justification justification, juce::Colour colour)
{
    constexpr float minimumHorizontalScale = 0.6f;
    g.setColour (shadowColour);
    g.drawFittedText (text, area.translated (1, 1), justification, 1, minimumHorizontalScale);
    g.setColour (colour);
    g.drawFittedText (text, area, justification, 1, minimumHorizontalScale);
}

const juce::Colour meterTrackColour { 0x24ffffff };
const juce::Colour meterFullColour { 0xffff5a3c };
constexpr juce::uint8 meterAlpha = 0xf2;
} // namespace

juce::String conditionText (const WeatherObservation& o)
{
    const auto row = [&o]
    {
        if (o.condition == WeatherObservation::thunderstorm)
            return Row::thunderstorm;
        if (o.condition == WeatherObservation::fog)
            return Row::foggy;
        if (o.snowfall > trace)
            return o.snowfall > 1.0f ? Row::heavySnow : Row::snow;
        if (o.precipitation > trace)
            return o.precipitation >= 5.0f ? Row::heavyRain : Row::rain;
        if (o.wind >= 10.0f)
            return Row::stormyWind;
        if (o.temperature <= 0.0f)
            return Row::freezing;
        if (o.temperature >= 33.0f)
            return Row::scorching;
        if (o.cloudCover >= 70.0f)
            return Row::cloudy;
        return o.isDay ? Row::clear : Row::clearNight;
    }();

    return tr (row);
}

juce::String temperatureText (int dataState, const WeatherObservation& o)
{
    return (dataState != 0 ? oneDecimal (o.temperature) : juce::String ("--")) + degreesCelsius();
}

juce::String conditionLineText (int dataState, const WeatherObservation& o)
{
    auto line = dataState != 0 ? conditionText (o) : tr (Row::loadingWord);

    if (dataState == 1)
        line << "  " << tr (Row::fixedNote);

    return line;
}

juce::String firstDetailLine (const WeatherObservation& o)
{
    juce::String line;
    line << tr (Row::windLabel) << " " << oneDecimal (o.wind) << " m/s (" << tr (Row::gustLabel) << " "
         << oneDecimal (o.gust) << ")   " << tr (Row::humidityLabel) << " " << whole (o.humidity) << "%";
    return line;
}

juce::String secondDetailLine (const WeatherObservation& o)
{
    juce::String line;
    line << tr (Row::rainLabel) << " " << oneDecimal (o.precipitation) << " mm/h   " << tr (Row::snowLabel)
         << " " << oneDecimal (o.snowfall) << " cm/h   " << tr (Row::cloudLabel) << " "
         << whole (o.cloudCover) << "%   " << whole (o.pressure) << " hPa";
    return line;
}

void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                       juce::Justification justification, juce::Colour colour)
{
    g.setColour (shadowColour);
    g.drawText (text, area.translated (1, 1), justification, true);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

void WeatherPanel::drawInfoText (juce::Graphics& g, int height) const
{
    constexpr int plain = 0, bold = 1;
    const auto left = juce::Justification::centredLeft;
    const auto H = height;

    g.setFont (makeUiFont (bold, 16.0f));
    drawShadowedText (g, placeText, { 16, 10, 340, 22 }, left, Pvk::Palette::text);

    g.setFont (makeUiFont (plain, 11.5f));
    drawShadowedText (g, statusText, { 16, 30, 400, 16 }, left, Pvk::Palette::textDim);

    g.setFont (makeUiFont (bold, 54.0f));
    drawShadowedText (g, temperatureText (dataState, observation), { 14, H - 128, 280, 62 }, left,
                      Pvk::Palette::text);

    g.setFont (makeUiFont (bold, 19.0f));
    drawShadowedText (g, conditionLineText (dataState, observation), { 16, H - 68, 330, 22 }, left,
                      Pvk::Palette::accent);

    // The measured values fade in as the loading overlay fades out; there are none to show before that.
    const auto opacity = 1.0f - loading;
    if (opacity <= 0.02f)
        return;

    const auto room = detailRoom (getWidth());
    const juce::Rectangle<int> firstLine { 16, H - 44, juce::jmin (330, room), 16 };
    const juce::Rectangle<int> secondLine { 16, H - 27, juce::jmin (340, room), 16 };
    const auto drawDetails = [&]
    {
        g.setFont (makeUiFont (plain, 12.0f));
        drawShadowedFittedText (g, firstDetailLine (observation), firstLine, left, Pvk::Palette::textDim);
        drawShadowedFittedText (g, secondDetailLine (observation), secondLine, left, Pvk::Palette::textDim);
    };

    // At full opacity a layer changes nothing; otherwise it covers only the two lines and their shadows, as
    // a layer the size of the panel would cost a whole-frame image every paint.
    if (opacity >= 1.0f)
    {
        drawDetails();
        return;
    }

    const juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (firstLine.getUnion (secondLine).expanded (2, 2));
    g.beginTransparencyLayer (opacity);
    drawDetails();
    g.endTransparencyLayer();
}

void WeatherPanel::paintMeters (juce::Graphics& g, float w, float h) const
{
    constexpr int bold = 1;
    constexpr float barWidth = 14.0f, barHeight = 44.0f, corner = 3.0f;
    const auto barBottom = h - 30.0f;

    g.setFont (makeUiFont (bold, 9.0f));

    for (size_t i = 0; i < meterValues.size(); ++i)
    {
        const auto v = meterValues[i];
        const auto x = w - 308.0f + 30.0f * (float) i;

        g.setColour (meterTrackColour);
        g.fillRoundedRectangle (x, barBottom - barHeight, barWidth, barHeight, corner);

        // The bar grows upward and turns from amber to red as it fills.
        if (v > 0.01f)
        {
            g.setColour (Pvk::Palette::accent.interpolatedWith (meterFullColour, v).withAlpha (meterAlpha));
            g.fillRoundedRectangle (x, barBottom - barHeight * v, barWidth, barHeight * v, corner);
        }

        // Squeezed a little when the typeface is wide, so that neighbouring tags never run together.
        g.setColour (Pvk::Palette::textDim);
        g.drawFittedText (meterTags[i],
                          juce::Rectangle<float> (x - 7.0f, h - 27.0f, 28.0f, 12.0f).toNearestInt(),
                          juce::Justification::centred, 1, 0.7f);
    }
}
