/*
 * Tests what the weather service publishes at start-up from a settings file written beforehand.
 * The tests cover whether a stored observation is reused, how a stored place and its kind appear,
 * whether its name counts as ready, how the stored language mode is applied, and that the file is
 * read once. Each test saves a record in a scratch folder, starts an idle service on it, and reads
 * getStatus and getSettings while nothing but start-up has touched them. StartedService keeps the
 * folder alive as long as the service, and LanguageReset restores the process-wide language
 * afterwards.
 */
#include "SettingsTestSupport.h"

using namespace settingstest;

namespace
{
// Shared by the stored place and the stored observation, so the offsets in the cases measure
// distance from the place.
constexpr double placeLat = 35.68;
constexpr double placeLon = 139.77;

WeatherObservation storedObservation()
{
    WeatherObservation observation;
    observation.temperature = 31.5f;
    observation.precipitation = 4.0f;
    observation.wind = 9.5f;
    observation.humidity = 88.0f;
    observation.isDay = false;
    observation.condition = WeatherObservation::thunderstorm;
    return observation;
}

Location storedPlace (const char* source)
{
    Location place;
    place.valid = true;
    place.lat = placeLat;
    place.lon = placeLon;
    place.name = "Tokyo";
    place.source = source;
    place.nameOk = true;
    place.time = juce::Time::currentTimeMillis();
    return place;
}

// Starts an idle service on a settings file holding the given record.
struct StartedService
{
    // The record is saved before the service exists, and ensureStarted runs start-up at once, so
    // the status read next reflects only the file.
    explicit StartedService (const Settings& stored, LocaleSource locale = {})
    {
        EXPECT_TRUE (saveSettings (scratch.settingsFile(), stored));
        service = std::make_unique<IdleService> (testConfig (scratch.settingsFile(), std::move (locale)));
        service->ensureStarted();
    }

    // Declared before service, so it is destroyed after it: the service's thread ends while the
    // settings file still exists.
    ScratchFolder scratch;
    std::unique_ptr<IdleService> service;
};

// Leaves the process-wide language as a fresh process has it.
struct LanguageReset
{
    // setLanguageMode changes state shared by the whole process, so it goes back to follow-system
    // with an empty locale source for the tests that follow.
    ~LanguageReset() { setLanguageMode (LanguageModes::followSystem, LocaleSource {}); }
};
} // namespace

TEST (Startup, StoredObservationIsReusedOnlyWhenFreshAndOfTheStoredPlace)
{
    struct Case
    {
        const char* name;
        juce::int64 ageMs; // the stored time is now minus this
        bool timeZero;
        double latOffset, lonOffset;
        bool placeValid;
        bool reused;
    };
    // The cases bracket both limits: reuse holds at 21540000 ms (5 h 59 min) and fails at exactly
    // 21600000 ms (6 h), and it holds at 0.019 degrees of offset but fails at 0.02 on either axis
    // alone. A time in the future, time 0 or no valid place also prevents reuse.
    const Case cases[] {
        { "5 h 59 min old", 21540000, false, 0.0, 0.0, true, true },
        { "a second old", 1000, false, 0.0, 0.0, true, true },
        { "0.019 degrees away", 60000, false, 0.019, -0.019, true, true },
        { "6 h old exactly", 21600000, false, 0.0, 0.0, true, false },
        { "a day old", 86400000, false, 0.0, 0.0, true, false },
        { "a minute in the future", -60000, false, 0.0, 0.0, true, false },
        { "time 0", 0, true, 0.0, 0.0, true, false },
        { "0.02 degrees away in latitude", 60000, false, 0.02, 0.0, true, false },
        { "0.02 degrees away in longitude", 60000, false, 0.0, -0.02, true, false },
        { "no valid place", 60000, false, 0.0, 0.0, false, false },
    };

    for (const auto& c : cases)
    {
        Settings stored;
        if (c.placeValid)
            stored.location = storedPlace ("city");
        stored.hasLastWeather = true;
        stored.lastWeatherLat = placeLat + c.latOffset;
        stored.lastWeatherLon = placeLon + c.lonOffset;
        stored.lastWeather = storedObservation();
        // timeZero stores the value 0 itself instead of now minus an age.
        stored.lastWeatherTime = c.timeZero ? 0 : juce::Time::currentTimeMillis() - c.ageMs;

        const StartedService started (stored);
        const auto status = started.service->getStatus();

        if (c.reused)
        {
            EXPECT_EQ (status.code, ServiceState::Cached) << c.name;
            // The numeric value of Cached is pinned to 3 too, so renumbering the enumeration fails
            // here.
            EXPECT_EQ ((int) status.code, 3) << c.name;
            EXPECT_TRUE (status.hasWeather) << c.name;
            EXPECT_EQ (status.observation, storedObservation()) << c.name;
            EXPECT_EQ (status.observationTime, stored.lastWeatherTime) << c.name;
            // A reused observation must reach currentObservation as well as the status.
            EXPECT_TRUE (started.service->currentObservation.valid) << c.name;
            EXPECT_EQ (started.service->currentObservation.load(), storedObservation()) << c.name;
        }
        else
        {
            EXPECT_EQ (status.code, ServiceState::Starting) << c.name;
            EXPECT_FALSE (status.hasWeather) << c.name;
            EXPECT_EQ (status.observation, WeatherObservation()) << c.name;
            EXPECT_FALSE (started.service->currentObservation.valid) << c.name;
        }
    }
}

