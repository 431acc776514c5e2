// What the settings card's controls do. Each command runs on the message thread, leaves its request with the
// weather service or the processor and returns at once; the editor's tick shows the outcome.
#include "editor/SettingsPanel.h"

#include "engine/PluginProcessor.h"
#include "shared/LanguageMode.h"

#include <algorithm>

namespace
{
// A candidate menu may open only this long after the user's own search.
constexpr std::uint32_t candidateMenuWindowMs = 30000;

// Starts the service on its first use in the process and ends its current wait, so that a pass runs now.
void wakeService (WeatherService& service)
{
    service.ensureStarted();
    service.notify();
}
} // namespace

void SettingsPanel::submitSearch()
{
    const auto text = cityBox.getText().trim();
    if (text.isEmpty())
        return;

    popupDeadline = juce::Time::getMillisecondCounter() + candidateMenuWindowMs;

    // The service has no entry point for search requests yet; the text stays in the box.
}

void SettingsPanel::candidateChosen (int)
{
    // The service has no entry point for picks and dismissals yet.
}

void SettingsPanel::autoLocateClicked()
{
    // The service has no entry point for the automatic-location request yet.
    cityBox.clear();
}

void SettingsPanel::refreshClicked()
{
    wakeService (*processor.service);
}

void SettingsPanel::languageChanged (int index)
{
    const auto mode = std::clamp (index, 0, 2);
    // The service's locale source is the system's in production and a fixed one in tests.
    setLanguageMode (mode, processor.service->getConfig().locale);
    processor.service->storeLanguageMode (mode);
}

void SettingsPanel::freezeClicked()
{
    processor.setFreezeWeather (freezeSwitch.getToggleState());
    freezeSwitch.setToggleState (processor.freezeActive.load(), juce::dontSendNotification);
}
