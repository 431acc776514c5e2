/*
 * Tests WeatherService end to end against loopback fake servers: one forecast server, four
 * IP-location providers and a settings file in a scratch folder. Most cases start the service
 * without its thread and call runPass directly. They then check the wait it returns in
 * milliseconds, the published status and observation, the requests each server saw and what was
 * written to the settings file. Together they pin down when a stored place is kept or located
 * again, the Tokyo fallback, back-off after failures, reuse of stored weather, and the threaded
 * loop with two processors sharing one service.
 */
#include "engine/PluginProcessor.h"
#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <thread>

namespace
{
constexpr juce::int64 hourMs = 3600000;
constexpr juce::int64 minuteMs = 60000;

// std::to_string writes six decimals, so -4.0 becomes -4.000000 in the JSON body.
std::string forecastAnswer (double temperature, int weatherCode, double precipitation = 0.0)
{
    return R"({"current":{"temperature_2m":)" + std::to_string (temperature) +
           R"(,"relative_humidity_2m":80,"rain":)" + std::to_string (precipitation) +
           R"(,"showers":0,"snowfall":0,"weather_code":)" + std::to_string (weatherCode) +
           R"(,"cloud_cover":90,"pressure_msl":995,"wind_speed_10m":6,"wind_gusts_10m":14,"is_day":0}})";
}

std::string ipAnswer (double lat, double lon, const char* city)
{
    return R"({"status":"success","lat":)" + std::to_string (lat) + R"(,"lon":)" + std::to_string (lon) +
           R"(,"city":")" + city + R"(","countryCode":"JP"})";
}

// Distinct values that no forecast answer in these tests produces, so a match proves the stored
// observation was reused.
WeatherObservation storedObservation()
{
    WeatherObservation observation;
    observation.temperature = 7.5f;
    observation.precipitation = 2.0f;
    observation.condition = 1;
    return observation;
}

// The name is always "Stored Name", so a status or file that still shows it proves the stored
// place was kept.
Location placeAt (double lat, double lon, const char* source, juce::int64 time, bool nameOk = true)
{
    Location place;
    place.valid = true;
    place.lat = lat;
    place.lon = lon;
    place.name = "Stored Name";
    place.source = source;
    place.country = "JP";
    place.nameOk = nameOk;
    place.time = time;
    return place;
}

// A service against a fake forecast service and four fake IP providers, with its own settings file.
class ServiceLoop : public testing::Test
{
protected:
    ServiceLoop()
    {
        // Every endpoint is first pointed at a closed service, then the forecast host and all four
        // provider hosts are redirected to the fakes.
        config = closedServiceConfig (scratch.settingsFile());
        config.endpoints.forecastHost = forecast.hostAndPort();
        for (size_t i = 0; i < providers.size(); ++i)
        {
            providers[i] = std::make_unique<FakeHttpServer>();
            config.endpoints.ipProviderHosts[i] = providers[i]->hostAndPort();
        }
    }

    void store (const Settings& settings) { ASSERT_TRUE (saveSettings (config.settingsFile, settings)); }

    // Replaces any earlier service, so a case can start again after rewriting the settings file;
    // runPass must then be called by the test because no thread runs.
    WeatherService& start()
    {
        service = std::make_unique<WeatherService> (config);
        service->startWithoutThread();
        return *service;
    }

    void forecastAnswers (std::string body)
    {
        forecast.answer ("/v1/forecast", FakeAnswer::json (std::move (body)));
    }
    // A 503 with an empty JSON body counts as a failed fetch.
    void forecastFails() { forecast.answer ("/v1/forecast", FakeAnswer::json ("{}", 503)); }
    void firstProviderAnswers (std::string body)
    {
        providers[0]->answer ("/json/", FakeAnswer::json (std::move (body)));
    }

    // Sums connections over all four providers, so a before/after difference shows whether any
    // provider was asked at all.
    int ipRequests() const
    {
        int count = 0;
        for (const auto& provider : providers)
            count += provider->connectionCount();
        return count;
    }

