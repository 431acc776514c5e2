/*
 * Checks the panel's text helpers for the condition word, temperature, condition line, detail
 * lines and meter tags, in English and Japanese. Each test builds WeatherObservation values, picks
 * the UI language through ScopedUiLanguage or setLanguageMode, and compares the returned strings
 * with UTF-8 literals. The helpers read the language on each call, so a switch takes effect on the
 * very next call. The default observation's values can be read from the expected strings: wind
 * 2.0, gust 3.0, humidity 50, cloud 20, pressure 1013.
 */
#include "editor/WeatherPanelText.h"
#include "shared/LanguageMode.h"
#include "support/ScopedUiLanguage.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
// Reads expected literals as UTF-8, so the Japanese text compares equal to the helpers'
// juce::String output instead of being taken in the narrow default encoding.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Starts from a default observation and applies one change, so each case differs from the defaults
// only in the fields it sets.
WeatherObservation with (std::function<void (WeatherObservation&)> change)
{
    WeatherObservation o;
    change (o);
    return o;
}
} // namespace

TEST (WeatherPanelText, ConditionWordFollowsTheFirstRuleThatHoldsInBothLanguages)
{
    struct Case
    {
        const char* what;
        WeatherObservation weather;
        const char* english;
        const char* japanese;
    };

    // The cases fix both the order of the rules and their bounds. A thunderstorm beats snow, and
    // snow beats rain even at 9. Snow counts as heavy only above 1, rain is heavy from 5, and 0.05
    // of either counts as none. Wind from 10, 0 C, 33 C and 70 % cloud each trigger their word, a
    // gust alone changes nothing, and night turns clear into clear night.
    const Case cases[] {
        { "thunderstorm even with heavy snow",
          with (
              [] (auto& o)
              {
                  o.condition = WeatherObservation::thunderstorm;
                  o.snowfall = 3.0f;
              }),
          "Thunderstorm", "雷雨" },
        { "fog", with ([] (auto& o) { o.condition = WeatherObservation::fog; }), "Foggy", "霧" },
        { "snowfall 1.01", with ([] (auto& o) { o.snowfall = 1.01f; }), "Heavy snow", "大雪" },
        { "snowfall exactly 1", with ([] (auto& o) { o.snowfall = 1.0f; }), "Snow", "雪" },
        { "snow before rain",
          with (
              [] (auto& o)
              {
                  o.snowfall = 0.5f;
                  o.precipitation = 9.0f;
              }),
          "Snow", "雪" },
        { "precipitation exactly 5", with ([] (auto& o) { o.precipitation = 5.0f; }), "Heavy rain", "大雨" },
        { "precipitation 4.9", with ([] (auto& o) { o.precipitation = 4.9f; }), "Rain", "雨" },
        { "snowfall and precipitation 0.05 are none",
          with (
              [] (auto& o)
              {
                  o.snowfall = 0.05f;
                  o.precipitation = 0.05f;
              }),
          "Clear", "晴れ" },
        { "wind exactly 10", with ([] (auto& o) { o.wind = 10.0f; }), "Stormy wind", "暴風" },
        { "a gust of 30 is not wind", with ([] (auto& o) { o.gust = 30.0f; }), "Clear", "晴れ" },
        { "exactly 0 C", with ([] (auto& o) { o.temperature = 0.0f; }), "Freezing", "氷点下" },
        { "exactly 33 C", with ([] (auto& o) { o.temperature = 33.0f; }), "Scorching", "猛暑" },
        { "exactly 70 % cloud", with ([] (auto& o) { o.cloudCover = 70.0f; }), "Cloudy", "曇り" },
        { "69 % cloud by day", with ([] (auto& o) { o.cloudCover = 69.0f; }), "Clear", "晴れ" },
        { "clear night", with ([] (auto& o) { o.isDay = false; }), "Clear night", "晴れ (夜)" },
    };

    // Each case runs once per language, each inside its own scope, so one case's Japanese run
    // cannot leak into the next case's English run.
    for (const auto& c : cases)
    {
        {
            const ScopedUiLanguage english (false);
            EXPECT_EQ (conditionText (c.weather), utf8 (c.english)) << c.what;
        }
        {
            const ScopedUiLanguage japanese (true);
            EXPECT_EQ (conditionText (c.weather), utf8 (c.japanese)) << c.what;
        }
    }
}

