#pragma once

#include "service/WeatherService.h"

#include <JuceHeader.h>

// A service configuration that touches nothing outside the test: every remote service is a closed port on
// loopback, the settings file is the given one (none by default) and the system speaks English.
inline ServiceConfig closedServiceConfig (const juce::File& settingsFile = {})
{
    const juce::String closedPort = "127.0.0.1:1";

    ServiceConfig config;
    config.settingsFile = settingsFile;
    config.endpoints.forecastHost = closedPort;
    config.endpoints.geocoderHost = closedPort;
    for (auto& host : config.endpoints.ipProviderHosts)
        host = closedPort;
    config.locale.preferredUiLanguage = [] { return juce::String ("en"); };
    config.locale.localeLanguage = [] { return juce::String ("en"); };
    return config;
}
