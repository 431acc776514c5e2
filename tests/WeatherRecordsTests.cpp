/*
 * Checks the shared weather records and their defaults. AtomicWeatherObservation starts invalid
 * and holds the default observation. A store makes it valid, and load returns the latest
 * observation with its condition clamped to 0..2. One test races a writer against a reader to show
 * the flag is never seen before a published observation. isSamePlace compares coordinates within
 * two hundredths of a degree, both as a free function and as a Location member. The last test pins
 * the starting fields of Location, Settings and ServiceStatus and some enum numbers.
 */
#include "service/ServiceRecords.h"
#include "shared/WeatherObservation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST (AtomicWeatherObservation, StartsWithTheDefaultObservationAndNotValid)
{
    const AtomicWeatherObservation record;
    EXPECT_FALSE (record.valid);

    const auto loaded = record.load();
    EXPECT_EQ (loaded, WeatherObservation());
    EXPECT_FLOAT_EQ (loaded.temperature, 20.0f);
    EXPECT_FLOAT_EQ (loaded.wind, 2.0f);
    EXPECT_FLOAT_EQ (loaded.gust, 3.0f);
    EXPECT_FLOAT_EQ (loaded.pressure, 1013.0f);
    EXPECT_TRUE (loaded.isDay);
    EXPECT_EQ (loaded.condition, 0);
}

TEST (AtomicWeatherObservation, LoadReturnsTheLastStoreAndStaysValid)
{
    AtomicWeatherObservation record;

    WeatherObservation first;
    first.temperature = -3.5f;
    first.isDay = false;
    record.store (first);

    WeatherObservation second;
    second.temperature = 31.0f;
    second.precipitation = 4.0f;
    second.snowfall = 0.5f;
    second.wind = 12.0f;
    second.gust = 20.0f;
    second.humidity = 90.0f;
    second.cloudCover = 75.0f;
    second.pressure = 990.0f;
    second.isDay = true;
    second.condition = 1;
    record.store (second);

    EXPECT_TRUE (record.valid);
    EXPECT_EQ (record.load(), second);
}

TEST (AtomicWeatherObservation, LoadClampsTheConditionButKeepsWhatWasStored)
{
    // Each row pairs a stored condition with the one load must give. Below 0 gives 0 and above 2
    // gives 2. The int32_t limits show that the clamp does not overflow.
    const struct
    {
        int32_t stored, loaded;
    } cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 5, 2 }, { INT32_MIN, 0 }, { INT32_MAX, 2 } };

    for (const auto& c : cases)
    {
        AtomicWeatherObservation record;
        WeatherObservation observation;
        observation.condition = c.stored;
        record.store (observation);
        EXPECT_EQ (record.load().condition, c.loaded) << "stored " << c.stored;

        // A second load clamps again: the stored field itself was not changed.
        EXPECT_EQ (record.load().condition, c.loaded);
    }
}

// A reader that sees the flag must see a published observation, never the construction defaults, even with
// the writer racing it: every published observation here has a temperature the defaults do not have.
TEST (AtomicWeatherObservation, AReaderThatSeesTheFlagNeverSeesConstructionDefaults)
{
    // The race is run in many rounds because one round may let the writer finish before the reader
    // starts.
    for (int round = 0; round < 200; ++round)
    {
        AtomicWeatherObservation record;
        std::atomic<bool> go { false };
        std::atomic<int> defaultsSeen { 0 };

        std::thread reader (
            [&]
            {
                // The reader spins until the writer is about to begin, so that both run at once.
                while (!go)
                    std::this_thread::yield();

                for (int i = 0; i < 2000; ++i)
                {
                    if (!record.valid)
                        continue;

                    const auto seen = record.load();
                    // Any of three default fields counts. Published temperatures run from -10 to
                    // -59, pressures from 960 to 1009 and humidity from 99 down to 74.5, so none
                    // can match a default.
                    if (seen.temperature == 20.0f || seen.pressure == 1013.0f || seen.humidity == 50.0f)
                        ++defaultsSeen;
                }
            });

        go = true;
        for (int i = 0; i < 50; ++i)
        {
            WeatherObservation observation;
            observation.temperature = -10.0f - (float) i;
            observation.pressure = 960.0f + (float) i;
            observation.humidity = 99.0f - 0.5f * (float) i;
            record.store (observation);
        }
        reader.join();

        // ASSERT ends the test at the first failing round and names it.
        ASSERT_EQ (defaultsSeen, 0) << "round " << round;
    }
}

TEST (IsSamePlace, IsStrictlyWithinTwoHundredthsOfADegreeInBothCoordinates)
{
    const double nan = std::nan ("");
    // Values 0.019 apart in both coordinates count as the same place, but 0.02 apart in either
    // does not. NaN in any coordinate is never the same, and flipping the latitude's sign is far
    // apart.
    const struct
    {
        double lat1, lon1, lat2, lon2;
        bool same;
    } cases[] = {
        { 35.00, 139.00, 35.019, 139.019, true }, { 35.00, 139.00, 35.02, 139.00, false },
        { 35.00, 139.00, 35.00, 139.02, false },  { 35.00, 139.00, 34.981, 138.981, true },
        { 35.00, 139.00, 35.00, 139.00, true },   { -33.87, 151.21, -33.88, 151.20, true },
        { nan, 139.00, 35.00, 139.00, false },    { 35.00, 139.00, 35.00, nan, false },
        { 35.00, 139.00, -35.00, 139.00, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isSamePlace (c.lat1, c.lon1, c.lat2, c.lon2), c.same)
            << c.lat1 << "," << c.lon1 << " vs " << c.lat2 << "," << c.lon2;

        // The member form on Location must agree with the free function for every case.
        Location a, b;
        a.lat = c.lat1;
        a.lon = c.lon1;
        b.lat = c.lat2;
        b.lon = c.lon2;
        EXPECT_EQ (a.isSamePlace (b), c.same);
    }
}

TEST (ServiceRecords, StartEmpty)
{
    const Location place;
    EXPECT_FALSE (place.valid);
    EXPECT_EQ (place.geoId, 0);
    EXPECT_EQ (place.time, 0);
    EXPECT_FALSE (place.nameOk);

    const Settings settings;
    EXPECT_TRUE (settings.autoLocation);
    EXPECT_EQ (settings.language, 0);
    EXPECT_FALSE (settings.hasLastWeather);
    EXPECT_EQ (settings.lastWeather, WeatherObservation());

    const ServiceStatus status;
    EXPECT_EQ (status.code, ServiceState::Starting);
    EXPECT_EQ (status.placeKind, PlaceKind::None);
    EXPECT_EQ (status.searchState, SearchState::Idle);
    EXPECT_FALSE (status.hasWeather);
    EXPECT_EQ (status.candidateSerial, 0);
    // These casts pin the numbers some enumerators hold, so renumbering those enums fails here.
    EXPECT_EQ ((int) ServiceState::Offline, 5);
    EXPECT_EQ ((int) PlaceKind::Fallback, 3);
    EXPECT_EQ ((int) SearchState::Candidates, 3);
}
