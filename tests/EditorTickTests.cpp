/*
 * Tests the editor's tick in two layers: first the free rules it uses (the status line built from
 * a ServiceStatus, a freeze flag and a fixed moment; the scene's data state; the shown place name;
 * and whether the candidate menu may open), then a real editor reading a service that locates and
 * fetches from fake HTTP servers. In the second layer the test drives each step itself: it sets a
 * forecast answer, calls runPass or one of the service's publish methods, then calls timerCallback
 * and checks the weather panel and the settings card. The UI language is process-wide, so tests
 * that change it rely on the UiLanguage member to put English back. Settings are written to a
 * scratch folder of each test.
 */
#include "EditorTestSupport.h"

#include "editor/EditorTick.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "service/SettingsFile.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchFolder.h"

#include <array>
#include <limits>

namespace
{
constexpr juce::int64 minuteMs = 60000;
// Every status line below is built with this same moment, so an observation time of now minus 5
// minutes always reads as 5 minutes old.
constexpr juce::int64 now = 1765700000000; // a fixed moment for the status line's age

// A negative age (the default) leaves observationTime at 0, so the status has no time; for
// example, ageMinutes 5 gives now - 300000.
ServiceStatus statusWith (ServiceState code, bool hasWeather = false, juce::int64 ageMinutes = -1)
{
    ServiceStatus status;
    status.code = code;
    status.hasWeather = hasWeather;
    // The age is counted back from the fixed now, so the status line computes it exactly, with no
    // clock involved.
    status.observationTime = ageMinutes >= 0 ? now - ageMinutes * minuteMs : 0;
    return status;
}

// Takes the status by value and returns it, so it can wrap statusWith or atFallback in one
// expression.
ServiceStatus searching (ServiceStatus status, SearchState state, const char* text)
{
    status.searchState = state;
    status.searchText = text;
    return status;
}

ServiceStatus atFallback (ServiceStatus status)
{
    status.placeKind = PlaceKind::Fallback;
    return status;
}
} // namespace

// The cases trace the age rules. Up to 119 minutes the age reads in minutes; from 120 it reads in
// whole hours, truncated, so 179 still reads 2 h. A future time reads 0 min, and a negative time
// drops the age. An unknown state code reads as starting. Frozen replaces the state and the age,
// and drops the fallback note, but keeps the search text.
TEST (StatusLine, ReadsTheStateTheAgeTheFallbackAndTheSearch)
{
    const UiLanguage english;
    const auto live = [] (juce::int64 minutes) { return statusWith (ServiceState::Live, true, minutes); };
    // Ten minutes in the future, to show that the age is clamped at zero rather than going
    // negative.
    auto future = live (0);
    future.observationTime = now + 10 * minuteMs;
    auto negativeTime = live (0);
    negativeTime.observationTime = -5;

    const struct
    {
        ServiceStatus status;
        bool frozen;
        const char* expected;
    } cases[] = {
        { statusWith (ServiceState::Starting), false, "starting..." },
        { statusWith (static_cast<ServiceState> (9)), false, "starting..." },
        { statusWith (ServiceState::Locating), false, "locating..." },
        { statusWith (ServiceState::Fetching, true, 5), false, "fetching...   updated 5 min ago" },
        { statusWith (ServiceState::Cached, true, 5), false, "CACHED   updated 5 min ago" },
        { live (130), false, "LIVE   updated 2 h ago" },
        { live (119), false, "LIVE   updated 119 min ago" },
        { live (120), false, "LIVE   updated 2 h ago" },
        { live (179), false, "LIVE   updated 2 h ago" },
        { future, false, "LIVE   updated 0 min ago" },
        { statusWith (ServiceState::Live, true), false, "LIVE" },
        { negativeTime, false, "LIVE" },
        { statusWith (ServiceState::Offline, true, 3), false, "OFFLINE (last value)   updated 3 min ago" },
        { statusWith (ServiceState::Offline), false, "OFFLINE (fixed: sunny 20C)" },
        { atFallback (live (1)), false, "LIVE   updated 1 min ago   Location unknown (using Tokyo)" },
        { searching (live (2), SearchState::Searching, "Kyoto"), false,
          "LIVE   updated 2 min ago   Searching: Kyoto" },
        { searching (statusWith (ServiceState::Offline), SearchState::NotFound, "Atlantis"), false,
          "OFFLINE (fixed: sunny 20C)   City not found (or offline): Atlantis" },
        { searching (live (2), SearchState::Candidates, "Fuchu"), false,
          "LIVE   updated 2 min ago   Pick one: Fuchu" },
        { atFallback (live (30)), true, "FROZEN" },
        { searching (atFallback (live (30)), SearchState::Candidates, "Fuchu"), true,
          "FROZEN   Pick one: Fuchu" },
    };

    // Each case gets the same now, so the only thing that differs between cases is the status and
    // the freeze flag.
    for (const auto& c : cases)
        EXPECT_EQ (buildStatusText (c.status, c.frozen, now), c.expected);
}

