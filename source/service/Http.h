#pragma once

#include <JuceHeader.h>

// Limits of one request attempt.
namespace HttpLimits
{
// curl's connection time-out. An answer that stays below 100 bytes/s for this long is abandoned too.
inline constexpr int connectionTimeoutMs = 5000;

inline constexpr int maxRedirects = 3;

// Whole attempt: name lookups, connection, redirects and body. A resolver that never answers or a server
// that keeps sending a little faster than the low-speed limit would otherwise hold the service thread
// without end, and its destructor waits 8000 ms for it. It stays above the connection time-out so that a
// slow connection still fails by that time-out first.
inline constexpr int attemptDeadlineMs = 6000;

// No answer of the services we ask comes near this; a larger body is a failed request and is read no
// further. A redirect's own body is no part of the answer and does not count.
inline constexpr int maxBodyBytes = 1024 * 1024;
} // namespace HttpLimits

// One blocking GET of the full address (scheme included). True when the answer had an accepted status code
// (200 to 299, or none reported) and a non-empty body, which is then in body. An empty body with an accepted
// status code is stored too, but gives false. On any other failure body is left as it was.
// Called on a juce::Thread, the attempt also ends, as a failure, within a second of that thread being asked
// to exit.
bool httpGet (const juce::String& url, juce::String& body);