    // The load result is ignored; a missing file yields default Settings, so location.valid reads
    // false.
    Settings fileSettings() const
    {
        Settings settings;
        loadSettings (config.settingsFile, settings);
        return settings;
    }

    ScratchFolder scratch; // outlives the service, which may still write into it
    FakeHttpServer forecast;
    std::array<std::unique_ptr<FakeHttpServer>, 4> providers;
    ServiceConfig config;
    // Declared last, so it is destroyed before the fake servers and the scratch folder it uses.
    std::unique_ptr<WeatherService> service;
};
} // namespace

TEST_F (ServiceLoop, LocatesFetchesPublishesAndStores)
{
    firstProviderAnswers (ipAnswer (43.0621, 141.3544, "Sapporo"));
    forecastAnswers (forecastAnswer (-4.0, 95, 3.0));

    auto& s = start();
    const auto waitMs = s.runPass();

    // 900000 ms is the 15-minute wait after a successful pass.
    EXPECT_EQ (waitMs, 900000);
    ASSERT_EQ (forecast.requestsTo ("/v1/forecast").size(), 1u);
    const auto request = forecast.requestsTo ("/v1/forecast").front();
    // The coordinates are sent rounded to two decimals: 43.0621 becomes "43.06".
    EXPECT_EQ (request.param ("latitude"), "43.06");
    EXPECT_EQ (request.param ("longitude"), "141.35");

    ASSERT_TRUE (s.currentObservation.valid);
    const auto observation = s.currentObservation.load();
    EXPECT_FLOAT_EQ (observation.temperature, -4.0f);
    // The forecast weather code 95 is published as condition 2, and is_day 0 as isDay false.
    EXPECT_EQ (observation.condition, 2);
    EXPECT_FALSE (observation.isDay);

    const auto status = s.getStatus();
    EXPECT_EQ (status.code, ServiceState::Live);
    EXPECT_TRUE (status.hasWeather);
    EXPECT_EQ (status.observation, observation);
    EXPECT_EQ (status.placeKind, PlaceKind::Automatic);
    EXPECT_EQ (status.placeName, "Sapporo");
    EXPECT_DOUBLE_EQ (status.latitude, 43.06);
    EXPECT_TRUE (status.nameReady) << "ready after the naming step, confirmed or not";

    const auto file = fileSettings();
    ASSERT_TRUE (file.location.valid);
    EXPECT_EQ (file.location.source, "auto");
    EXPECT_EQ (file.location.name, "Sapporo");
    // The provider's name is stored without being confirmed, yet the status counts the name as
    // ready.
    EXPECT_FALSE (file.location.nameOk);
    ASSERT_TRUE (file.hasLastWeather);
    EXPECT_EQ (file.lastWeather, observation);
    EXPECT_DOUBLE_EQ (file.lastWeatherLat, 43.06);
    EXPECT_EQ (file.lastWeatherTime, status.observationTime);
}

