#include "EngineTestSupport.h"
#include "StateTestSupport.h"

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
