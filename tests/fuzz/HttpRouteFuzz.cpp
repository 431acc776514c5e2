// libFuzzer entry point for the reading of where a request goes: the input's lines are an address (as a
// redirect's Location may give it), a proxy and a no-proxy list (as the environment may hold them). A
// crash, a sanitizer report or a broken promise stops the run with the input saved.

#include "service/HttpRoute.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> lines (const std::string& text, size_t count)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < count)
    {
        const auto end = text.find ('\n', start);
        if (end == std::string::npos)
            break;
        parts.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    parts.push_back (text.substr (std::min (start, text.size())));
    parts.resize (count);
    return parts;
}

bool isPort (const std::string& text)
{
    return !text.empty() && text.size() <= 5 &&
           std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

void breakPromise (const char* promise)
{
    std::fprintf (stderr, "broken promise: %s\n", promise);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parts = lines (std::string (reinterpret_cast<const char*> (data), size), 3);
    const auto& address = parts[0];
    // Environment variables hold no zero byte.
    const std::string proxySetting = parts[1].c_str();
    const std::string noProxy = parts[2].c_str();

    Destination destination;
    if (!readDestination (address, destination))
        return 0;
    if (destination.scheme != "file" && (destination.host.empty() || !isPort (destination.port)))
        breakPromise ("a web destination has a host and a port");

    const auto proxy = proxyFromEnvironment (destination,
                                             [&] (const char* name) -> const char*
                                             {
                                                 const std::string variable (name);
                                                 if (variable == "all_proxy")
                                                     return proxySetting.c_str();
                                                 if (variable == "no_proxy")
                                                     return noProxy.c_str();
                                                 return nullptr;
                                             });
    if (!proxy.empty() && proxy != proxySetting)
        breakPromise ("the proxy is the one set, or none");

    std::vector<NamedEndpoint> names;
    if (!namesToLookUp (destination, proxy, names))
        return 0;
    if (names.size() > 2)
        breakPromise ("at most the proxy and the destination are looked up");

    for (const auto& name : names)
    {
        if (name.host.empty() || name.host.front() == '[' || !isPort (name.port))
            breakPromise ("a name to look up is a name, with a port");

        const auto pinned = pinnedAddresses (name, { "192.0.2.1", "2001:db8::1" });
        if (pinned != name.host + ":" + name.port + ":192.0.2.1,[2001:db8::1]")
            breakPromise ("pinned addresses are in curl's form");
    }
    return 0;
}
