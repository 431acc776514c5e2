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
} // namespace

void SettingsPanel::submitSearch()
{
    const auto text = cityBox.getText().trim();
    if (text.isEmpty())
        return;

    popupDeadline = juce::Time::getMillisecondCounter() + candidateMenuWindowMs;

    // A text the service has not taken yet is replaced. The box keeps the text.
    processor.service->requestSearch (text);
}

void SettingsPanel::candidateChosen (int result)
{
    if (result <= 0)
    {
        processor.service->dismissCandidates();
        return;
    }

    // The tick numbers the menu's items from 1.
    processor.service->requestPick (result - 1);
}

void SettingsPanel::autoLocateClicked()
{
    processor.service->requestAutoLocation();
    cityBox.clear();
}

void SettingsPanel::refreshClicked()
{
    // No request: the service runs a pass now, starting on its first use in the process.
    processor.service->wake();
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
