#pragma once

#include <JuceHeader.h>

#include <array>

struct IpLocationProvider
{
    const char* pathAndQuery; // after the provider's host name
    bool plainHttpOnly;
};

// Asked in this order; the first usable answer wins. The hosts come from the endpoints record.
inline constexpr std::array<IpLocationProvider, 4> ipLocationProviders { {
    { "/json/?fields=status,message,country,countryCode,regionName,city,lat,lon", true },
    { "/", false },
    { "/api/json/", false },
    { "/json/", false },
} };

// Reads one provider's answer. The outputs mean something only after true. The name is cleaned and bounded
// as a text from outside; the country code is two characters once cleaned, or empty.
bool parseIpLocation (const juce::var& answer, double& latitude, double& longitude, juce::String& name,
                      juce::String& countryCode);
