#pragma once

#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/FakeGeocoder.h"
#include "support/FakeHttpServer.h"
#include "support/ScratchFolder.h"

// The outside world of the settings commands: a fake geocoder and forecast service on loopback and a
// settings file that starts with a chosen city, London, already named. Made before the service that uses it.
struct CommandServers
{
    CommandServers()
    {
        forecast.answer ("/v1/forecast",
                         FakeAnswer::json (R"({"current":{"temperature_2m":11.5,"weather_code":3}})"));

        Settings settings;
        settings.autoLocation = false;
        settings.location.valid = true;
        settings.location.lat = 51.51;
        settings.location.lon = -0.13;
        settings.location.name = "London";
        settings.location.source = "city";
        settings.location.country = "GB";
        settings.location.nameOk = true;
        settings.location.time = 1000;
        saveSettings (settingsFile(), settings);
    }

    ServiceConfig serviceConfig() const
    {
        auto config = closedServiceConfig (settingsFile());
        config.endpoints.geocoderHost = geocoder.hostAndPort();
        config.endpoints.forecastHost = forecast.hostAndPort();
        return config;
    }

    juce::File settingsFile() const { return scratch.settingsFile(); }

    Settings storedSettings() const
    {
        Settings settings;
        loadSettings (settingsFile(), settings);
        return settings;
    }

    // Three places of one name, none clear of the others: the search shows them as a list, in this order.
    void answerThreeFuchus()
    {
        const auto fuchu = [] (double lat, double lon, double importance)
        {
            SearchResult r;
            r.name = "Fuchu";
            r.lat = lat;
            r.lon = lon;
            r.importance = importance;
            r.address = { { "city", "Fuchu" }, { "state", "Tokyo" }, { "country_code", "jp" } };
            return r;
        };
        geocoder.answer ("/search", FakeAnswer::json (searchAnswer ({ fuchu (34.57, 133.24, 0.25),
                                                                      fuchu (35.67, 139.48, 0.3),
                                                                      fuchu (36.0, 137.0, 0.2) })));
    }

    ScratchFolder scratch;
    FakeHttpServer geocoder;
    FakeHttpServer forecast;
};
