#include "editor/PluginEditor.h"
#include "engine/EffectParams.h"
#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "shared/LanguageMode.h"
#include "snapshots/Snapshots.h"
#include "support/ClosedService.h"
#include "support/WeatherPanelScenes.h"

namespace
{
constexpr juce::int64 minuteMs = 60000;

// The whole editor as a host shows it, over a service of its own that has published a weather and a place.
// The scene is brought to a settled frame on a stepped clock, so that every run paints the same picture.
class EditorPicture : public juce::Component
{
public:
    EditorPicture (const WeatherPanelScene& scene, const juce::String& placeName, bool settingsOpen)
        : service (makeService (scene, placeName))
        , processor (makeProcessor())
    {
        processor->service = service;
        processor->meterLevels.store (mapWeatherToEffects (scene.observation, 1.0f).amounts.data());

        editor = std::make_unique<PluvikonAudioProcessorEditor> (*processor);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());

        if (settingsOpen)
            editor->toggleSettings (false);

        settle (editor->weatherPanel, scene);
    }

    ~EditorPicture() override
    {
        editor.reset();
        processor.reset();
    }

private:
    static std::shared_ptr<WeatherService> makeService (const WeatherPanelScene& scene,
                                                        const juce::String& name)
    {
        // Starting a service applies the language of its (here absent) settings file; the picture keeps its
        // own.
        const auto mode = uiLanguageMode.load();
        auto made = std::make_shared<WeatherService> (closedServiceConfig());
        made->startWithoutThread();
        setLanguageMode (mode, closedServiceConfig().locale);
        made->currentObservation.store (scene.observation);
        made->publishLiveWeather (scene.observation, juce::Time::currentTimeMillis() - 5 * minuteMs);

        Location place;
        place.valid = true;
        place.name = name;
        place.source = "city";
        made->publishPlace (place, false, false, true);
        return made;
    }

    static std::unique_ptr<PluvikonAudioProcessor> makeProcessor()
    {
        // The processor's own shared service must not be the production one either.
        setSharedServiceConfig (closedServiceConfig());
        return std::make_unique<PluvikonAudioProcessor>();
    }

    // The editor's constructor has run its tick: only the scene's clock is stepped here.
    static void settle (WeatherPanel& panel, const WeatherPanelScene& scene)
    {
        panel.stopTimer();
        auto now = 0.0;
        panel.lastTickMs = now;
        while (panel.time < WeatherPanelScenes::settleSeconds)
            panel.advanceTo (now += WeatherPanelScenes::tickMs);

        if (scene.withBolt)
        {
            while (panel.sinceStrike > 0.0f &&
                   panel.time < WeatherPanelScenes::settleSeconds + WeatherPanelScenes::maxStrikeWaitSeconds)
                panel.advanceTo (now += WeatherPanelScenes::tickMs);
            panel.advanceTo (now += WeatherPanelScenes::tickMs);
            panel.advanceTo (now += WeatherPanelScenes::tickMs);
        }
    }

    std::shared_ptr<WeatherService> service;
    std::unique_ptr<PluvikonAudioProcessor> processor;
    std::unique_ptr<PluvikonAudioProcessorEditor> editor;
};

Snapshot editorIn (const char* sceneName, const char* placeName, bool settingsOpen)
{
    return { juce::String ("editor_") + sceneName + (settingsOpen ? "_settings" : ""),
             [=]() -> std::unique_ptr<juce::Component>
             {
                 for (const auto& scene : WeatherPanelScenes::table())
                     if (juce::String (scene.name) == sceneName)
                         return std::make_unique<EditorPicture> (scene, juce::CharPointer_UTF8 (placeName),
                                                                 settingsOpen);
                 jassertfalse;
                 return nullptr;
             } };
}

const SnapshotRegistration registration {
    editorIn ("clear-day", "Fuchu, Tokyo", false),
    editorIn ("thunderstorm", "Naha, Okinawa", false),
    editorIn ("snow", "Sapporo, Hokkaido", true),
};
} // namespace
