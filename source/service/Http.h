#pragma once

#include <JuceHeader.h>

// Limits of one request attempt.
namespace HttpLimits
{
// curl's connection time-out. JUCE also derives a low-speed limit from it: an answer that stays below
// 100 bytes/s for this long is abandoned.
inline constexpr int connectionTimeoutMs = 5000;

inline constexpr int maxRedirects = 3;

// Whole attempt, connection, redirects and body included. A server that keeps sending a little faster than
// the low-speed limit would otherwise hold the service thread without end. The service checks its exit flag
// only between attempts, and its destructor waits 8000 ms for the thread: one attempt under way when the
// exit is signalled must end with room to spare, including the up to one second that a cancelled transfer
// takes to notice. It stays above the connection time-out so that a slow connection still fails by that
// time-out first.
inline constexpr int attemptDeadlineMs = 6000;

// No answer of the services we ask comes near this; a larger body is a failed request and is read no
// further.
inline constexpr int maxBodyBytes = 1024 * 1024;
} // namespace HttpLimits

// One blocking GET of the full address (scheme included). True when the answer had an accepted status code
// (200 to 299, or none reported) and a non-empty body, which is then in body. An empty body with an accepted
// status code is stored too, but gives false. On any other failure body is left as it was.
bool httpGet (const juce::String& url, juce::String& body);
