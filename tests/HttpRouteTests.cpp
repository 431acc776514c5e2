/*
 * Checks, table by table, how an address becomes a route the way curl would take it.
 * readDestination splits an address into scheme, host and port. proxyFromEnvironment picks a proxy
 * through a reader function over a fake environment. namesToLookUp lists the host:port pairs that
 * still need a name lookup for that destination and proxy, and pinnedAddresses writes resolved
 * addresses in curl's pinning form. The last test calls platform::lookUpHostAddresses only with
 * names that need no name server.
 */
#include "platform/NameLookup.h"
#include "service/HttpRoute.h"
#include "support/ThreadSanitizerLimits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace
{
// Parses an address that the test expects to be readable. EXPECT_TRUE is not fatal, so a failed
// parse still returns a default Destination and the address is printed beside the failure.
Destination destinationOf (const std::string& address)
{
    Destination destination;
    EXPECT_TRUE (readDestination (address, destination)) << address;
    return destination;
}

using Environment = std::map<std::string, std::string>;

// The lambda holds the map by reference and hands out c_str pointers into it, so the map must
// outlive every call and stay unchanged. A missing name gives nullptr, as getenv does, and an
// empty value gives a non-null empty string, which the proxy rules must treat as unset.
EnvironmentReader readerOf (const Environment& environment)
{
    return [&environment] (const char* name) -> const char*
    {
        const auto found = environment.find (name);
        return found != environment.end() ? found->second.c_str() : nullptr;
    };
}

TEST (HttpRoute, ReadsTheAddressAsCurlDoes)
{
    struct Case
    {
        std::string address;
        std::string scheme, host, port;
    };
    // Without a port the scheme supplies one (https gives 443, http gives 80). An IPv6 host keeps
    // its brackets, and a file address has neither host nor port.
    const Case cases[] = {
        { "https://api.example/v1/forecast?x=1,2", "https", "api.example", "443" },
        { "http://api.example/", "http", "api.example", "80" },
        { "http://127.0.0.1:8080/data", "http", "127.0.0.1", "8080" },
        { "http://[::1]:81/", "http", "[::1]", "81" },
        { "file:///tmp/answer.json", "file", "", "" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.address);
        const auto destination = destinationOf (row.address);
        EXPECT_EQ (destination.scheme, row.scheme);
        EXPECT_EQ (destination.host, row.host);
        EXPECT_EQ (destination.port, row.port);
    }

    // The literal is split after the escapes because \x takes every following hex digit, and 'c'
    // is one. Both addresses, one with a blank in the host and one with raw bytes in it, must be
    // refused.
    for (const auto* unreadable : { "http://exa mple/", "http://b\xc3\xbc"
                                                        "cher.example/" })
    {
        SCOPED_TRACE (unreadable);
        Destination destination;
        EXPECT_FALSE (readDestination (unreadable, destination));
    }
}

TEST (HttpRoute, TakesTheProxyFromTheEnvironmentAsCurlDoes)
{
    struct Case
    {
        const char* what;
        Environment environment;
        std::string address;
        std::string proxy;
    };
    // The table fixes the precedence. The lower-case scheme variable wins, upper-case HTTP_PROXY
    // is never read, and all_proxy then ALL_PROXY cover both schemes. no_proxy matches the whole
    // host or a domain suffix at a dot, ignores case and outer dots, and takes comma-separated
    // entries that end at a blank. It also accepts CIDR networks and bare IPv6 addresses. A file
    // address never gets a proxy.
    const Case cases[] = {
        { "nothing set", {}, "https://api.example/", "" },
        { "http_proxy for http", { { "http_proxy", "p1:3128" } }, "http://api.example/", "p1:3128" },
        { "http_proxy not for https", { { "http_proxy", "p1:3128" } }, "https://api.example/", "" },
        { "upper-case HTTP_PROXY ignored", { { "HTTP_PROXY", "p1" } }, "http://api.example/", "" },
        { "upper-case HTTPS_PROXY", { { "HTTPS_PROXY", "p2" } }, "https://api.example/", "p2" },
        { "lower case first",
          { { "https_proxy", "low" }, { "HTTPS_PROXY", "up" } },
          "https://api.example/",
          "low" },
        { "all_proxy for both", { { "all_proxy", "p3" } }, "http://api.example/", "p3" },
        { "ALL_PROXY", { { "ALL_PROXY", "p4" } }, "https://api.example/", "p4" },
        { "set but empty counts as unset",
          { { "https_proxy", "" }, { "all_proxy", "p3" } },
          "https://api.example/",
          "p3" },
        { "no_proxy everything", { { "all_proxy", "p3" }, { "no_proxy", "*" } }, "https://api.example/", "" },
        { "no_proxy the domain above",
          { { "all_proxy", "p3" }, { "no_proxy", "example" } },
          "https://api.example/",
          "" },
        { "no_proxy with a leading dot",
          { { "all_proxy", "p3" }, { "no_proxy", ".example." } },
          "https://API.example/",
          "" },
        { "no_proxy not at a dot",
          { { "all_proxy", "p3" }, { "no_proxy", "ample" } },
          "https://api.example/",
          "p3" },
        { "no_proxy second entry",
          { { "all_proxy", "p3" }, { "no_proxy", "other.test, api.example" } },
          "https://api.example/",
          "" },
        { "no_proxy list ends at a blank",
          { { "all_proxy", "p3" }, { "no_proxy", "other.test api.example" } },
          "https://api.example/",
          "p3" },
        { "NO_PROXY when no_proxy unset",
          { { "all_proxy", "p3" }, { "NO_PROXY", "api.example" } },
          "https://api.example/",
          "" },
        { "no_proxy before NO_PROXY",
          { { "all_proxy", "p3" }, { "no_proxy", "x.test" }, { "NO_PROXY", "api.example" } },
          "https://api.example/",
          "p3" },
        { "no_proxy network",
          { { "all_proxy", "p3" }, { "no_proxy", "127.0.0.0/8" } },
          "http://127.0.0.1:8080/",
          "" },
        { "no_proxy other network",
          { { "all_proxy", "p3" }, { "no_proxy", "10.0.0.0/8" } },
          "http://127.0.0.1:8080/",
          "p3" },
        { "no_proxy IPv6 address",
          { { "all_proxy", "p3" }, { "no_proxy", "::1" } },
          "http://[::1]:8080/",
          "" },
        { "no proxy for files", { { "all_proxy", "p3" } }, "file:///tmp/a.json", "" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        const auto proxy = proxyFromEnvironment (destinationOf (row.address), readerOf (row.environment));
        EXPECT_EQ (proxy, row.proxy);
    }
}

// The whole route, proxy and names to look up, where curl reads the environment in ways easily missed: a
// variable that is set but empty counts as unset (curl_getenv gives nothing for it), and "socks" is SOCKS4.
// Where only a proxy reaches outside names, going direct instead means no answer at all.
TEST (HttpRoute, TakesTheRouteThatCurlTakesFromTheEnvironment)
{
    struct Case
    {
        const char* what;
        Environment environment;
        std::string address;
        std::string proxy;
        // The pairs are expected in this order: the proxy first, then the destination.
        std::vector<std::string> names; // host:port
    };
    const std::string proxy = "http://proxy.test:3128";
    // In every row an empty lower-case variable falls through to the next name. HTTP_PROXY is
    // still ignored, even when http_proxy is empty.
    const Case cases[] = {
        { "https_proxy empty, HTTPS_PROXY",
          { { "https_proxy", "" }, { "HTTPS_PROXY", proxy } },
          "https://r.test/",
          proxy,
          { "proxy.test:3128" } },
        { "http_proxy empty, all_proxy",
          { { "http_proxy", "" }, { "all_proxy", proxy } },
          "http://r.test/",
          proxy,
          { "proxy.test:3128" } },
        { "all_proxy empty, ALL_PROXY",
          { { "all_proxy", "" }, { "ALL_PROXY", proxy } },
          "https://r.test/",
          proxy,
          { "proxy.test:3128" } },
        { "no_proxy empty, NO_PROXY",
          { { "no_proxy", "" }, { "NO_PROXY", "r.test" }, { "all_proxy", proxy } },
          "https://r.test/",
          "",
          { "r.test:443" } },
        { "socks is SOCKS4",
          { { "http_proxy", "socks://proxy.test:1080" } },
          "http://r.test/",
          "socks://proxy.test:1080",
          { "proxy.test:1080", "r.test:80" } },
        { "http_proxy empty, never HTTP_PROXY",
          { { "http_proxy", "" }, { "HTTP_PROXY", proxy } },
          "http://r.test/",
          "",
          { "r.test:80" } },
        { "every name empty",
          { { "https_proxy", "" },
            { "HTTPS_PROXY", "" },
            { "all_proxy", "" },
            { "ALL_PROXY", "" },
            { "no_proxy", "" },
            { "NO_PROXY", "" } },
          "https://r.test/",
          "",
          { "r.test:443" } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.what);
        const auto destination = destinationOf (row.address);
        const auto found = proxyFromEnvironment (destination, readerOf (row.environment));
        EXPECT_EQ (found, row.proxy);

        std::vector<NamedEndpoint> endpoints;
        // ASSERT stops this row at once, because the endpoints are meaningless if the proxy scheme
        // was refused.
        ASSERT_TRUE (namesToLookUp (destination, found, endpoints));
        std::vector<std::string> names;
        for (const auto& endpoint : endpoints)
            names.push_back (endpoint.host + ":" + endpoint.port);
        EXPECT_EQ (names, row.names);
    }
}

TEST (HttpRoute, LooksUpEveryNameThatCurlWouldLookUp)
{
    struct Case
    {
        std::string address;
        std::string proxy;
        std::vector<std::string> names; // host:port
    };
    const Case cases[] = {
        { "https://api.example/", "", { "api.example:443" } },
        { "http://127.0.0.1:8080/", "", {} },
        { "http://[::1]:8080/", "", {} },
        { "file:///tmp/a.json", "", {} },
        { "https://api.example/", "http://proxy.corp:3128", { "proxy.corp:3128" } },
        { "https://api.example/", "proxy.corp", { "proxy.corp:1080" } },
        { "https://api.example/", "https://proxy.corp", { "proxy.corp:443" } },
        { "https://api.example/", "socks5h://proxy.corp", { "proxy.corp:1080" } },
        { "https://api.example/", "socks4a://proxy.corp:9050", { "proxy.corp:9050" } },
        { "https://api.example/", "socks5://proxy.corp:1080", { "proxy.corp:1080", "api.example:443" } },
        { "http://api.example/", "socks4://10.1.2.3", { "api.example:80" } },
        { "https://api.example/", "http://127.0.0.1:3128", {} },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.address + " through " + row.proxy);
        std::vector<NamedEndpoint> found;
        ASSERT_TRUE (namesToLookUp (destinationOf (row.address), row.proxy, found));

        std::vector<std::string> names;
        for (const auto& name : found)
            names.push_back (name.host + ":" + name.port);
        EXPECT_EQ (names, row.names);
    }

    std::vector<NamedEndpoint> found;
    // A proxy scheme outside the known set makes namesToLookUp fail rather than guess a port.
    EXPECT_FALSE (namesToLookUp (destinationOf ("https://api.example/"), "gopher://proxy.corp", found));
}

TEST (HttpRoute, PinsAddressesInCurlsForm)
{
    // Addresses are joined by commas after host:port:, and IPv6 addresses are bracketed.
    EXPECT_EQ (pinnedAddresses ({ "api.example", "443" }, { "192.0.2.1", "2001:db8::1" }),
               "api.example:443:192.0.2.1,[2001:db8::1]");
    EXPECT_EQ (pinnedAddresses ({ "late.example", "8080" }, { "127.0.0.1" }), "late.example:8080:127.0.0.1");
}

//==============================================================================
// A lookup that never reaches a name server; the silent and the late one are tested under a private
// resolver (tests/resolver).
TEST (NameLookup, FindsLocalAndNumericNamesWithoutAServer)
{
    // Some environments cannot run real lookups, and a non-null reason skips the test instead of
    // failing it.
    if (const char* reason = nameLookupSkipReason())
        GTEST_SKIP() << reason;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    // The cancel check always answers false, so only the five-second deadline can end a lookup.
    const auto never = [] { return false; };

    const auto local = platform::lookUpHostAddresses ("localhost", deadline, never);
    EXPECT_NE (std::find (local.begin(), local.end(), "127.0.0.1"), local.end());

    // A numeric address comes back unchanged as its only result.
    EXPECT_EQ (platform::lookUpHostAddresses ("192.0.2.7", deadline, never),
               std::vector<std::string> { "192.0.2.7" });
    EXPECT_EQ (platform::lookUpHostAddresses ("2001:db8::7", deadline, never),
               std::vector<std::string> { "2001:db8::7" });

    EXPECT_TRUE (platform::lookUpHostAddresses ("", deadline, never).empty());
    // Both an empty name and a 300-character name, longer than DNS allows, yield no addresses
    // instead of an error.
    EXPECT_TRUE (platform::lookUpHostAddresses (std::string (300, 'a'), deadline, never).empty());
}
} // namespace
