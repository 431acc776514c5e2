#include "support/ClosedService.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Parts of JUCE (parameters, value trees, timers) expect a message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juce;

    // Every processor made by a test shares a service that reads no settings file and whose requests go
    // nowhere but a closed port on loopback; tests that need more give their own configuration.
    setSharedServiceConfig (closedServiceConfig());

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