TEST_F (ServiceLoop, AFreshAutomaticPlaceIsKeptAndAStaleOrFutureOneLocatedAgain)
{
    const auto now = juce::Time::currentTimeMillis();
    const struct
    {
        const char* label;
        const char* source;
        juce::int64 age;
        bool relocated;
    } cases[] = {
        { "5 h 59 min old", "auto", 6 * hourMs - minuteMs, false },
        { "6 h old", "auto", 6 * hourMs, true },
        { "in the future", "auto", -10 * minuteMs, true },
        { "a chosen city", "city", minuteMs, true },
        { "the fallback place", "default", minuteMs, true },
    };

    forecastAnswers (forecastAnswer (12.0, 3));
    firstProviderAnswers (ipAnswer (34.69, 135.5, "Osaka"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case starts from a fresh file and a fresh service, while the fake answers
        // registered above stay in place.
        config.settingsFile.deleteFile();
        Settings settings;
        settings.location = placeAt (35.68, 139.77, c.source, now - c.age);
        store (settings);

        const auto before = ipRequests();
        auto& s = start();
        s.runPass();

        EXPECT_EQ (ipRequests() > before, c.relocated);
        const auto status = s.getStatus();
        EXPECT_EQ (status.placeName, c.relocated ? "Osaka" : "Stored Name");
        // The last forecast request carries Osaka's latitude only when the place was located
        // again.
        EXPECT_DOUBLE_EQ (forecast.requests().back().param ("latitude") == "34.69" ? 1.0 : 0.0,
                          c.relocated ? 1.0 : 0.0);
    }
}

// A damaged or hand-edited file may date the place near the lowest 64-bit time; the reader saturates
// "-1e19" to it. Such a place is stale: it must be located again, not kept for ever.
TEST_F (ServiceLoop, AnAutomaticPlaceDatedAtTheLowestTimeIsStale)
{
    forecastAnswers (forecastAnswer (12.0, 3));
    firstProviderAnswers (ipAnswer (34.69, 135.5, "Osaka"));

    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    // Text below the int64 range saturates to its minimum, while -9e18 is within range and read
    // unchanged.
    const std::pair<const char*, juce::int64> times[] = { { "-1e19", lowest },
                                                          { "-9223372036854775808", lowest },
                                                          { "-9000000000000000000", -9000000000000000000 } };
    for (const auto& [time, read] : times)
    {
        SCOPED_TRACE (time);
        config.settingsFile.getParentDirectory().createDirectory();
        // The JSON is written by hand rather than through saveSettings, so the time field holds
        // exactly the given text.
        ASSERT_TRUE (config.settingsFile.replaceWithText (
            juce::String (R"({"autoLocation":true,"loc":{"lat":35.68,"lon":139.77,"name":"Stored Name",)") +
            R"("source":"auto","country":"JP","nameOk":true,"coordDigits":2,"nameRule":2,"time":)" + time +
            "}}"));
        ASSERT_EQ (fileSettings().location.time, read);

        const auto before = ipRequests();
        auto& s = start();
        s.runPass();

        EXPECT_GT (ipRequests(), before);
        EXPECT_EQ (s.getStatus().placeName, "Osaka");
        // Locating again replaces the saturated time with a current, positive one.
        EXPECT_GT (fileSettings().location.time, 0);
    }
}

TEST_F (ServiceLoop, APlaceThatHasNotMovedKeepsItsConfirmedName)
{
    // Seven hours old, past the 6-hour limit, so every case locates again.
    const auto stale = juce::Time::currentTimeMillis() - 7 * hourMs;
    forecastAnswers (forecastAnswer (12.0, 3));

    const struct
    {
        double newLat;
        bool keepsName;
    } cases[] = { { 35.69, true }, { 35.70, false } };

    for (const auto& c : cases)
    {
        config.settingsFile.deleteFile();
        Settings settings;
        settings.location = placeAt (35.68, 139.77, "auto", stale);
        // "XX" differs from the provider's "JP", so the country shows which place's details
        // survived.
        settings.location.country = "XX";
        store (settings);
        firstProviderAnswers (ipAnswer (c.newLat, 139.77, "Provider Name"));

        auto& s = start();
        s.runPass();

        const auto file = fileSettings();
        EXPECT_DOUBLE_EQ (file.location.lat, c.newLat);
        EXPECT_EQ (file.location.name, c.keepsName ? "Stored Name" : "Provider Name") << c.newLat;
        EXPECT_EQ (file.location.country, c.keepsName ? "XX" : "JP");
        EXPECT_EQ (file.location.nameOk, c.keepsName);
        EXPECT_GT (file.location.time, stale) << "the new place carries the new time";
    }
}

TEST_F (ServiceLoop, FailingLocationKeepsAStoredPlaceOrFallsBackToTokyoUnsaved)
{
    forecastAnswers (forecastAnswer (18.0, 0));
    // Every provider is without a route: 404.

    {
        Settings settings;
        settings.location = placeAt (51.5, -0.13, "city", 1000);
        store (settings);
        auto& s = start();
        EXPECT_EQ (s.runPass(), 900000);
        EXPECT_EQ (s.getStatus().placeName, "Stored Name");
        EXPECT_EQ (s.getStatus().placeKind, PlaceKind::Chosen);
        // The stored chosen place is used as is and formatted to two decimals, "51.50".
        EXPECT_EQ (forecast.requests().back().param ("latitude"), "51.50");
    }

    config.settingsFile.deleteFile();
    auto& s = start();
    // With no file and no provider answering, the fallback place is used and the next pass comes
    // after 300000 ms instead of 900000.
    EXPECT_EQ (s.runPass(), 300000) << "the fallback place is refreshed after 5 minutes";

    const auto status = s.getStatus();
    EXPECT_EQ (status.placeKind, PlaceKind::Fallback);
    EXPECT_EQ (status.placeName, juce::String::fromUTF8 ("\xe6\x9d\xb1\xe4\xba\xac"))
        << "named in its own language, without a request";
    EXPECT_EQ (status.code, ServiceState::Live);
    EXPECT_EQ (forecast.requests().back().param ("latitude"), "35.70");
    EXPECT_EQ (forecast.requests().back().param ("longitude"), "139.70");

    const auto file = fileSettings();
    // The location is not written, but the weather fetched for the fallback place is.
    EXPECT_FALSE (file.location.valid) << "the fallback place is never saved";
    ASSERT_TRUE (file.hasLastWeather);
    EXPECT_DOUBLE_EQ (file.lastWeatherLat, 35.7);
    EXPECT_DOUBLE_EQ (file.lastWeatherLon, 139.7);
}

TEST_F (ServiceLoop, WithAutomaticLocationOffNoProviderIsAsked)
{
    forecastAnswers (forecastAnswer (18.0, 0));
    firstProviderAnswers (ipAnswer (34.69, 135.5, "Osaka"));
    Settings settings;
    settings.autoLocation = false;
    store (settings);

    auto& s = start();
    // Automatic location off goes straight to the fallback with the 5-minute wait and no IP
    // request.
    EXPECT_EQ (s.runPass(), 300000);
    EXPECT_EQ (ipRequests(), 0);
    EXPECT_EQ (s.getStatus().placeKind, PlaceKind::Fallback);
}

TEST_F (ServiceLoop, FailedFetchesBackOffAndASuccessResetsIt)
{
    Settings settings;
    settings.location = placeAt (35.68, 139.77, "city", 1000);
    store (settings);
    forecastFails();

    auto& s = start();
    // The wait doubles from 30 s on each failure, 30, 60, 120, 240, 480, and the next 960 s is
    // capped at 600 s.
    for (const int expected : { 30000, 60000, 120000, 240000, 480000, 600000, 600000 })
        EXPECT_EQ (s.runPass(), expected);

    const auto status = s.getStatus();
    EXPECT_EQ (status.code, ServiceState::Offline);
    EXPECT_FALSE (status.hasWeather);
    EXPECT_FALSE (s.currentObservation.valid) << "the processors stay on the default observation";

    forecastAnswers (forecastAnswer (10.0, 0));
    EXPECT_EQ (s.runPass(), 900000);
    // After a success the back-off starts again at 30 s.
    forecastFails();
    EXPECT_EQ (s.runPass(), 30000);
}

TEST_F (ServiceLoop, AFailureAfterASuccessKeepsTheObservationAndTurnsOffline)
{
    Settings settings;
    settings.location = placeAt (35.68, 139.77, "city", 1000);
    store (settings);
    forecastAnswers (forecastAnswer (25.0, 45));

    auto& s = start();
    s.runPass();
    const auto live = s.currentObservation.load();
    const auto liveTime = s.getStatus().observationTime;

    forecastFails();
    s.runPass();

    const auto status = s.getStatus();
    EXPECT_EQ (status.code, ServiceState::Offline);
    EXPECT_TRUE (status.hasWeather);
    // A failed fetch turns the state Offline but keeps the last published observation and its
    // time.
    EXPECT_EQ (status.observation, live);
    EXPECT_EQ (status.observationTime, liveTime);
    EXPECT_TRUE (s.currentObservation.valid);
    EXPECT_EQ (s.currentObservation.load(), live);
}

TEST_F (ServiceLoop, AFirstFailureUsesAStoredObservationOfThePlaceYoungerThan48Hours)
{
    const auto now = juce::Time::currentTimeMillis();
    const struct
    {
        const char* label;
        juce::int64 age;
        double latOffset;
        bool used;
    } cases[] = {
        { "47 h old", 47 * hourMs, 0.0, true },
        { "48 h old", 48 * hourMs, 0.0, false },
        { "0.02 degrees away", hourMs * 7, 0.02, false },
        { "0.019 degrees away", hourMs * 7, 0.019, true },
    };

    forecastFails();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        config.settingsFile.deleteFile();
        Settings settings;
        settings.location = placeAt (35.68, 139.77, "city", 1000);
        settings.hasLastWeather = true;
        settings.lastWeatherLat = 35.68 + c.latOffset;
        settings.lastWeatherLon = 139.77;
        settings.lastWeather = storedObservation();
        settings.lastWeatherTime = now - c.age;
        store (settings);

        auto& s = start();
        ASSERT_FALSE (s.getStatus().hasWeather) << "too old to be reused at start-up";
        // The first failure waits 30 s whether or not stored weather was reused.
        EXPECT_EQ (s.runPass(), 30000);

        const auto status = s.getStatus();
        EXPECT_EQ (status.code, ServiceState::Offline);
        EXPECT_EQ (status.hasWeather, c.used);
        EXPECT_EQ (s.currentObservation.valid.load(), c.used);
        if (c.used)
        {
            EXPECT_EQ (status.observation, storedObservation());
            EXPECT_EQ (status.observationTime, now - c.age);
            EXPECT_EQ (s.currentObservation.load(), storedObservation());
        }
    }
}

