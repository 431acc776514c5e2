#include <JuceHeader.h>
#include <gtest/gtest.h>

TEST (Host, Placeholder)
{
    EXPECT_TRUE (juce::File (PLUVIKON_VST3_PATH).exists());
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
