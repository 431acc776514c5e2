// The settings card's commands through the real processor, editor and weather service, with the geocoder
// and the forecast service faked on loopback and the settings file in a scratch folder.
#include "EditorTestSupport.h"
#include "SettingsCommandSupport.h"

#include "editor/UiTexts.h"
#include "service/SettingsFile.h"
#include "support/MouseEvents.h"

#include <chrono>
#include <thread>

namespace
{
// CommandServers is listed as the first base so that it is built before EditorTest. C++ builds
// bases in declaration order, and EditorTest's constructor already reads serviceConfig() from it.
class SettingsCommands : protected CommandServers, public EditorTest
{
protected:
    SettingsCommands()
        : EditorTest (serviceConfig())
    {
    }

    // Each test reaches the card through the editor window. That makes it the same panel that the
    // window's timerCallback ticks refresh.
    SettingsPanel& card() { return window->settingsPanel; }

    // What the user does: type into the city box and press Set.
    void typeAndSet (const juce::String& text)
    {
        card().cityBox.setText (text);
        // onClick is called directly rather than through a mouse click, so the button's enabled
        // state and hit testing play no part here.
        card().setButton.onClick();
    }
};
} // namespace

TEST_F (SettingsCommands, ACitySearchPickedFromTheListBecomesThePlaceOfTheNextFetch)
{
    answerThreeFuchus();
    openEditor();

    // The time is taken before the click. That lets the two checks below bound popupDeadline
    // between clicked + 30000 and now + 30000, which pins a 30-second deadline measured from the
    // click.
    const auto clicked = juce::Time::getMillisecondCounter();
    typeAndSet ("  Fuchu ");
    EXPECT_GE (card().popupDeadline, clicked + 30000);
    EXPECT_LE (card().popupDeadline, juce::Time::getMillisecondCounter() + 30000);
    EXPECT_EQ (card().cityBox.getText(), "  Fuchu ") << "the box keeps the text";

    // The click only queues the search. The geocoder is asked during this pass, which the test
    // runs on its own thread.
    service->runPass();
    ASSERT_EQ (geocoder.requestsTo ("/search").size(), 1u);
    EXPECT_EQ (geocoder.requestsTo ("/search")[0].param ("q"), "Fuchu") << "the text trimmed";
    auto status = service->getStatus();
    ASSERT_EQ (status.searchState, SearchState::Candidates);
    ASSERT_EQ (status.candidateLabels.size(), 3);

    // The menu's third item (its id is the index + 1), as the tick's menu hands it back.
    card().candidateChosen (3);
    // This pass turns the picked candidate into the stored place and fetches the weather for it.
    service->runPass();

    const auto file = storedSettings();
    EXPECT_FALSE (file.autoLocation);
    EXPECT_EQ (file.location.source, "city");
    EXPECT_DOUBLE_EQ (file.location.lat, 36.0);
    EXPECT_DOUBLE_EQ (file.location.lon, 137.0);
    // The forecast request carries the picked coordinates with two decimals: a latitude of 36.0
    // goes out as "36.00".
    EXPECT_EQ (forecast.requests().back().param ("latitude"), "36.00");
    EXPECT_EQ (forecast.requests().back().param ("longitude"), "137.00");

    // The label and the search state follow the service only when the editor's tick runs. Without
    // this call the label would still show the old place.
    window->timerCallback();
    EXPECT_EQ (card().placeLabel.getText(), file.location.name);
    EXPECT_EQ (service->getStatus().searchState, SearchState::Idle);
}

TEST_F (SettingsCommands, ABlankSearchAsksNothingAndADismissedMenuReturnsToIdle)
{
    answerThreeFuchus();
    openEditor();

    // The text is only whitespace, and it is sent with Return instead of Set. A popupDeadline of 0
    // then shows that no menu is awaited.
    card().cityBox.setText ("   ");
    card().cityBox.onReturnKey();
    EXPECT_EQ (card().popupDeadline, 0u);
    service->runPass();
    // A whole pass still reaches the geocoder zero times, so the blank text never becomes a
    // request.
    EXPECT_EQ (geocoder.connectionCount(), 0);

    typeAndSet ("Fuchu");
    service->runPass();
    ASSERT_EQ (service->getStatus().searchState, SearchState::Candidates);

    // Menu ids are index + 1, so 0 is what a dismissed menu hands back. The status is cleared at
    // once, with no pass needed.
    card().candidateChosen (0);
    const auto status = service->getStatus();
    EXPECT_EQ (status.searchState, SearchState::Idle);
    EXPECT_EQ (status.searchText, "");
    EXPECT_TRUE (status.candidateLabels.isEmpty());

    service->runPass();
    // London is the place this fixture starts with. It is still stored after the pass, because
    // choosing 0 picked nothing.
    EXPECT_EQ (storedSettings().location.name, "London") << "nothing was picked";
}