TEST (StatusLine, ReadsTheNumberFirstInJapanese)
{
    const UiLanguage japanese (LanguageModes::japanese);
    // The first expectation spells out the expected text byte for byte. The second is built from
    // tr and trFormat, so it follows the text tables: 185 minutes truncates to 3 hours.
    EXPECT_EQ (buildStatusText (statusWith (ServiceState::Live, true, 5), false, now),
               "LIVE   " + juce::String (juce::CharPointer_UTF8 (
                               "5\xe5\x88\x86\xe5\x89\x8d\xe3\x81\xab\xe6\x9b\xb4\xe6\x96\xb0")));
    EXPECT_EQ (buildStatusText (statusWith (ServiceState::Cached, true, 185), false, now),
               tr (21) + "   " + trFormat (28, "3"));
}

// The results show a frozen editor reading 2 whatever the state. Offline without weather reads 1;
// states before any weather read 0.
TEST (EditorTickRules, DataStateAndShownPlaceName)
{
    EXPECT_EQ (sceneDataState (statusWith (ServiceState::Starting), false), 0);
    EXPECT_EQ (sceneDataState (statusWith (ServiceState::Fetching), false), 0);
    EXPECT_EQ (sceneDataState (statusWith (ServiceState::Offline), false), 1);
    EXPECT_EQ (sceneDataState (statusWith (ServiceState::Cached, true), false), 2);
    EXPECT_EQ (sceneDataState (statusWith (ServiceState::Starting), true), 2);

    // shownPlaceName needs both a ready name and a place kind other than None; if either is
    // missing it returns an empty string.
    ServiceStatus named;
    named.placeKind = PlaceKind::Chosen;
    named.nameReady = true;
    named.placeName = "Fuchu";
    EXPECT_EQ (shownPlaceName (named), "Fuchu");
    auto notReady = named;
    notReady.nameReady = false;
    EXPECT_EQ (shownPlaceName (notReady), "");
    auto noPlace = named;
    noPlace.placeKind = PlaceKind::None;
    EXPECT_EQ (shownPlaceName (noPlace), "");
}