TEST (WeatherPanelText, TemperatureHasOneDecimalAndItsSignOrDashesBeforeData)
{
    struct Case
    {
        int dataState;
        float temperature;
        const char* expected;
    };
    // State 0 gives dashes whatever the temperature. States 1 and 2 round to one decimal and keep
    // the minus sign: 21.96 gives 22.0, and -12.36 gives -12.4.
    const Case cases[] {
        { 0, 25.0f, "--°C" },      { 1, 20.0f, "20.0°C" }, { 2, 21.96f, "22.0°C" },  { 2, -3.44f, "-3.4°C" },
        { 2, -12.36f, "-12.4°C" }, { 2, 0.0f, "0.0°C" },   { 2, 104.9f, "104.9°C" },
    };

    for (const auto& c : cases)
    {
        WeatherObservation o;
        o.temperature = c.temperature;
        EXPECT_EQ (temperatureText (c.dataState, o), utf8 (c.expected)) << c.temperature;
    }
}

TEST (WeatherPanelText, ConditionLineSaysLoadingBeforeDataAndMarksTheFixedWeather)
{
    struct Case
    {
        int dataState;
        bool japanese;
        const char* expected;
    };
    // State 1 adds two spaces and a marker after the default word, while state 2 gives the bare
    // word.
    const Case cases[] {
        { 0, false, "Loading..." },  { 0, true, "取得中..." }, { 1, false, "Clear  (fixed)" },
        { 1, true, "晴れ  (固定)" }, { 2, false, "Clear" },    { 2, true, "晴れ" },
    };

    for (const auto& c : cases)
    {
        const ScopedUiLanguage language (c.japanese);
        EXPECT_EQ (conditionLineText (c.dataState, WeatherObservation {}), utf8 (c.expected)) << c.expected;
    }
}

TEST (WeatherPanelText, DetailLinesCarryTheirUnitsAndSeparatorsInBothLanguages)
{
    struct Case
    {
        const char* what;
        bool japanese;
        WeatherObservation weather;
        const char* first;
        const char* second;
    };

    // Halves round away from zero, so humidity 49.5 gives 50, cloud 87.5 gives 88 and pressure
    // 1012.5 gives 1013. Just below a half rounds down, so 49.4 gives 49 and 999.49 gives 999.
    // Fields on each line are separated by three spaces.
    const Case cases[] {
        { "default weather", false, WeatherObservation {}, "Wind 2.0 m/s (gust 3.0)   Humidity 50%",
          "Rain 0.0 mm/h   Snow 0.0 cm/h   Cloud 20%   1013 hPa" },
        { "default weather", true, WeatherObservation {}, "風 2.0 m/s (突風 3.0)   湿度 50%",
          "雨 0.0 mm/h   雪 0.0 cm/h   雲量 20%   1013 hPa" },
        { "halves away from zero, decimals rounded", false,
          with (
              [] (auto& o)
              {
                  o.wind = 12.34f;
                  o.gust = 20.06f;
                  o.humidity = 49.5f;
                  o.precipitation = 3.96f;
                  o.snowfall = 0.04f;
                  o.cloudCover = 87.5f;
                  o.pressure = 1012.5f;
              }),
          "Wind 12.3 m/s (gust 20.1)   Humidity 50%",
          "Rain 4.0 mm/h   Snow 0.0 cm/h   Cloud 88%   1013 hPa" },
        { "just under a half rounds down", false,
          with (
              [] (auto& o)
              {
                  o.humidity = 49.4f;
                  o.cloudCover = 0.4f;
                  o.pressure = 999.49f;
              }),
          "Wind 2.0 m/s (gust 3.0)   Humidity 49%", "Rain 0.0 mm/h   Snow 0.0 cm/h   Cloud 0%   999 hPa" },
    };

    for (const auto& c : cases)
    {
        const ScopedUiLanguage language (c.japanese);
        EXPECT_EQ (firstDetailLine (c.weather), utf8 (c.first)) << c.what;
        EXPECT_EQ (secondDetailLine (c.weather), utf8 (c.second)) << c.what;
    }
}

TEST (WeatherPanelText, ALanguageChangeShowsOnTheNextCallWithoutAnyRelabelling)
{
    const ScopedUiLanguage start (false);
    WeatherObservation o;
    o.precipitation = 6.0f;
    // Precipitation 6 is past the heavy-rain bound of 5, so both languages must show the heavy
    // word.
    EXPECT_EQ (conditionText (o), "Heavy rain");
    setLanguageMode (LanguageModes::japanese);
    EXPECT_EQ (conditionText (o), utf8 ("大雨"));
    EXPECT_TRUE (secondDetailLine (o).startsWith (utf8 ("雨 6.0 mm/h")));
}

TEST (WeatherPanelText, MeterTagsAreFourLettersInMeterOrder)
{
    const char* expected[] { "COLD", "HEAT", "WIND", "RAIN", "SNOW", "FOG", "BOLT", "CLOD", "PRES", "NITE" };
    // ASSERT stops the test on a wrong count, so the loop never reads past the ten expected tags.
    ASSERT_EQ (meterTags.size(), 10u);
    for (size_t i = 0; i < meterTags.size(); ++i)
        EXPECT_STREQ (meterTags[i], expected[i]);
}
