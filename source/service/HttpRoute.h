#pragma once

#include <functional>
#include <string>
#include <vector>

// Where one request goes, worked out before curl sees it: every host name that curl would otherwise look
// up on the way (the destination's, a proxy's) is named here, so that it can be looked up within the
// attempt's deadline and handed to curl with its addresses.

// The text with its ASCII letters in lower case: schemes and host names are the same in any case.
std::string lowerCase (std::string text);

// An address as curl itself reads it.
struct Destination
{
    std::string scheme;
    std::string host; // an IPv6 address in brackets
    std::string port; // the scheme's own when the address names none
};

// False when curl could not read the address, or when its host name is not ASCII. A file address has a
// scheme alone.
bool readDestination (const std::string& address, Destination& destination);

using EnvironmentReader = std::function<const char*(const char* name)>;

// The proxy that libcurl would take from the environment for the destination, as it reads it:
// <scheme>_proxy (http_proxy in lower case only, the other names in lower case first), else all_proxy or
// ALL_PROXY; none when no_proxy (or, when that is unset, NO_PROXY) is "*" or names the host, or a domain
// above it, in its comma- or space-separated list. A variable that is set but empty counts as unset.
// Empty: no proxy. Only the web goes through one.
std::string proxyFromEnvironment (const Destination& destination, const EnvironmentReader& environment);

// A host name that curl would look up, with the port it connects to there.
struct NamedEndpoint
{
    std::string host;
    std::string port;
};

// The names that curl has to look up to send a request to the destination through the proxy (empty: none):
// the proxy's, and the destination's unless the proxy looks that up itself, as every proxy but SOCKS4 and
// SOCKS5 does. Numeric addresses need no lookup. False when the proxy cannot be read.
bool namesToLookUp (const Destination& destination, const std::string& proxy,
                    std::vector<NamedEndpoint>& names);

// curl's entry that pins a name's addresses, "host:port:address,address", IPv6 addresses in brackets.
std::string pinnedAddresses (const NamedEndpoint& endpoint, const std::vector<std::string>& addresses);