// The menu opens only when all of these hold: the state is Candidates, the labels are not empty,
// the serial differs from the last one shown, the deadline is nonzero, and the counter has not
// passed the deadline.
TEST (EditorTickRules, TheCandidateMenuOpensOnlyForANewListWithinTheDeadline)
{
    ServiceStatus status;
    status.searchState = SearchState::Candidates;
    status.searchText = "Fuchu";
    status.candidateLabels = { "Fuchu, Tokyo", "Fuchu, Hiroshima" };
    status.candidateSerial = 1;

    auto noLabels = status;
    noLabels.candidateLabels.clear();
    auto notCandidates = status;
    notCandidates.searchState = SearchState::Searching;

    const struct
    {
        ServiceStatus status;
        int lastSerial;
        std::uint32_t deadline, counter;
        bool opens;
    } cases[] = {
        { status, 0, 5000, 4000, true },        // the first list carries serial 1, the card starts at 0
        { status, 0, 5000, 5000, true },        // the deadline itself still opens
        { status, 0, 5000, 5001, false },       // answered too late
        { status, 1, 5000, 4000, false },       // already shown
        { status, 0, 0, 4000, false },          // no search of this card (or its menu already opened)
        { noLabels, 0, 5000, 4000, false },     //
        { notCandidates, 0, 5000, 4000, false } //
    };
    // The streamed values name the case that failed, since the statuses themselves don't print.
    for (const auto& c : cases)
        EXPECT_EQ (candidateMenuMayOpen (c.status, c.lastSerial, c.deadline, c.counter), c.opens)
            << c.lastSerial << " " << c.deadline << " " << c.counter;
}

//==============================================================================
namespace
{
// std::to_string writes six decimals, for example -4.000000, which is still a valid JSON number.
// Only the temperature and weather code vary between tests; every other field is fixed.
std::string forecastAnswer (double temperature, int weatherCode)
{
    return R"({"current":{"temperature_2m":)" + std::to_string (temperature) +
           R"(,"relative_humidity_2m":80,"rain":2,"showers":0,"snowfall":0,"weather_code":)" +
           std::to_string (weatherCode) +
           R"(,"cloud_cover":90,"pressure_msl":995,"wind_speed_10m":6,"wind_gusts_10m":14,"is_day":1}})";
}

// Fake forecast and IP services, and a settings folder, of one test.
struct FakeInternet
{
    // Every located place in these tests is this answer's city, so after a pass the place reads
    // Sapporo.
    FakeInternet()
    {
        provider.answer ("/json/", FakeAnswer::json (R"({"status":"success","lat":43.06,"lon":141.35,)"
                                                     R"("city":"Sapporo","countryCode":"JP"})"));
    }

    ServiceConfig config() const
    {
        // Uses the scratch settings file, so what the language selector saves can be loaded back
        // in its test.
        auto config = closedServiceConfig (scratch.settingsFile());
        config.endpoints.forecastHost = forecast.hostAndPort();
        // Only the first IP provider slot points at the fake.
        config.endpoints.ipProviderHosts[0] = provider.hostAndPort();
        return config;
    }

    ScratchFolder scratch;
    FakeHttpServer forecast;
    FakeHttpServer provider;
};

// An editor whose tick reads a service that locates and fetches from fake servers, one pass at a time.
// The fake internet is a base so that it exists before the service and outlives it.
class EditorTickTest : protected FakeInternet, public EditorTest
{
protected:
    // FakeInternet is listed first among the bases, so it is already built when its config() is
    // called in EditorTest's initializer.
    EditorTickTest()
        : EditorTest (FakeInternet::config())
    {
    }

    // The answer can be replaced between passes; the next runPass fetches the new one.
    void forecastAnswers (double temperature, int code)
    {
        forecast.answer ("/v1/forecast", FakeAnswer::json (forecastAnswer (temperature, code)));
    }
};
} // namespace

