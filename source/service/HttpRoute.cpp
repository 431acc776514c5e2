#include "service/HttpRoute.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>

std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

namespace
{
struct UrlCleanup
{
    void operator() (CURLU* url) const { curl_url_cleanup (url); }
};

using ParsedUrl = std::unique_ptr<CURLU, UrlCleanup>;

ParsedUrl parse (const std::string& address, unsigned int flags)
{
    ParsedUrl url (curl_url());
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.c_str(), flags) != CURLUE_OK)
        return nullptr;
    return url;
}

bool readPart (CURLU* url, CURLUPart part, unsigned int flags, std::string& text)
{
    char* value = nullptr;
    if (curl_url_get (url, part, &value, flags) != CURLUE_OK)
        return false;

    text = value;
    curl_free (value);
    return true;
}

bool equalIgnoringCase (const std::string& a, const std::string& b)
{
    return lowerCase (a) == lowerCase (b);
}

// curl connects to a non-ASCII name in an ASCII form of its own making, under which it would also look the
// name up itself; libcurl 7.88 cannot give that form out (its URL parser fails on the request).
bool isAscii (const std::string& host)
{
    return std::all_of (host.begin(), host.end(), [] (unsigned char c) { return c < 0x80; });
}

bool isNumericIpv4 (const std::string& host)
{
    in_addr numeric {};
    return inet_pton (AF_INET, host.c_str(), &numeric) == 1;
}

// curl connects to a numeric address as it is; an IPv6 address comes in brackets.
bool needsLookup (const std::string& host)
{
    return !host.empty() && host.front() != '[' && !isNumericIpv4 (host);
}

void addIfNamed (std::vector<NamedEndpoint>& names, const std::string& host, const std::string& port)
{
    if (needsLookup (host))
        names.push_back ({ host, port });
}

// The variable's value; null when it is unset or empty, as curl_getenv gives it: curl goes on to the next
// name past an empty one.
const char* variable (const EnvironmentReader& environment, const std::string& name)
{
    const char* value = environment (name.c_str());
    return value != nullptr && *value != 0 ? value : nullptr;
}

// Whether the numeric address lies in the network "address/bits" (the whole address without bits), of one
// family.
bool inNetwork (int family, const std::string& address, const std::string& network)
{
    const auto slash = network.find ('/');
    const auto bitsText = slash == std::string::npos ? std::string() : network.substr (slash + 1);
    const int maxBits = family == AF_INET ? 32 : 128;
    const int bits = bitsText.empty() ? 0 : std::atoi (bitsText.c_str());
    if (bits < 0 || bits > maxBits)
        return false;

    unsigned char ours[16] {};
    unsigned char theirs[16] {};
    if (inet_pton (family, address.c_str(), ours) != 1 ||
        inet_pton (family, network.substr (0, slash).c_str(), theirs) != 1)
        return false;

    const int compared = bits == 0 ? maxBits : bits;
    for (int bit = 0; bit < compared; ++bit)
    {
        const auto mask = (unsigned char) (0x80 >> (bit % 8));
        if ((ours[bit / 8] & mask) != (theirs[bit / 8] & mask))
            return false;
    }
    return true;
}

// One entry of the no-proxy list against the host, as curl compares them: a name matches itself and every
// name below it, leading and trailing dots aside; a numeric address matches an address or a network.
bool matchesEntry (const std::string& host, std::string entry)
{
    if (host.front() == '[')
        return inNetwork (AF_INET6, host.substr (1, host.size() - 2), entry);
    if (isNumericIpv4 (host))
        return inNetwork (AF_INET, host, entry);

    auto name = host.back() == '.' ? host.substr (0, host.size() - 1) : host;
    if (!entry.empty() && entry.back() == '.')
        entry.pop_back();
    if (!entry.empty() && entry.front() == '.')
        entry.erase (0, 1);

    if (entry.size() == name.size())
        return equalIgnoringCase (entry, name);

    return entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
           equalIgnoringCase (entry, name.substr (name.size() - entry.size()));
}

