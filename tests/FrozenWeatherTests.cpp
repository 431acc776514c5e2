#include "EngineTestSupport.h"
#include "StateTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using namespace EngineTesting;
using namespace StateTesting;

namespace
{
// Each test drives its own service, never started, whose status it sets by hand.
class FrozenWeatherTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor.service = std::make_shared<WeatherService> (closedServiceConfig());
    }

    WeatherService& service() { return *processor.service; }

    void publishNamedPlace (const juce::String& name, bool nameReady = true)
    {
        Location place;
        place.valid = true;
        place.lat = 59.91;
        place.lon = 10.75;
        place.name = name;
        place.source = "auto";
        service().publishPlace (place, false, true, nameReady);
    }

    void publishLive (const WeatherObservation& weather)
    {
        service().currentObservation.store (weather);
        service().publishLiveWeather (weather, 1765700000000);
    }

    PluvikonAudioProcessor processor;
};

WeatherObservation someWeather (float temperature)
{
    auto weather = worstCaseWeather();
    weather.temperature = temperature;
    return weather;
}

TEST_F (FrozenWeatherTest, DoesNothingWhileTheServiceHasNoWeatherYet)
{
    for (const auto state : { ServiceState::Starting, ServiceState::Locating, ServiceState::Fetching })
    {
        service().setStatus (state);
        publishNamedPlace ("Oslo");
        processor.setFreezeWeather (true);

        EXPECT_FALSE (processor.freezeActive.load()) << (int) state;
        EXPECT_TRUE (sameRecord (frozenRecordOf (processor), FrozenWeather()));
    }
}

TEST_F (FrozenWeatherTest, FreezesTheLiveWeatherWithItsPlaceNameAndTheMomentOfFreezing)
{
    publishNamedPlace ("Oslo");
    publishLive (someWeather (-7.0f));

    const auto before = juce::Time::currentTimeMillis();
    processor.setFreezeWeather (true);
    const auto after = juce::Time::currentTimeMillis();

    const auto record = frozenRecordOf (processor);
    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_TRUE (record.valid);
    EXPECT_EQ (record.observation, someWeather (-7.0f));
    EXPECT_EQ (processor.frozenObservation.load(), someWeather (-7.0f));
    EXPECT_EQ (processor.getFrozenPlaceName(), "Oslo");
    EXPECT_GE (record.time, before) << "the moment of freezing, not of the observation";
    EXPECT_LE (record.time, after);
}

TEST_F (FrozenWeatherTest, OfflineWithoutObservationFreezesTheDefaultWeather)
{
    const struct
    {
        bool placeKnown, nameReady;
        const char* expectedName;
    } cases[] = {
        { false, false, "" },
        { true, false, "" },
        { true, true, "Kyoto" },
    };

    for (const auto& c : cases)
    {
        processor.service = std::make_shared<WeatherService> (closedServiceConfig());
        processor.setFreezeWeather (false);
        if (c.placeKnown)
            publishNamedPlace ("Kyoto", c.nameReady);
        service().publishOffline();

        processor.setFreezeWeather (true);

        EXPECT_TRUE (processor.freezeActive.load());
        EXPECT_EQ (frozenRecordOf (processor).observation, WeatherObservation());
        EXPECT_EQ (processor.getFrozenPlaceName(), c.expectedName);
    }
}

TEST_F (FrozenWeatherTest, FreezesAnEmptyNameBeforeThePlaceIsNamed)
{
    publishNamedPlace ("Unnamed yet", false);
    publishLive (someWeather (3.0f));

    processor.setFreezeWeather (true);

    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_EQ (processor.getFrozenPlaceName(), "");
    EXPECT_EQ (frozenRecordOf (processor).placeName, "");
}

TEST_F (FrozenWeatherTest, SwitchingOnTwiceKeepsTheFirstFreeze)
{
    publishNamedPlace ("Oslo");
    publishLive (someWeather (1.0f));
    processor.setFreezeWeather (true);
    const auto first = frozenRecordOf (processor);

    publishNamedPlace ("Bergen");
    publishLive (someWeather (25.0f));
    juce::Thread::sleep (2); // a second freeze would carry a later time
    processor.setFreezeWeather (true);

    EXPECT_TRUE (sameRecord (frozenRecordOf (processor), first));
    EXPECT_EQ (processor.frozenObservation.load(), someWeather (1.0f));
}

