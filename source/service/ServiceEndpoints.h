#pragma once

#include <JuceHeader.h>

#include <array>

// The maker's web site, named in every request's User-Agent and in the editor's footer.
inline constexpr const char* makerWebAddress = "https://quillmere.example/";

// Where the remote services live. Each host may carry a port ("127.0.0.1:8080"), which is how the tests
// point the service at their fake servers.
struct ServiceEndpoints
{
    juce::String forecastHost { "api.open-meteo.com" };
    juce::String geocoderHost { "nominatim.openstreetmap.org" };
    std::array<juce::String, 4> ipProviderHosts { { "ip-api.com", "ipwho.is", "freeipapi.com", "ipapi.co" } };
};