TEST (ServiceLoopRules, StoredWeatherRule)
{
    const juce::int64 now = 1000 * hourMs;
    // Accepted only when the first flag is false, the next two are true and the time lies between
    // now - 48 h exclusive and now inclusive; a future time or a time of 0 is refused.
    EXPECT_TRUE (canUseStoredWeather (false, true, true, now, now - 47 * hourMs));
    EXPECT_TRUE (canUseStoredWeather (false, true, true, now, now));
    EXPECT_FALSE (canUseStoredWeather (false, true, true, now, now - 48 * hourMs));
    EXPECT_FALSE (canUseStoredWeather (true, true, true, now, now - hourMs));
    EXPECT_FALSE (canUseStoredWeather (false, false, true, now, now - hourMs));
    EXPECT_FALSE (canUseStoredWeather (false, true, false, now, now - hourMs));
    EXPECT_FALSE (canUseStoredWeather (false, true, true, now, now + 1));
    EXPECT_FALSE (canUseStoredWeather (false, true, true, now, 0));

    const auto tokyo = fallbackLocation();
    EXPECT_TRUE (tokyo.valid);
    EXPECT_DOUBLE_EQ (tokyo.lat, 35.7);
    EXPECT_DOUBLE_EQ (tokyo.lon, 139.7);
    EXPECT_EQ (tokyo.name, "Tokyo");
    EXPECT_EQ (tokyo.source, "default");
    EXPECT_EQ (tokyo.country, "JP");
    EXPECT_FALSE (tokyo.nameOk);
    // The fallback's time of 0 and unconfirmed name are fixed values, and its source "default" is
    // one that is always located again.
    EXPECT_EQ (tokyo.time, 0);
}