// Entries are separated by commas, blanks around them aside; as in curl, an entry followed by anything but
// a comma ends the list.
bool isExemptFromProxy (const std::string& host, const char* noProxy)
{
    if (noProxy == nullptr || *noProxy == 0 || host.empty())
        return false;

    const std::string list (noProxy);
    if (list == "*")
        return true;

    const auto isBlank = [] (char c) { return c == ' ' || c == '\t'; };
    size_t at = 0;
    while (at < list.size())
    {
        while (at < list.size() && isBlank (list[at]))
            ++at;

        const auto start = at;
        while (at < list.size() && !isBlank (list[at]) && list[at] != ',')
            ++at;

        if (at > start && matchesEntry (host, list.substr (start, at - start)))
            return true;

        while (at < list.size() && isBlank (list[at]))
            ++at;
        if (at >= list.size() || list[at] != ',')
            break;
        while (at < list.size() && list[at] == ',')
            ++at;
    }
    return false;
}

// The port curl takes for a proxy whose address names none.
std::string defaultProxyPort (const std::string& scheme)
{
    return scheme == "https" ? "443" : "1080";
}
} // namespace

bool readDestination (const std::string& address, Destination& destination)
{
    const auto url = parse (address, 0);
    return url != nullptr && readPart (url.get(), CURLUPART_SCHEME, 0, destination.scheme) &&
           (destination.scheme == "file" ||
            (readPart (url.get(), CURLUPART_HOST, 0, destination.host) && isAscii (destination.host) &&
             readPart (url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, destination.port)));
}

std::string proxyFromEnvironment (const Destination& destination, const EnvironmentReader& environment)
{
    const auto scheme = lowerCase (destination.scheme);
    if (scheme != "http" && scheme != "https")
        return {};

    const char* noProxy = variable (environment, "no_proxy");
    if (noProxy == nullptr)
        noProxy = variable (environment, "NO_PROXY");
    if (isExemptFromProxy (destination.host, noProxy))
        return {};

    // The upper-case HTTP_PROXY is left out on purpose, as curl does: a web server sets it from a request's
    // Proxy header.
    const char* proxy = variable (environment, scheme + "_proxy");
    if (proxy == nullptr && scheme != "http")
        proxy = variable (environment, "HTTPS_PROXY");
    if (proxy == nullptr)
        proxy = variable (environment, "all_proxy");
    if (proxy == nullptr)
        proxy = variable (environment, "ALL_PROXY");

    return proxy != nullptr ? std::string (proxy) : std::string();
}

bool namesToLookUp (const Destination& destination, const std::string& proxy,
                    std::vector<NamedEndpoint>& names)
{
    names.clear();
    if (proxy.empty())
    {
        addIfNamed (names, destination.host, destination.port);
        return true;
    }

    const auto url =
        parse (proxy.find ("://") == std::string::npos ? "http://" + proxy : proxy, CURLU_NON_SUPPORT_SCHEME);
    std::string scheme;
    std::string host;
    if (url == nullptr || !readPart (url.get(), CURLUPART_SCHEME, 0, scheme) ||
        !readPart (url.get(), CURLUPART_HOST, 0, host) || !isAscii (host))
        return false;

    scheme = lowerCase (scheme);
    // curl takes "socks" for SOCKS4.
    const bool resolvesItself =
        scheme == "http" || scheme == "https" || scheme == "socks4a" || scheme == "socks5h";
    if (!resolvesItself && scheme != "socks4" && scheme != "socks" && scheme != "socks5")
        return false;

    std::string port;
    if (!readPart (url.get(), CURLUPART_PORT, 0, port))
        port = defaultProxyPort (scheme);

    addIfNamed (names, host, port);
    if (!resolvesItself)
        addIfNamed (names, destination.host, destination.port);
    return true;
}

std::string pinnedAddresses (const NamedEndpoint& endpoint, const std::vector<std::string>& addresses)
{
    auto entry = endpoint.host + ":" + endpoint.port + ":";
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        if (i > 0)
            entry += ",";
        const auto& address = addresses[i];
        entry += address.find (':') != std::string::npos ? "[" + address + "]" : address;
    }
    return entry;
}