TEST_F (FrozenWeatherTest, SwitchingOffStoresTheEmptyRecordAndTheLiveWeatherPlaysAgain)
{
    publishNamedPlace ("Oslo");
    publishLive (someWeather (1.0f));
    processor.setFreezeWeather (true);

    // The live weather moves on; the frozen one keeps playing.
    service().currentObservation.store (someWeather (30.0f));
    EXPECT_EQ (processor.getCurrentWeather(), someWeather (1.0f));

    processor.setFreezeWeather (false);
    EXPECT_FALSE (processor.freezeActive.load());
    EXPECT_TRUE (sameRecord (frozenRecordOf (processor), FrozenWeather()));
    EXPECT_EQ (processor.getFrozenPlaceName(), "");
    EXPECT_EQ (frozenRecordOf (processor).time, 0);
    EXPECT_EQ (processor.getCurrentWeather(), someWeather (30.0f));
    EXPECT_EQ (processor.frozenObservation.load(), someWeather (1.0f)) << "kept until the next freeze";

    // Off again while off changes nothing visible.
    processor.setFreezeWeather (false);
    EXPECT_FALSE (processor.freezeActive.load());
    EXPECT_TRUE (sameRecord (frozenRecordOf (processor), FrozenWeather()));
}

// The audio thread sees the frozen weather through the morph: after switching off, the fade runs to the
// live weather.
TEST_F (FrozenWeatherTest, TheMorphFadesFromTheFrozenToTheLiveWeather)
{
    publishNamedPlace ("Oslo");
    publishLive (WeatherObservation());
    processor.setFreezeWeather (true);
    service().currentObservation.store (worstCaseWeather());

    processor.computeEffectParams (480, 1.0f);
    EXPECT_EQ (processor.weatherMorph.target, WeatherObservation());

    processor.setFreezeWeather (false);
    processor.computeEffectParams (480, 1.0f);
    EXPECT_EQ (processor.weatherMorph.target, worstCaseWeather());
    EXPECT_LT (processor.weatherMorph.progress, 1.0f) << "fading, not jumping";
}

// However a name reaches the record, it is held as a text from outside is: no control characters, no
// malformed bytes, cut after 256 characters, so that a saved block holds what its reader takes back.
TEST_F (FrozenWeatherTest, HoldsThePlaceNameCleanedAndCut)
{
    const std::string longName = "Paris\nsecond\x01 line\xe2\x80\xa8" + std::string (1000, 'A');
    const std::string cleaned = "Parissecond line" + std::string (256 - 16, 'A');

    publishNamedPlace (juce::String::fromUTF8 (longName.data(), (int) longName.size()));
    publishLive (someWeather (3.0f));
    processor.setFreezeWeather (true);
    EXPECT_EQ (frozenRecordOf (processor).placeName, cleaned) << "through the freeze switch";

    auto record = sampleRecord();
    record.placeName = longName + "\xff";
    processor.storeFrozenWeather (record);
    EXPECT_EQ (frozenRecordOf (processor).placeName, cleaned) << "stored as a restore stores it";
    EXPECT_EQ (processor.getFrozenPlaceName().toStdString(), cleaned);
}

TEST_F (FrozenWeatherTest, StoringARecordKeepsFlagRecordAndCopyTogether)
{
    auto record = sampleRecord();
    processor.storeFrozenWeather (record);
    EXPECT_TRUE (processor.freezeActive.load());
    EXPECT_EQ (processor.frozenObservation.load(), record.observation);

    // Storing the processor's own record again changes nothing.
    processor.storeFrozenWeather (processor.frozenWeather);
    EXPECT_TRUE (sameRecord (frozenRecordOf (processor), record));

    record.valid = false;
    processor.storeFrozenWeather (record);
    EXPECT_FALSE (processor.freezeActive.load());
}
} // namespace

namespace
{
// A service started from a settings file of its own, its forecast asked of a fake server; nothing else is
// reachable.
class FreezeFromLiveWeather : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        config = closedServiceConfig (scratch.settingsFile());
        config.endpoints.forecastHost = forecast.hostAndPort();
    }

    void writeSettings (const std::string& json)
    {
        const auto file = scratch.settingsFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (json));
    }

    ScratchFolder scratch; // outlives the service, which may write into it
    FakeHttpServer forecast;
    ServiceConfig config;
};

