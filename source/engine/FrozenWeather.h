#pragma once

#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <string>

// The weather the user froze, with the place name to show and the moment of freezing. It travels with the
// host's project in the plug-in state. The empty record (not valid, default observation, no name, time 0)
// means freezing is off.
struct FrozenWeather
{
    bool valid = false;
    WeatherObservation observation;
    std::string placeName; // UTF-8, may be empty
    juce::int64 time = 0;  // ms since 1970 (UTC)
};
