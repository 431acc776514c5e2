#pragma once

#include <JuceHeader.h>

namespace juce
{
// JUCE's own step of its message loop (juce_events). Modal loops are off in this build, so
// juce::MessageManager::runDispatchLoopUntil does not exist.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Delivers the messages already posted to the message thread (asynchronous clicks, async updates), then
// returns. The test's own thread is the message thread.
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