TEST_F (ServiceLoop, ANotifyDuringTheWaitStartsTheNextPassAndDestructionEndsIt)
{
    Settings settings;
    settings.location = placeAt (35.68, 139.77, "city", 1000);
    store (settings);
    forecastAnswers (forecastAnswer (10.0, 0));

    service = std::make_unique<WeatherService> (config);
    // Runs the real thread, so this test polls the fake server instead of calling runPass.
    service->ensureStarted();

    const auto waitForRequests = [this] (size_t count)
    {
        // Polls up to 200 times 25 ms, about 5 s, before giving up.
        for (int i = 0; i < 200 && forecast.requestsTo ("/v1/forecast").size() < count; ++i)
            juce::Thread::sleep (25);
        return forecast.requestsTo ("/v1/forecast").size();
    };

    ASSERT_EQ (waitForRequests (1), 1u) << "the first pass begins at once";
    juce::Thread::sleep (200);
    EXPECT_EQ (forecast.requestsTo ("/v1/forecast").size(), 1u) << "then it waits 15 minutes";

    service->notify();
    EXPECT_EQ (waitForRequests (2), 2u) << "a request wakes the thread at once";

    juce::Thread::sleep (200);
    const auto connections = forecast.connectionCount();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Destruction must return within 2 s even though the thread is in a 15-minute wait, and must
    // send no further request.
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    EXPECT_EQ (forecast.connectionCount(), connections) << "no request after the exit";
}

