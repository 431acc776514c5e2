#include "service/Http.h"

#include "platform/NameLookup.h"
#include "service/HttpRoute.h"
#include "service/ServiceEndpoints.h"
#include "service/WeatherService.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Requests go to libcurl directly rather than through juce::URL: curl's own name lookup cannot be bounded
// (a cancelled transfer still waits for its resolver thread, as long as glibc takes: 10 s against a silent
// name server), so every host name is looked up here within the attempt's deadline and curl is handed the
// addresses. Redirects are followed here too, because each new host needs the same lookup; a host already
// looked up in the attempt keeps its addresses, as curl's own following kept them.
namespace
{
using Clock = std::chrono::steady_clock;

// Below this many bytes per second for the connection time-out, an answer counts as stalled.
constexpr long lowSpeedBytesPerSecond = 100;

// The first address is ours and may name a local file; a redirect may lead only to the web.
constexpr const char* firstAddressProtocols = "http,https,file";
constexpr const char* redirectProtocols = "http,https";

// What is left of one attempt, and whether it must end now: its deadline has passed, or the juce::Thread
// that runs it has been asked to exit (the service's destructor waits for that thread).
class AttemptBudget
{
public:
    AttemptBudget()
        : deadline (Clock::now() + std::chrono::milliseconds (HttpLimits::attemptDeadlineMs))
    {
    }

    Clock::time_point getDeadline() const noexcept { return deadline; }

    long msLeft() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
        return (long) std::max<std::chrono::milliseconds::rep> (0, left.count());
    }

    bool isSpent() const { return Clock::now() >= deadline || juce::Thread::currentThreadShouldExit(); }

private:
    const Clock::time_point deadline;
};

// Set up once per process and never cleaned up: another user of the same library in the host may still
// need it when we are unloaded. Debian 12's libcurl (7.88) sets itself up thread-safely, so a host's other
// plug-ins doing the same at the same time is no danger.
bool curlIsReady()
{
    static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyCleanup
{
    void operator() (CURL* curl) const { curl_easy_cleanup (curl); }
};

struct ListCleanup
{
    void operator() (curl_slist* list) const { curl_slist_free_all (list); }
};

using TextList = std::unique_ptr<curl_slist, ListCleanup>;

bool append (TextList& list, const std::string& line)
{
    auto* const grown = curl_slist_append (list.get(), line.c_str());
    if (grown == nullptr)
        return false;

    list.release();
    list.reset (grown);
    return true;
}

bool addRequestHeaders (TextList& headers)
{
    return append (headers, std::string ("User-Agent: Pluvikon/0.1 (+") + makerWebAddress + ")") &&
           append (headers, "Accept: application/json");
}

bool isRedirect (long statusCode) noexcept
{
    return statusCode >= 300 && statusCode <= 399;
}

// The answer's body as it arrives, up to the cap; a body that would grow past it ends the transfer.
struct Transfer
{
    CURL* const curl;
    const AttemptBudget& budget;
    std::string body;
};

long statusCodeOf (const Transfer& transfer)
{
    long statusCode = 0;
    return curl_easy_getinfo (transfer.curl, CURLINFO_RESPONSE_CODE, &statusCode) == CURLE_OK ? statusCode
                                                                                              : 0;
}

// True when the length the answer announces is beyond the cap: it is refused before a byte is kept.
bool announcesTooMuch (const Transfer& transfer)
{
    curl_off_t length = -1;
    return curl_easy_getinfo (transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
           length > (curl_off_t) HttpLimits::maxBodyBytes;
}

size_t keepBody (char* data, size_t size, size_t count, void* transferPointer)
{
    auto& transfer = *static_cast<Transfer*> (transferPointer);
    const auto bytes = size * count;
    // A redirect's own body is no part of the answer and is dropped, whatever its size: curl's following
    // never kept it. It is still read, so that the connection can carry the next request.
    if (isRedirect (statusCodeOf (transfer)))
        return bytes;

    if (announcesTooMuch (transfer) || transfer.body.size() + bytes > (size_t) HttpLimits::maxBodyBytes)
        return 0;

    transfer.body.append (data, bytes);
    return bytes;
}

// curl asks at least once a second, also while it waits for a connection or for bytes.
int keepGoing (void* transferPointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const Transfer*> (transferPointer)->budget.isSpent() ? 1 : 0;
}

bool setFixedOptions (CURL* curl, Transfer& transfer, curl_slist* headers)
{
    const auto timeoutSeconds = (long) (HttpLimits::connectionTimeoutMs + 999) / 1000;
    return curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &keepBody) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, &keepGoing) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) HttpLimits::connectionTimeoutMs) ==
               CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, timeoutSeconds) == CURLE_OK;
}

