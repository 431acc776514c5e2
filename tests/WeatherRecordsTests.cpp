#include "shared/WeatherObservation.h"

#include <gtest/gtest.h>

TEST (AtomicWeatherObservation, StartsWithDefaultsAndNotValid)
{
    AtomicWeatherObservation record;
    EXPECT_FALSE (record.valid);
    EXPECT_EQ (record.load(), WeatherObservation());
}