TEST (Startup, StoredPlaceIsPublishedWithItsKind)
{
    struct Case
    {
        const char* source;
        bool autoLocation;
        PlaceKind kind;
    };
    // Only an "auto" source with automatic location on is published as Automatic; a city, or an
    // "auto" place with the setting off, counts as Chosen.
    const Case cases[] {
        { "city", true, PlaceKind::Chosen },
        { "city", false, PlaceKind::Chosen },
        { "auto", true, PlaceKind::Automatic },
        { "auto", false, PlaceKind::Chosen },
    };

    for (const auto& c : cases)
    {
        Settings stored;
        stored.autoLocation = c.autoLocation;
        stored.location = storedPlace (c.source);

        const StartedService started (stored);
        const auto status = started.service->getStatus();
        const auto label = std::string (c.source) + (c.autoLocation ? ", automatic on" : ", automatic off");

        EXPECT_EQ (status.placeKind, c.kind) << label;
        EXPECT_EQ (status.placeName, "Tokyo") << label;
        EXPECT_EQ (status.latitude, placeLat) << label;
        EXPECT_EQ (status.longitude, placeLon) << label;
        EXPECT_TRUE (status.nameReady) << label;
        // With no stored observation the state stays Starting even though a place is published.
        EXPECT_EQ (status.code, ServiceState::Starting) << label << ": a place alone changes no state";
    }
}

TEST (Startup, NameReadinessFollowsTheStoredConfirmation)
{
    Settings stored;
    stored.location = storedPlace ("auto");
    // With nameOk false the name is still published, but nameReady must be false.
    stored.location.nameOk = false;

    const StartedService started (stored);
    EXPECT_FALSE (started.service->getStatus().nameReady);
    EXPECT_EQ (started.service->getStatus().placeName, "Tokyo");
}

TEST (Startup, WithoutAValidPlaceNoPlaceIsPublished)
{
    ScratchFolder scratch;
    // A hand-written record whose location the loader does not accept as valid: nothing of the
    // place is published, yet autoLocation false still loads.
    writeBytes (scratch.settingsFile(),
                R"({"autoLocation": false, "loc": {"lat": 0, "lon": 0, "name": "Nowhere"}})");

    IdleService service (testConfig (scratch.settingsFile()));
    service.ensureStarted();

    const auto status = service.getStatus();
    EXPECT_EQ (status.placeKind, PlaceKind::None);
    EXPECT_EQ (status.placeName, "");
    EXPECT_FALSE (status.nameReady);
    EXPECT_FALSE (service.getSettings().location.valid);
    EXPECT_FALSE (service.getSettings().autoLocation);
}

TEST (Startup, StoredLanguageIsApplied)
{
    const LanguageReset reset;
    LocaleSource japaneseSystem;
    japaneseSystem.preferredUiLanguage = [] { return juce::String ("ja-JP"); };

    struct Case
    {
        LanguageMode stored;
        int32_t mode;
        bool japanese;
    };
    // The expected mode is 2 for japanese, 1 for english and 0 for followSystem.
    for (const auto& c :
         { Case { LanguageModes::japanese, 2, true }, Case { LanguageModes::english, 1, false },
           Case { LanguageModes::followSystem, 0, true } })
    {
        // Each case starts from the opposite language, Japanese before the english case and
        // English before the others, so a stored mode that went unapplied would leave the wrong
        // value.
        setLanguageMode (c.mode == 1 ? LanguageModes::japanese : LanguageModes::english, LocaleSource {});

        Settings stored;
        stored.language = c.stored;
        // The system reports ja-JP, so the followSystem case expects mode 0 with uiJapanese true.
        const StartedService started (stored, japaneseSystem);

        EXPECT_EQ (uiLanguageMode.load(), c.mode) << "stored " << c.stored;
        EXPECT_EQ (uiJapanese.load(), c.japanese) << "stored " << c.stored;
        EXPECT_EQ (started.service->getSettings().language, c.stored);
    }
}

TEST (Startup, TheFileIsReadOnce)
{
    ScratchFolder scratch;
    Settings stored;
    stored.location = storedPlace ("city");
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), stored));

    IdleService service (testConfig (scratch.settingsFile()));
    service.ensureStarted();

    // The file is rewritten with another name after start-up; the second ensureStarted must not
    // read it again, so Tokyo stays in both the status and the settings.
    stored.location.name = "Osaka";
    ASSERT_TRUE (saveSettings (scratch.settingsFile(), stored));
    service.ensureStarted();

    EXPECT_EQ (service.getStatus().placeName, "Tokyo");
    EXPECT_EQ (service.getSettings().location.name, "Tokyo") << "a later change is read only before a write";
}