// The addresses found so far in one attempt, by host name in lower case (names are the same in any case).
// A slow name server is then waited for once per host, not once per redirect.
class FoundAddresses
{
public:
    // Empty when the name does not resolve or the attempt ends first.
    std::vector<std::string> of (const std::string& host, const AttemptBudget& budget)
    {
        const auto key = lowerCase (host);
        if (const auto known = found.find (key); known != found.end())
            return known->second;

        auto addresses = platform::lookUpHostAddresses (host, budget.getDeadline(),
                                                        [&budget] { return budget.isSpent(); });
        if (!addresses.empty())
            found.emplace (key, addresses);
        return addresses;
    }

private:
    std::map<std::string, std::vector<std::string>> found;
};

// Points the transfer at the address, every name on its way (the host's, a proxy's) looked up, or found
// earlier in the attempt, and pinned for curl, with what is left of the attempt as curl's own time-out.
// False when a lookup failed or the attempt is spent.
bool aimAt (CURL* curl, const std::string& address, bool firstAddress, const AttemptBudget& budget,
            FoundAddresses& found, TextList& pinned)
{
    Destination destination;
    if (!readDestination (address, destination))
        return false;

    // Taken here and handed to curl with no exceptions of its own, so that curl cannot go another way than
    // the one whose names were looked up.
    const auto proxy =
        proxyFromEnvironment (destination, [] (const char* name) { return std::getenv (name); });
    std::vector<NamedEndpoint> names;
    if (!namesToLookUp (destination, proxy, names))
        return false;

    for (const auto& name : names)
    {
        const auto addresses = found.of (name.host, budget);
        if (addresses.empty() || !append (pinned, pinnedAddresses (name, addresses)))
            return false;
    }

    const auto msLeft = budget.msLeft();
    return msLeft > 0 && !budget.isSpent() &&
           curl_easy_setopt (curl, CURLOPT_URL, address.c_str()) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_NOPROXY, "") == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR,
                             firstAddress ? firstAddressProtocols : redirectProtocols) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_RESOLVE, pinned.get()) == CURLE_OK &&
           curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, msLeft) == CURLE_OK;
}

bool isAcceptedStatus (long statusCode) noexcept
{
    return statusCode == 0 || (statusCode >= 200 && statusCode <= 299);
}
} // namespace

bool httpGet (const juce::String& url, juce::String& body)
{
    const AttemptBudget budget;
    if (!curlIsReady())
        return false;

    const std::unique_ptr<CURL, EasyCleanup> curl (curl_easy_init());
    TextList headers;
    Transfer transfer { curl.get(), budget, {} };
    if (curl == nullptr || !addRequestHeaders (headers) ||
        !setFixedOptions (curl.get(), transfer, headers.get()))
        return false;

    // Escaped the way juce::URL escapes it, as the services have always received it.
    auto address = juce::URL (url).toString (true).toStdString();
    FoundAddresses found;
    for (int redirects = 0;; ++redirects)
    {
        TextList pinned; // read by curl during the transfer
        if (!aimAt (curl.get(), address, redirects == 0, budget, found, pinned))
            return false;

        // A transfer cut short (the deadline, an exit, a reset, the cap, curl's low-speed limit) leaves a
        // partial body that must not pass for an answer.
        transfer.body.clear();
        if (curl_easy_perform (curl.get()) != CURLE_OK)
            return false;

        long statusCode = 0;
        char* redirectAddress = nullptr;
        if (curl_easy_getinfo (curl.get(), CURLINFO_RESPONSE_CODE, &statusCode) != CURLE_OK ||
            curl_easy_getinfo (curl.get(), CURLINFO_REDIRECT_URL, &redirectAddress) != CURLE_OK)
            return false;

        // curl gives the next address whole, a relative Location resolved against this one.
        if (isRedirect (statusCode) && redirectAddress != nullptr)
        {
            if (redirects == HttpLimits::maxRedirects)
                return false;

            address = redirectAddress;
            continue;
        }

        if (!isAcceptedStatus (statusCode))
            return false;

        body = juce::String::createStringFromData (transfer.body.data(), (int) transfer.body.size());
        return body.isNotEmpty();
    }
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
