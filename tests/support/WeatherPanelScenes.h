#pragma once

#include "editor/UiTexts.h"
#include "editor/WeatherPanel.h"
#include "engine/EffectParams.h"
#include "support/ComponentImages.h"
#include "support/TestWeather.h"

#include <JuceHeader.h>

#include <vector>

// The weathers the scene is rendered for (snapshots, paint tests, paint benchmark), and a way to bring a
// panel to a settled frame of one of them on a stepped clock, so that every run paints the same frame.
struct WeatherPanelScene
{
    const char* name;
    WeatherObservation observation;
    int dataState = 2;
    bool withBolt = false; // run on until a strike, so the frame shows the bolt
};

namespace WeatherPanelScenes
{
constexpr double tickMs = WeatherPanel::animationIntervalMs;
constexpr float settleSeconds = 3.0f; // the loading overlay has faded to nothing by then (k = 5)
constexpr float maxStrikeWaitSeconds = 20.0f;

using ::weather;

inline std::vector<WeatherPanelScene> table()
{
    constexpr int none = WeatherObservation::none, fog = WeatherObservation::fog,
                  thunderstorm = WeatherObservation::thunderstorm;
    return {
        { "clear-day", weather (24.0f, 0.0f, 0.0f, 2.5f, 4.0f, 45.0f, 10.0f, 1018.0f, true, none) },
        { "clear-night", weather (12.0f, 0.0f, 0.0f, 1.0f, 2.0f, 70.0f, 5.0f, 1021.0f, false, none) },
        { "overcast", weather (14.0f, 0.0f, 0.0f, 4.0f, 7.0f, 75.0f, 95.0f, 1009.0f, true, none) },
        { "fog", weather (8.0f, 0.0f, 0.0f, 1.0f, 2.0f, 98.0f, 80.0f, 1016.0f, true, fog) },
        { "heavy-rain", weather (16.0f, 9.0f, 0.0f, 6.0f, 11.0f, 94.0f, 100.0f, 998.0f, true, none) },
        { "snow", weather (-3.0f, 1.2f, 1.2f, 3.0f, 6.0f, 90.0f, 100.0f, 1004.0f, true, none) },
        { "thunderstorm",
          weather (22.0f, 12.0f, 0.0f, 9.0f, 19.0f, 88.0f, 100.0f, 992.0f, false, thunderstorm), 2, true },
        { "gale", weather (11.0f, 0.0f, 0.0f, 18.0f, 27.0f, 60.0f, 55.0f, 985.0f, true, none) },
        { "loading", WeatherObservation {}, 0 },
        { "offline-fixed", WeatherObservation {}, 1 },
        // The widest values the texts can show, with a long place name and the longest status line.
        { "longest-texts",
          weather (-38.8f, 88.8f, 88.8f, 88.8f, 99.8f, 100.0f, 100.0f, 1088.0f, false, thunderstorm) },
    };
}

inline juce::String placeFor (const WeatherPanelScene& scene)
{
    if (scene.dataState == 0)
        return "..."; // no name before the first answer, as the editor tick writes it
    if (juce::String (scene.name) == "longest-texts")
        return "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch, Isle of Anglesey, Wales";
    return juce::String (juce::CharPointer_UTF8 ("\xe5\xba\x9c\xe4\xb8\xad\xe5\xb8\x82")) + ", Tokyo";
}

inline juce::String statusFor (const WeatherPanelScene& scene)
{
    if (scene.dataState == 0)
        return tr (24);
    if (scene.dataState == 1)
        return tr (23);
    if (juce::String (scene.name) == "longest-texts")
        return tr (22) + "   " + trFormat (27, "119") + "   " + tr (30) + "   " +
               trFormat (32, "Llanfairpwllgwyngyll");
    return tr (20) + "   " + trFormat (27, "5");
}

// Brings the panel to the scene's frame: inputs as the editor tick would set them, then 33 ms ticks from a
// fixed clock; a scene with a bolt runs on until a strike and two ticks past it.
inline void settle (WeatherPanel& panel, const WeatherPanelScene& scene)
{
    panel.stopTimer();
    panel.observation = scene.observation;
    panel.dataState = scene.dataState;
    panel.firstUpdate = scene.dataState != 0;
    panel.placeText = placeFor (scene);
    panel.statusText = statusFor (scene);

    const auto amounts = mapWeatherToEffects (scene.observation, 1.0f).amounts;
    for (size_t i = 0; i < panel.meterTargets.size(); ++i)
        panel.meterTargets[i] = scene.dataState == 0 ? 0.0f : juce::jlimit (0.0f, 1.0f, amounts[i]);

    auto now = 0.0;
    panel.lastTickMs = now;
    while (panel.time < settleSeconds)
        panel.advanceTo (now += tickMs);

    if (scene.withBolt)
    {
        while (panel.sinceStrike > 0.0f && panel.time < settleSeconds + maxStrikeWaitSeconds)
            panel.advanceTo (now += tickMs);
        panel.advanceTo (now += tickMs);
        panel.advanceTo (now += tickMs);
    }
}

} // namespace WeatherPanelScenes