// Oslo, chosen by a search and named; "lastWeather" follows when given.
std::string settingsFileFor (const std::string& lastWeather)
{
    std::string json = R"({"autoLocation": false, "language": "auto",
 "loc": {"lat": 59.91, "lon": 10.75, "name": "Oslo", "source": "search", "country": "", "geoId": 0,
         "detail": "", "detailOsm": "", "nameOk": true, "time": 0, "coordDigits": 2, "nameRule": 2})";
    if (!lastWeather.empty())
        json += ",\n \"lastWeather\": " + lastWeather;
    return json + "}";
}

std::string recentLastWeather (const std::string& values)
{
    return R"({"lat": 59.91, "lon": 10.75, )" + values + R"(, "time": )" +
           std::to_string (juce::Time::currentTimeMillis()) + "}";
}

// The XML text of a state block, so that a failure shows where two blocks differ.
std::string textOf (const juce::MemoryBlock& block)
{
    return block.getSize() < 9
               ? std::string()
               : std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}
} // namespace

// Live weather beyond what a saved state holds, from a recent observation in the settings file (whose values
// are taken as they stand) or from a forecast answer: the freeze switch keeps it as a restore of the saved
// block gives it back, so that saving, restoring on a fresh instance and saving again gives the same bytes.
TEST_F (FreezeFromLiveWeather, WhatAFreezeKeepsIsWhatItsSavedBlockRestores)
{
    const struct
    {
        const char* what;
        std::string settingsFile;
        std::string forecastAnswer; // when not empty, one pass of the loop fetches it
        WeatherObservation frozen;
    } cases[] = {
        { "hot, gust under the wind, humidity over 100, low pressure",
          settingsFileFor (recentLastWeather (
              R"("t": 100.0, "r": 12.0, "s": 0.0, "w": 20.0, "g": 5.0, "h": 150.0, "c": 20.0, "p": 500.0, )"
              R"("d": 1, "k": 0)")),
          "", weather (60, 12, 0, 20, 20, 100, 20, 800, true, 0) },
        { "beyond every bound, with a negative zero and a subnormal cloud cover",
          settingsFileFor (recentLastWeather (
              R"("t": -1e30, "r": -5, "s": 3.4e38, "w": 500, "g": 1e-40, "h": -0.0, "c": 1e-40, )"
              R"("p": 2000.1, "d": 0.7, "k": 7)")),
          "", weather (-90, 0, 100, 120, 120, -0.0f, 1e-40f, 1100, true, 2) },
        { "every value in range, none exact in a float",
          settingsFileFor (recentLastWeather (
              R"("t": -0.1, "r": 0.3, "s": 99.99, "w": 0.7, "g": 149.99, "h": 33.3, "c": 66.6, )"
              R"("p": 1013.3, "d": 0, "k": 1)")),
          "", weather (-0.1f, 0.3f, 99.99f, 0.7f, 149.99f, 33.3f, 66.6f, 1013.3f, false, 1) },
        { "a forecast answer beyond every bound", settingsFileFor (""),
          R"({"current":{"temperature_2m":100,"relative_humidity_2m":150,"rain":40,"showers":5,)"
          R"("snowfall":9,"weather_code":95,"cloud_cover":-3,"pressure_msl":500,"wind_speed_10m":50,)"
          R"("wind_gusts_10m":5,"is_day":1}})",
          weather (45, 30, 5, 30, 30, 100, 0, 950, true, 2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSettings (c.settingsFile);
        forecast.answer ("/v1/forecast", FakeAnswer::json (c.forecastAnswer.empty() ? "{}" : c.forecastAnswer,
                                                           c.forecastAnswer.empty() ? 503 : 200));

        PluvikonAudioProcessor processor;
        processor.service = std::make_shared<WeatherService> (config);
        processor.service->startWithoutThread();
        if (!c.forecastAnswer.empty())
            processor.service->runPass();
        ASSERT_TRUE (processor.service->getStatus().hasWeather);

        processor.setFreezeWeather (true);
        ASSERT_TRUE (processor.freezeActive.load());
        const auto frozen = frozenRecordOf (processor);
        EXPECT_EQ (frozen.observation, c.frozen);
        EXPECT_EQ (processor.frozenObservation.load(), c.frozen) << "what plays while frozen";
        EXPECT_EQ (frozen.placeName, "Oslo");

        const auto first = save (processor);
        PluvikonAudioProcessor fresh;
        restore (fresh, first);
        EXPECT_TRUE (sameRecord (frozenRecordOf (fresh), frozen));
        EXPECT_EQ (textOf (save (fresh)), textOf (first));
        EXPECT_EQ (save (fresh), first);
    }
}