//==============================================================================
// The whole road: the first prepared processor starts the service, which locates, fetches and publishes;
// every instance's next blocks morph toward the new weather.
TEST_F (ServiceLoop, TwoProcessorsPlayTheLiveWeather)
{
    firstProviderAnswers (ipAnswer (26.21, 127.68, "Naha"));
    forecastAnswers (forecastAnswer (24.0, 95, 6.0));
    // Every processor built after this call shares one service with this fixture's servers.
    setSharedServiceConfig (config);

    {
        PluvikonAudioProcessor first, second;
        ASSERT_EQ (first.service, second.service);

        // 48000 / 480 gives 100 blocks per second, so 750 blocks are 7.5 s, half the 15-second
        // morph, and 1500 blocks are the whole of it.
        constexpr double rate = 48000.0;
        constexpr int blockSize = 480;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto play = [&] (PluvikonAudioProcessor& processor, int blocks)
        {
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }
        };

        // Both start from the default weather: the first blocks play before anything is published.
        first.prepareToPlay (rate, blockSize);
        second.prepareToPlay (rate, blockSize);
        play (first, 1);
        play (second, 1);

        // Polls up to 400 times 25 ms, about 10 s, for the thread to publish.
        for (int i = 0; i < 400 && !first.service->currentObservation.valid; ++i)
            juce::Thread::sleep (25);
        ASSERT_TRUE (first.service->currentObservation.valid) << "the service never published";

        for (auto* processor : { &first, &second })
        {
            const auto weather = processor->getCurrentWeather();
            EXPECT_EQ (weather.condition, 2);
            EXPECT_FLOAT_EQ (weather.temperature, 24.0f);
        }

        // Thunder is the one amount the default weather does not have: half-way through the 15-second
        // morph its meter stands at half.
        play (first, 750);
        EXPECT_NEAR (first.meterLevels.get (6), 0.5f, 0.01f);
        play (first, 750);
        EXPECT_NEAR (first.meterLevels.get (6), 1.0f, 1.0e-6f);

        play (second, 1500);
        EXPECT_NEAR (second.meterLevels.get (6), 1.0f, 1.0e-6f);
        EXPECT_NEAR (second.meterLevels.get (3), 0.75f, 1.0e-6f) << "rain 6 mm/h";

        const auto status = first.service->getStatus();
        EXPECT_EQ (status.code, ServiceState::Live);
        EXPECT_EQ (status.placeName, "Naha");
    }

    // Read after both processors have gone out of scope.
    const auto file = fileSettings();
    ASSERT_TRUE (file.location.valid);
    EXPECT_EQ (file.location.name, "Naha");
    EXPECT_DOUBLE_EQ (file.location.lat, 26.21);
    ASSERT_TRUE (file.hasLastWeather);
    EXPECT_EQ (file.lastWeather.condition, 2);

    // Puts the shared config back on a closed service, so later tests that build processors do not
    // reach this fixture's servers after they are destroyed.
    setSharedServiceConfig (closedServiceConfig());
}
