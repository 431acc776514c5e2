/*
 * Turns one copy of the weather service's status into the texts and flags the editor window shows,
 * and runs the editor's tick that applies them. The tick first relabels the window when the UI
 * language serial has moved, so this tick's status line is already built in the new language. It
 * then hands the status to showServiceState, which fills the weather panel's observation, data
 * state, meter targets, place and status text and updates the settings card's freeze switch and
 * place label. The free functions take the tick's moment as an argument instead of reading the
 * clock. Opening a candidate menu spends both the card's serial and its deadline.
 */
#include "editor/EditorTick.h"

#include "editor/PluginEditor.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "engine/PluginProcessor.h"
#include "shared/LanguageMode.h"

#include <algorithm>

namespace
{
// Rows of the UI text table that tr and trFormat look up, one per status phrase.
constexpr int rowLive = 20;
constexpr int rowCached = 21;
constexpr int rowOfflineLastValue = 22;
constexpr int rowOfflineFixed = 23;
constexpr int rowLocating = 24;
constexpr int rowFetching = 25;
constexpr int rowStarting = 26;
constexpr int rowAgeMinutes = 27;
constexpr int rowAgeHours = 28;
constexpr int rowFrozen = 29;
constexpr int rowFallbackPlace = 30;
constexpr int rowSearching = 31;
constexpr int rowNotFound = 32;
constexpr int rowPickOne = 33;

constexpr juce::int64 minuteMs = 60000;
constexpr juce::int64 minutesShownAsMinutes = 120;

const char* const partSeparator = "   ";

int stateRow (const ServiceStatus& status) noexcept
{
    switch (status.code)
    {
        case ServiceState::Locating:
            return rowLocating;
        case ServiceState::Fetching:
            return rowFetching;
        case ServiceState::Cached:
            return rowCached;
        case ServiceState::Live:
            return rowLive;
        case ServiceState::Offline:
            // Offline picks between two phrases: one saying the last value is still shown, one for
            // when there is none.
            return status.hasWeather ? rowOfflineLastValue : rowOfflineFixed;
        case ServiceState::Starting:
        default:
            return rowStarting;
    }
}

juce::String ageText (juce::int64 observationTime, juce::int64 nowMs)
{
    // Whole minutes, truncated; an observation time after nowMs gives 0, not a negative age.
    const auto minutes = std::max<juce::int64> (0, (nowMs - observationTime) / minuteMs);
    // Below 120 minutes the age is shown in minutes, from there in whole hours: 119 minutes shows
    // 119, 179 minutes shows 179 / 60 = 2 hours.
    if (minutes < minutesShownAsMinutes)
        return trFormat (rowAgeMinutes, juce::String (minutes));
    return trFormat (rowAgeHours, juce::String (minutes / 60));
}

int searchRow (SearchState state) noexcept
{
    switch (state)
    {
        case SearchState::Searching:
            return rowSearching;
        case SearchState::NotFound:
            return rowNotFound;
        case SearchState::Candidates:
            return rowPickOne;
        case SearchState::Idle:
        default:
            // -1 tells buildStatusText to add no search part.
            return -1;
    }
}

} // namespace

int sceneDataState (const ServiceStatus& status, bool frozen) noexcept
{
    // A frozen scene counts as having data even when the service has none.
    if (frozen || status.hasWeather)
        return 2;
    return status.code == ServiceState::Offline ? 1 : 0;
}

juce::String shownPlaceName (const ServiceStatus& status)
{
    // All three must hold; a kind without a ready, non-empty name yields an empty string.
    const bool counts =
        status.placeKind != PlaceKind::None && status.nameReady && status.placeName.isNotEmpty();
    return counts ? status.placeName : juce::String();
}

juce::String buildStatusText (const ServiceStatus& status, bool frozen, juce::int64 nowMs)
{
    juce::String text;
    if (frozen)
    {
        text = tr (rowFrozen);
    }
    else
    {
        text = tr (stateRow (status));
        // An observation time below 1 adds no age part.
        if (status.hasWeather && status.observationTime >= 1)
            text << partSeparator << ageText (status.observationTime, nowMs);
        if (status.placeKind == PlaceKind::Fallback)
            text << partSeparator << tr (rowFallbackPlace);
    }

    // The search part is appended in the frozen case too. For example, Live with weather 5 minutes
    // old, a fallback place and a running search gives: live phrase, age, fallback phrase,
    // searching phrase with the typed text, each joined by the separator.
    if (const auto row = searchRow (status.searchState); row >= 0)
        text << partSeparator << trFormat (row, status.searchText);

    return text;
}

