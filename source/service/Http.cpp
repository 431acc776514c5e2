#include "service/Http.h"

#include "service/ServiceEndpoints.h"
#include "service/WeatherService.h"

namespace
{
juce::String requestHeaders()
{
    return juce::String ("User-Agent: Pluvikon/0.1 (+") + makerWebAddress + ")\r\n" +
           "Accept: application/json\r\n";
}

bool isAcceptedStatus (int statusCode) noexcept
{
    return statusCode == 0 || (statusCode >= 200 && statusCode <= 299);
}

// Cancels the stream from a thread of its own when the attempt outlives its deadline. A read blocked inside
// curl waits for as many bytes as it asked for, so only another thread can end it; JUCE's cancel is made
// for that. The cancel happens under the lock, so once hasPassed() says true the stream is already dead.
class AttemptDeadline : private juce::Thread
{
public:
    AttemptDeadline (juce::WebInputStream& streamToWatch, int timeoutMsToUse)
        : juce::Thread ("Pluvikon request deadline")
        , stream (streamToWatch)
        , timeoutMs (timeoutMsToUse)
    {
    }

    ~AttemptDeadline() override
    {
        notify();
        stopThread (-1);
    }

    bool start() { return startThread(); }

    bool hasPassed() const
    {
        const juce::ScopedLock guard (lock);
        return passed;
    }

private:
    void run() override
    {
        if (wait (timeoutMs))
            return;

        const juce::ScopedLock guard (lock);
        passed = true;
        stream.cancel();
    }

    juce::WebInputStream& stream;
    const int timeoutMs;
    juce::CriticalSection lock;
    bool passed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttemptDeadline)
};

// The body in full, or false when it grows past the cap.
bool readBody (juce::WebInputStream& stream, juce::MemoryOutputStream& text)
{
    if (stream.getTotalLength() > HttpLimits::maxBodyBytes)
        return false;

    constexpr int chunkBytes = 16384;
    juce::HeapBlock<char> buffer (chunkBytes);
    for (;;)
    {
        const auto bytesRead = stream.read (buffer.get(), chunkBytes);
        if (bytesRead <= 0)
            return true;

        if (text.getDataSize() + (size_t) bytesRead > (size_t) HttpLimits::maxBodyBytes)
            return false;

        text.write (buffer.get(), (size_t) bytesRead);
    }
}
} // namespace

bool httpGet (const juce::String& url, juce::String& body)
{
    // The stream is made here rather than by juce::URL::createInputStream, which hands it over only once
    // the first body bytes are in: the deadline must also be able to cancel a server that never gets that
    // far, such as one sending the body of a redirect without end.
    // The second argument false keeps the query in the address, so the request is a GET.
    juce::WebInputStream stream (juce::URL (url), false);
    stream.withExtraHeaders (requestHeaders())
        .withConnectionTimeout (HttpLimits::connectionTimeoutMs)
        .withNumRedirectsToFollow (HttpLimits::maxRedirects);

    AttemptDeadline deadline (stream, HttpLimits::attemptDeadlineMs);
    if (!deadline.start())
        return false;

    if (!stream.connect (nullptr) || stream.isError())
        return false;

    if (!isAcceptedStatus (stream.getStatusCode()))
        return false;

    juce::MemoryOutputStream text;
    if (!readBody (stream, text))
        return false;

    // A transfer cut short (the deadline, a reset, curl's low-speed limit) leaves a partial body that must
    // not pass for an answer.
    if (deadline.hasPassed() || stream.isError())
        return false;

    body = text.toString();
    return body.isNotEmpty();
}

bool WeatherService::httpGetWithFallback (const juce::String& hostPath, juce::String& body)
{
    if (threadShouldExit())
        return false;

    if (httpGet ("https://" + hostPath, body))
        return true;

    if (threadShouldExit())
        return false;

    return httpGet ("http://" + hostPath, body);
}
