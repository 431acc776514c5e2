#pragma once

#include "service/Http.h"

#include <JuceHeader.h>

#include <atomic>

// One httpGet on a juce::Thread of its own, as the service runs its requests, so that a test can ask that
// thread to exit while the request is under way. The destructor waits for the request however long it
// takes: a thread is never killed.
class RequestThread : private juce::Thread
{
public:
    explicit RequestThread (juce::String address)
        : juce::Thread ("Request under test")
        , url (std::move (address))
    {
        startThread();
    }

    ~RequestThread() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    void askToExit() { signalThreadShouldExit(); }

    // False when the request is still under way after the time.
    bool waitForEnd (int timeoutMs) { return ended.wait (timeoutMs); }

    bool succeeded() const { return answered.load(); }

private:
    void run() override
    {
        juce::String body;
        answered = httpGet (url, body);
        ended.signal();
    }

    const juce::String url;
    std::atomic<bool> answered { false };
    juce::WaitableEvent ended { true };
};
