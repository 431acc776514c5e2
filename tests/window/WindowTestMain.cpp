#include <JuceHeader.h>
#include <gtest/gtest.h>

void internWindowManagerAtoms();

int main (int argc, char** argv)
{
    internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