TEST_F (EditorTickTest, ShowsNothingYetThenTheLiveWeatherOfTheLocatedPlace)
{
    forecastAnswers (-4.0, 95);
    auto& editor = openEditor();
    auto& scene = editor.weatherPanel;

    // The constructor's own tick: nothing is known yet.
    EXPECT_EQ (scene.dataState, 0);
    // Not set yet, because the constructor's tick found no data.
    EXPECT_FALSE (scene.firstUpdate);
    EXPECT_EQ (scene.placeText, "...");
    EXPECT_EQ (scene.statusText, "starting...");
    EXPECT_EQ (scene.observation, WeatherObservation());
    EXPECT_FALSE (editor.settingsPanel.freezeSwitch.isEnabled()) << "nothing could be frozen";
    EXPECT_EQ (editor.settingsPanel.placeLabel.getText(), "");

    // One pass locates through the fake provider and fetches the fake forecast; the editor sees
    // the result only on its next tick.
    service->runPass();
    editor.timerCallback();

    EXPECT_EQ (scene.dataState, 2);
    EXPECT_TRUE (scene.firstUpdate) << "the first data makes the scene jump to it";
    EXPECT_FLOAT_EQ (scene.observation.temperature, -4.0f);
    EXPECT_EQ (scene.observation.condition, 2);
    EXPECT_EQ (scene.placeText, "Sapporo");
    EXPECT_EQ (scene.statusText, "LIVE   updated 0 min ago");
    EXPECT_EQ (editor.settingsPanel.placeLabel.getText(), "Sapporo");
    EXPECT_TRUE (editor.settingsPanel.freezeSwitch.isEnabled());
    EXPECT_FALSE (editor.settingsPanel.freezeSwitch.getToggleState());

    // firstUpdate is set only on the change from no data; the scene's own tick clears it.
    scene.firstUpdate = false;
    // The data is unchanged since the last tick, so this tick leaves firstUpdate clear.
    editor.timerCallback();
    EXPECT_FALSE (scene.firstUpdate);
}

TEST_F (EditorTickTest, WhileFrozenShowsTheFrozenWeatherAndNameAndAfterwardsTheLiveOne)
{
    forecastAnswers (-4.0, 95);
    auto& editor = openEditor();
    auto& scene = editor.weatherPanel;
    service->runPass();

    // Freezing after one pass holds -4 degrees and Sapporo in the scene.
    processor.setFreezeWeather (true);
    ASSERT_TRUE (processor.freezeActive.load());

    // The live weather and place move on; the frozen ones stay in the scene.
    forecastAnswers (30.0, 0);
    service->runPass();
    Location otaru;
    otaru.valid = true;
    otaru.name = "Otaru";
    otaru.source = "city";
    // The live place changes while the scene keeps the frozen one.
    service->publishPlace (otaru, false, false, true);
    editor.timerCallback();

    EXPECT_FLOAT_EQ (scene.observation.temperature, -4.0f);
    EXPECT_EQ (scene.placeText, "Sapporo");
    EXPECT_EQ (scene.statusText, "FROZEN");
    EXPECT_EQ (editor.settingsPanel.placeLabel.getText(), "Otaru") << "the card shows the live place";
    EXPECT_TRUE (editor.settingsPanel.freezeSwitch.getToggleState());
    EXPECT_TRUE (editor.settingsPanel.freezeSwitch.isEnabled());

    // Unfreezing takes effect on the next tick, which shows the latest live pass.
    processor.setFreezeWeather (false);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (scene.observation.temperature, 30.0f);
    EXPECT_EQ (scene.placeText, "Otaru");
    EXPECT_EQ (scene.statusText, "LIVE   updated 0 min ago");
    EXPECT_FALSE (editor.settingsPanel.freezeSwitch.getToggleState());
}

TEST_F (EditorTickTest, WithoutANameReadyTheSceneShowsDotsAndTheCardNothing)
{
    forecastAnswers (12.0, 0);
    auto& editor = openEditor();
    service->runPass();

    Location place;
    place.valid = true;
    place.name = "Known But Unconfirmed";
    place.source = "auto";
    // With these flags the name is not ready; the expectations below show the panel and the card
    // treating that as no name.
    service->publishPlace (place, false, true, false);
    editor.timerCallback();

    EXPECT_EQ (editor.weatherPanel.placeText, "...");
    EXPECT_EQ (editor.settingsPanel.placeLabel.getText(), "");
}

