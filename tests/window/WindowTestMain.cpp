/*
 * Runs every window test with the X atoms interned before JUCE's GUI starts.
 */
#include "window/XServer.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    XServer::internWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