bool candidateMenuMayOpen (const ServiceStatus& status, int lastCandidateSerial, std::uint32_t popupDeadline,
                           std::uint32_t nowCounter) noexcept
{
    // openCandidateMenu copies the serial and sets the deadline to 0, so the same list never
    // reopens and a later list needs a new search to set a new deadline.
    return status.searchState == SearchState::Candidates && !status.candidateLabels.isEmpty() &&
           status.candidateSerial != lastCandidateSerial && nowCounter <= popupDeadline;
}

//==============================================================================
void PluvikonAudioProcessorEditor::timerCallback()
{
    // Checked before the status is shown, so texts built below use the new language.
    const auto serial = uiLanguageSerial.load();
    if (serial != lastLanguageSerial)
    {
        lastLanguageSerial = serial;
        updateLanguage();
    }

    showServiceState (audioProcessor.service->getStatus());
}

void PluvikonAudioProcessorEditor::showServiceState (const ServiceStatus& status)
{
    const bool frozen = audioProcessor.freezeActive.load();

    // The observation comes from the processor, not from the status copy.
    weatherPanel.observation = audioProcessor.getCurrentWeather();

    const auto dataState = sceneDataState (status, frozen);
    // firstUpdate is raised only on the step from no data to data, not on every tick with data.
    if (weatherPanel.dataState == 0 && dataState != 0)
        weatherPanel.firstUpdate = true;
    weatherPanel.dataState = dataState;

    // Meter levels are clamped into 0..1 before they become targets.
    for (int i = 0; i < MeterLevels::numLevels; ++i)
        weatherPanel.meterTargets[(size_t) i] = juce::jlimit (0.0f, 1.0f, audioProcessor.meterLevels.get (i));

    const auto statusName = shownPlaceName (status);
    // "..." stands in until a place name is ready.
    auto placeText = statusName.isNotEmpty() ? statusName : juce::String ("...");
    // While frozen, the name stored with the frozen value wins over the service's place, if it has
    // one.
    if (frozen)
        if (const auto frozenName = audioProcessor.getFrozenPlaceName(); frozenName.isNotEmpty())
            placeText = frozenName;

    weatherPanel.placeText = placeText;
    weatherPanel.statusText = buildStatusText (status, frozen, juce::Time::currentTimeMillis());

    auto& freezeSwitch = settingsPanel.freezeSwitch;
    freezeSwitch.setToggleState (frozen, juce::dontSendNotification);
    // The switch stays usable while frozen, so it can always be turned off, and otherwise only
    // when there is a value to freeze or the service is offline.
    freezeSwitch.setEnabled (frozen || status.hasWeather || status.code == ServiceState::Offline);

    if (settingsPanel.placeLabel.getText() != statusName)
        settingsPanel.placeLabel.setText (statusName, juce::dontSendNotification);

    // The millisecond counter is the clock submitSearch uses for popupDeadline.
    if (candidateMenuMayOpen (status, settingsPanel.lastCandidateSerial, settingsPanel.popupDeadline,
                              juce::Time::getMillisecondCounter()))
        openCandidateMenu (status);
}

void PluvikonAudioProcessorEditor::openCandidateMenu (const ServiceStatus& status)
{
    // The same search opens at most one menu.
    settingsPanel.lastCandidateSerial = status.candidateSerial;
    // A deadline of 0 stops any later list until the user searches again.
    settingsPanel.popupDeadline = 0;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&settingsPanel.getLookAndFeel());
    menu.addSectionHeader (trFormat (rowPickOne, status.searchText));
    for (int i = 0; i < status.candidateLabels.size(); ++i)
        menu.addItem (i + 1, status.candidateLabels[i], true, false);

    // The callback holds a SafePointer, so a card deleted before the menu returns is not called.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsPanel.cityBox),
                        [card = juce::Component::SafePointer<SettingsPanel> (&settingsPanel)] (int result)
                        {
                            if (card != nullptr)
                                card->candidateChosen (result);
                        });

    // Taken right after the menu is shown, so the destructor can dismiss it.
    candidateMenu = juce::Component::getCurrentlyModalComponent();
}