// No pass runs, so no forecast answer is needed; publishOffline alone is enough to give data state
// 1.
TEST_F (EditorTickTest, OfflineWithoutAValueRunsOnTheFixedWeather)
{
    auto& editor = openEditor();
    service->publishOffline();
    editor.timerCallback();

    EXPECT_EQ (editor.weatherPanel.dataState, 1);
    // The change from no data to the fixed weather counts as a first update.
    EXPECT_TRUE (editor.weatherPanel.firstUpdate);
    EXPECT_EQ (editor.weatherPanel.observation, WeatherObservation());
    EXPECT_EQ (editor.weatherPanel.statusText, "OFFLINE (fixed: sunny 20C)");
    EXPECT_TRUE (editor.settingsPanel.freezeSwitch.isEnabled()) << "the fixed weather can be frozen";
}

TEST_F (EditorTickTest, CopiesTheMeterLevelsClamped)
{
    auto& editor = openEditor();
    // Values outside 0..1 test the clamp: -0.5 reads 0, and 1.5 and 2.0 read 1.
    const float levels[MeterLevels::numLevels] = { -0.5f, 1.5f,  0.25f, 0.0f, 1.0f,
                                                   0.5f,  0.75f, 0.1f,  0.9f, 2.0f };
    processor.meterLevels.store (levels);
    editor.timerCallback();

    for (int i = 0; i < MeterLevels::numLevels; ++i)
        EXPECT_FLOAT_EQ (editor.weatherPanel.meterTargets[(size_t) i], juce::jlimit (0.0f, 1.0f, levels[i]))
            << i;
}

TEST_F (EditorTickTest, ALanguageChangeShowsOnTheNextTick)
{
    forecastAnswers (12.0, 0);
    auto& editor = openEditor();
    service->runPass();
    editor.timerCallback();
    EXPECT_EQ (editor.weatherPanel.statusText, "LIVE   updated 0 min ago");

    // Changes the process-wide language. The fixture's UiLanguage member restores English when the
    // test ends.
    UiLanguage::set (LanguageModes::japanese);
    editor.timerCallback();
    EXPECT_EQ (editor.weatherPanel.statusText, juce::String ("LIVE   ") + trFormat (27, "0"));
    EXPECT_EQ (editor.settingsPanel.freezeLabel.getText(), tr (44));
    EXPECT_EQ (editor.settingsButton.text, tr (34));
}

TEST_F (EditorTickTest, TheFreezeSwitchSpringsBackWhenNothingCanBeFrozen)
{
    auto& editor = openEditor();
    auto& card = editor.settingsPanel;

    // Sets the switch as a click would have flipped it. freezeClicked reads that state, and with
    // nothing to freeze it turns the switch back off.
    card.freezeSwitch.setToggleState (true, juce::dontSendNotification); // the click flipped it
    card.freezeClicked();
    EXPECT_FALSE (processor.freezeActive.load());
    EXPECT_FALSE (card.freezeSwitch.getToggleState());

    // After one pass there is weather, so the same click now holds.
    forecastAnswers (-4.0, 95);
    service->runPass();
    card.freezeSwitch.setToggleState (true, juce::dontSendNotification);
    card.freezeClicked();
    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_TRUE (card.freezeSwitch.getToggleState());

    card.freezeSwitch.setToggleState (false, juce::dontSendNotification);
    card.freezeClicked();
    EXPECT_FALSE (processor.freezeActive.load());
}

TEST_F (EditorTickTest, TheLanguageSelectorSavesTheModeAndTheWindowFollowsOnTheNextTick)
{
    auto& editor = openEditor();
    // The out-of-range index is clamped to Japanese and saved to the settings file.
    editor.settingsPanel.languageChanged (7); // clamped to Japanese

    EXPECT_EQ (uiLanguageMode.load(), LanguageModes::japanese);
    Settings saved;
    loadSettings (scratch.settingsFile(), saved);
    EXPECT_EQ (saved.language, LanguageModes::japanese);

    // The window has not relabelled yet; only the next tick applies the new language.
    EXPECT_EQ (editor.settingsButton.text, "Settings");
    editor.timerCallback();
    EXPECT_EQ (editor.settingsButton.text, tr (34));
    EXPECT_EQ (editor.settingsPanel.languageSelector.getSelected(), LanguageModes::japanese);
}
