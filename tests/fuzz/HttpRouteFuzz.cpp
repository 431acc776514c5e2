// libFuzzer entry point for the reading of where a request goes: the input's lines are an address (as a
// redirect's Location may give it), all_proxy and no_proxy (as the environment may hold them), then any
// further variables, NAME=value one a line. A crash, a sanitizer report or a broken promise stops the run
// with the input saved.

#include "service/HttpRoute.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
// Splits the text into exactly count parts at newlines, and the last part keeps the rest, newlines
// included. Missing parts come back empty: "a\nb" with count 4 gives "a", "b", "", "".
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

// Checks the form only: 1 to 5 ASCII digits, so "99999" passes and "" does not.
bool isPort (const std::string& text)
{
    return !text.empty() && text.size() <= 5 &&
           std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

using Environment = std::map<std::string, std::string>;

// Environment variables hold no zero byte, and a name no "=".
Environment environmentOf (const std::string& allProxy, const std::string& noProxy, const std::string& rest)
{
    // Going through c_str cuts each text at its first zero byte.
    Environment environment { { "all_proxy", allProxy.c_str() }, { "no_proxy", noProxy.c_str() } };
    size_t start = 0;
    while (start < rest.size())
    {
        auto end = rest.find ('\n', start);
        if (end == std::string::npos)
            end = rest.size();

        const auto line = rest.substr (start, end - start);
        const auto equals = line.find ('=');
        // The split is at the first "=", so the value may hold more of them. Lines without "=" are
        // skipped. A later line with the same name, all_proxy included, replaces the earlier
        // value.
        if (equals != std::string::npos)
            environment[line.substr (0, equals).c_str()] = line.substr (equals + 1).c_str();
        start = end + 1;
    }
    return environment;
}

// The reader keeps a reference to the map, which must outlive each call made through it.
EnvironmentReader readerOf (const Environment& environment)
{
    return [&environment] (const char* name) -> const char*
    {
        const auto found = environment.find (name);
        return found != environment.end() ? found->second.c_str() : nullptr;
    };
}

Environment withoutEmptyVariables (Environment environment)
{
    for (auto it = environment.begin(); it != environment.end();)
        it = it->second.empty() ? environment.erase (it) : std::next (it);
    return environment;
}

void breakPromise (const char* promise)
{
    std::fprintf (stderr, "broken promise: %s\n", promise);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Part 0 is the address, parts 1 and 2 the proxy variables, and part 3 the rest of the
    // variables.
    const auto parts = lines (std::string (reinterpret_cast<const char*> (data), size), 4);
    const auto& address = parts[0];
    const auto environment = environmentOf (parts[1], parts[2], parts[3]);

    Destination destination;
    // An address the reader refuses ends the run with nothing to check.
    if (!readDestination (address, destination))
        return 0;
    // A file destination is exempt from the host and port check.
    if (destination.scheme != "file" && (destination.host.empty() || !isPort (destination.port)))
        breakPromise ("a web destination has a host and a port");

    const auto proxy = proxyFromEnvironment (destination, readerOf (environment));
    // A chosen proxy must equal some variable's value verbatim.
    if (!proxy.empty() && std::none_of (environment.begin(), environment.end(),
                                        [&proxy] (const auto& variable) { return variable.second == proxy; }))
        breakPromise ("the proxy is one of the values set, or none");

    // As curl_getenv reads the environment.
    const auto withoutEmpty = withoutEmptyVariables (environment);
    if (proxyFromEnvironment (destination, readerOf (withoutEmpty)) != proxy)
        breakPromise ("a variable set but empty counts as unset");

    std::vector<NamedEndpoint> names;
    if (!namesToLookUp (destination, proxy, names))
        return 0;
    // At most two names are looked up: one for the proxy and one for the destination.
    if (names.size() > 2)
        breakPromise ("at most the proxy and the destination are looked up");

    for (const auto& name : names)
    {
        if (name.host.empty() || name.host.front() == '[' || !isPort (name.port))
            breakPromise ("a name to look up is a name, with a port");

        // With one IPv4 and one IPv6 address, the result must read host:port:v4,[v6].
        const auto pinned = pinnedAddresses (name, { "192.0.2.1", "2001:db8::1" });
        if (pinned != name.host + ":" + name.port + ":192.0.2.1,[2001:db8::1]")
            breakPromise ("pinned addresses are in curl's form");
    }
    return 0;
}