TEST_F (SettingsCommands, AutomaticLocationForgetsTheChosenCityAndEmptiesTheBox)
{
    openEditor();
    card().cityBox.setText ("Somewhere");

    // Choosing automatic location empties the city box right away on the UI side. The stored file
    // changes only after the next pass.
    card().autoButton.onClick();
    EXPECT_EQ (card().cityBox.getText(), "");
    service->runPass();

    const auto file = storedSettings();
    EXPECT_TRUE (file.autoLocation);
    EXPECT_FALSE (file.location.valid);
    // With no IP provider in this setup, automatic location cannot resolve a place, so the service
    // falls back.
    EXPECT_EQ (service->getStatus().placeKind, PlaceKind::Fallback) << "no IP provider answers here";
}

TEST_F (SettingsCommands, TheJapaneseSegmentRelabelsTheEditorAndIsSavedWithItsFileTime)
{
    openEditor();
    // Button texts are set by the tick, so one tick has to run before the English "Set" can be
    // checked.
    window->timerCallback();
    ASSERT_EQ (card().setButton.getButtonText(), "Set");

    auto& selector = card().languageSelector;
    ASSERT_GT (selector.getWidth(), 0);
    // The click lands at five sixths of the width and half the height, which is where the test
    // expects the Japanese segment to be.
    clickAt (selector, { (float) selector.getWidth() * 5.0f / 6.0f, (float) selector.getHeight() / 2.0f });
    EXPECT_EQ (uiLanguageMode.load(), LanguageModes::japanese);

    window->timerCallback();
    // tr (39) is the text the tick puts on the Set button once the language changes. The next
    // check makes sure it is not still the English word.
    EXPECT_EQ (card().setButton.getButtonText(), tr (39));
    EXPECT_NE (card().setButton.getButtonText(), "Set");

    EXPECT_EQ (storedSettings().language, LanguageModes::japanese);
    // The location stays as it was, so choosing a language writes only the language into the file.
    EXPECT_EQ (storedSettings().location.name, "London") << "only the language was written";
    EXPECT_EQ (service->getSettings().language, LanguageModes::japanese);
}

TEST_F (SettingsCommands, TheFreezeSwitchFreezesOnlyWhatThereIsAndThawsAtOnce)
{
    openEditor();
    auto& toggle = card().freezeSwitch;

    // The tick keeps the switch disabled until there is weather; the command must refuse on its own too.
    toggle.setEnabled (true);
    clickAt (toggle, { 10.0f, 10.0f });
    EXPECT_FALSE (processor.freezeActive.load()) << "nothing to freeze before the first observation";
    EXPECT_FALSE (toggle.getToggleState());

    // One pass brings the first observation, and the following tick enables the switch.
    service->runPass();
    window->timerCallback();
    ASSERT_TRUE (toggle.isEnabled());

    clickAt (toggle, { 10.0f, 10.0f });
    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_TRUE (toggle.getToggleState());
    // The frozen weather is the fake forecast's 11.5 degrees, held by the processor.
    EXPECT_FLOAT_EQ (processor.getCurrentWeather().temperature, 11.5f);

    // A second click thaws immediately, without waiting for a pass.
    clickAt (toggle, { 10.0f, 10.0f });
    EXPECT_FALSE (processor.freezeActive.load());
    EXPECT_FALSE (toggle.getToggleState());
}

// Refresh needs a service thread: the service is left unstarted, so the first click also starts it.
TEST (SettingsCommandRefresh, StartsTheServiceAndWakesItAtOnceWithoutARequest)
{
    // The fake servers are declared first, so they are destroyed last and outlive the card, the
    // processor and the service thread.
    CommandServers servers;
    UiLanguage english;
    PluvikonAudioProcessor processor;
    // The processor gets its own WeatherService that is never started. Here the first Refresh
    // click is what starts it.
    processor.service = std::make_shared<WeatherService> (servers.serviceConfig());
    SettingsPanel card (processor);

    // fetchesReach polls every 10 ms for up to 20 seconds until the forecast fake has seen count
    // requests. It returns false instead of hanging when that never happens.
    const auto fetchesReach = [&servers] (size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (servers.forecast.requests().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return servers.forecast.requests().size() >= count;
    };

    card.refreshButton.onClick();
    ASSERT_TRUE (fetchesReach (1)) << "the first click starts the service";
    EXPECT_EQ (processor.service->getStatus().searchState, SearchState::Idle);

    // The pass that followed waits 15 minutes; a click cuts that short.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    card.refreshButton.onClick();
    EXPECT_TRUE (fetchesReach (2));
    // After two refreshes the geocoder has still had zero connections.
    EXPECT_EQ (servers.geocoder.connectionCount(), 0) << "a refresh asks for nothing else";

    // The processor's reference to the service is released while the card and the fake servers
    // still exist.
    processor.service.reset();
}
