#include "platform/NameLookup.h"

#include <JuceHeader.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform
{
namespace
{
// No host name is longer (RFC 1035, with a trailing dot); a longer one comes from a damaged address.
constexpr size_t maxHostNameBytes = 254;

// More addresses than curl would ever get through within one attempt.
constexpr size_t maxAddresses = 16;

// How often the wait looks at giveUp.
constexpr auto checkInterval = std::chrono::milliseconds (100);

// One request handed to glibc, with everything it points to: glibc reads the name and the hints, and
// writes the result and the status, from a thread of its own until the request has finished.
struct PendingLookup
{
    explicit PendingLookup (const std::string& hostName)
        : name (hostName)
    {
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        request.ar_name = name.c_str();
        request.ar_request = &hints;
    }

    // Only once glibc has finished with the request.
    ~PendingLookup()
    {
        if (request.ar_result != nullptr)
            freeaddrinfo (request.ar_result);
    }

    bool hasFinished() { return gai_error (&request) != EAI_INPROGRESS; }

    const std::string name;
    addrinfo hints {};
    gaicb request {};

    PendingLookup (const PendingLookup&) = delete;
    PendingLookup& operator= (const PendingLookup&) = delete;
};

// Requests that glibc was still working on when their caller gave up. Each stays until glibc has finished
// with it, whatever is unloaded or exits meanwhile: the list is made once and never destroyed, so that no
// static destructor frees a request under glibc's thread, and a leak checker still finds every kept
// request reachable. Finished ones are let go by later lookups.
class AbandonedLookups
{
public:
    static AbandonedLookups& instance()
    {
        static auto* const list = new AbandonedLookups();
        return *list;
    }

    void keep (std::unique_ptr<PendingLookup> lookup)
    {
        const juce::ScopedLock guard (lock);
        kept.push_back (std::move (lookup));
    }

    void releaseFinished()
    {
        const juce::ScopedLock guard (lock);
        kept.erase (
            std::remove_if (kept.begin(), kept.end(), [] (auto& lookup) { return lookup->hasFinished(); }),
            kept.end());
    }

private:
    AbandonedLookups() = default;

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<PendingLookup>> kept;
};

// True once the lookup has finished; false when the deadline passed or giveUp said so first.
bool waitForLookup (PendingLookup& lookup, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& giveUp)
{
    const gaicb* const list[] = { &lookup.request };
    for (;;)
    {
        if (lookup.hasFinished())
            return true;

        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || giveUp())
            return false;

        const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds> (
            std::min<std::chrono::steady_clock::duration> (deadline - now, checkInterval));
        const timespec timeout { (time_t) (slice.count() / 1000000000), (long) (slice.count() % 1000000000) };
        // Whatever ended the wait (the lookup, the time-out, a signal), the loop asks the request itself.
        gai_suspend (list, 1, &timeout);
    }
}

std::vector<std::string> addressesOf (const addrinfo* found)
{
    std::vector<std::string> addresses;
    for (auto* entry = found; entry != nullptr && addresses.size() < maxAddresses; entry = entry->ai_next)
    {
        const void* raw = nullptr;
        if (entry->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*> (entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*> (entry->ai_addr)->sin6_addr;
        else
            continue;

        char text[INET6_ADDRSTRLEN] {};
        if (inet_ntop (entry->ai_family, raw, text, sizeof (text)) == nullptr)
            continue;

        if (std::find (addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back (text);
    }
    return addresses;
}
} // namespace

std::vector<std::string> lookUpHostAddresses (const std::string& hostName,
                                              std::chrono::steady_clock::time_point deadline,
                                              const std::function<bool()>& giveUp)
{
    AbandonedLookups::instance().releaseFinished();

    if (hostName.empty() || hostName.size() > maxHostNameBytes)
        return {};

    auto lookup = std::make_unique<PendingLookup> (hostName);
    gaicb* list[] = { &lookup->request };
    // No notification: glibc's threads must never run code of ours, which the host may unload.
    if (getaddrinfo_a (GAI_NOWAIT, list, 1, nullptr) != 0)
        return {};

    if (!waitForLookup (*lookup, deadline, giveUp))
    {
        if (gai_cancel (&lookup->request) == EAI_NOTCANCELED)
            AbandonedLookups::instance().keep (std::move (lookup));
        return {};
    }

    if (gai_error (&lookup->request) != 0)
        return {};

    return addressesOf (lookup->request.ar_result);
}
} // namespace platform
