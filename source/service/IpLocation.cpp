/*
 * Turns an IP-location service's answer into a stored place, asking the providers in their listed
 * order. parseIpLocation refuses answers that report failure through a success, error or status
 * field, reads coordinates under any of several key names, and fills name and country code only
 * once the coordinates pass. locateByIp joins each provider's path to the configured host of the
 * same row, fetches it over plain HTTP or through httpGetWithFallback, and keeps the first answer
 * whose rounded coordinates are still valid, stamped with the current time.
 */
#include "service/IpLocation.h"

#include "service/Http.h"
#include "service/JsonReading.h"
#include "service/SettingsFile.h"
#include "service/WeatherService.h"

bool parseIpLocation (const juce::var& answer, double& latitude, double& longitude, juce::String& name,
                      juce::String& countryCode)
{
    auto* object = answer.getDynamicObject();
    if (object == nullptr)
        return false;

    // A missing success or error field is no failure; only one present that reports failure
    // refuses the answer.
    if (object->hasProperty ("success") && !(bool) object->getProperty ("success"))
        return false;
    if (object->hasProperty ("error") && (bool) object->getProperty ("error"))
        return false;
    if (readString (answer, { "status" }) == "fail")
        return false;

    double lat = 0.0, lon = 0.0;
    if (!readNumber (answer, { "latitude", "lat" }, lat) ||
        !readNumber (answer, { "longitude", "lon", "lng" }, lon))
        return false;
    if (!isValidCoordinate (lat, lon))
        return false;

    latitude = lat;
    longitude = lon;
    name = readOutsideText (answer, { "city", "cityName", "region", "regionName", "country", "countryName" });

    const auto code = readOutsideText (answer, { "countryCode", "country_code" }).toUpperCase();
    // A code of any other length once cleaned, such as "USA", is stored as empty rather than kept.
    countryCode = code.length() == 2 ? code : juce::String();
    return true;
}

bool WeatherService::locateByIp (Location& place)
{
    for (size_t row = 0; row < ipLocationProviders.size(); ++row)
    {
        // Checked before each provider, so a thread asked to exit stops between requests instead
        // of starting another one.
        if (threadShouldExit())
            return false;

        const auto& provider = ipLocationProviders[row];
        const auto hostPath = config.endpoints.ipProviderHosts[row] + provider.pathAndQuery;

        juce::String body;
        const bool answered = provider.plainHttpOnly ? httpGet ("http://" + hostPath, body)
                                                     : httpGetWithFallback (hostPath, body);
        if (!answered)
            continue;

        double lat = 0.0, lon = 0.0;
        juce::String name, country;
        if (!parseIpLocation (parseJson (body), lat, lon, name, country))
            continue;

        // The stored place is the rounded one, so the rounded one must be a valid place too: (0.004, -0.003)
        // would otherwise become the refused (0, 0).
        const auto roundedLat = roundToHundredth (lat);
        const auto roundedLon = roundToHundredth (lon);
        if (!isValidCoordinate (roundedLat, roundedLon))
            continue;

        Location found;
        found.valid = true;
        found.lat = roundedLat;
        found.lon = roundedLon;
        // "Unknown" is stored when every name key gave empty text or control characters alone.
        found.name = name.isNotEmpty() ? name : juce::String ("Unknown");
        found.source = "auto";
        found.country = country;
        found.time = juce::Time::currentTimeMillis();
        place = found;
        return true;
    }
    return false;
}
