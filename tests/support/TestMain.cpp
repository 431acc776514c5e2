#include "service/WeatherService.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Parts of JUCE (parameters, value trees, timers) expect a message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juce;

    // Every processor made by a test shares a service that reads no settings file and whose requests go
    // nowhere but a closed port on loopback; tests that need more give their own configuration.
    ServiceConfig hermetic;
    hermetic.settingsFile = juce::File();
    hermetic.endpoints.forecastHost = "127.0.0.1:1";
    hermetic.endpoints.geocoderHost = "127.0.0.1:1";
    for (auto& host : hermetic.endpoints.ipProviderHosts)
        host = "127.0.0.1:1";
    setSharedServiceConfig (hermetic);

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
