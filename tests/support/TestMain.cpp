#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Parts of JUCE (parameters, value trees, timers) expect a message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
