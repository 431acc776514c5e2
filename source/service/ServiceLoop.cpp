/*
 * Runs the weather service thread. Each pass copies the settings, settles on a place (the chosen
 * one, a fresh IP location when the automatic one is stale, or the fixed fallback), publishes it,
 * fetches the forecast and publishes live weather, stored weather or offline. It then names the
 * place if its name is unconfirmed, saves it, and returns the wait before the next pass. The
 * status struct is shared with other threads under statusLock. Once weather has been published,
 * the progress states from setStatus no longer replace the status code.
 */
#include "service/Forecast.h"
#include "service/WeatherService.h"

// published means an observation is already held, so a stored one never replaces it. A stored time
// of 0, one in the future, or one storedWeatherMaxAge or more old is refused.
bool canUseStoredWeather (bool published, bool hasStored, bool samePlace, juce::int64 now,
                          juce::int64 storedTime) noexcept
{
    return !published && hasStored && samePlace && storedTime > 0 && now >= storedTime &&
           now - storedTime < storedWeatherMaxAge;
}

Location fallbackLocation()
{
    Location tokyo;
    tokyo.valid = true;
    tokyo.lat = 35.7;
    tokyo.lon = 139.7;
    tokyo.name = "Tokyo";
    tokyo.source = "default";
    tokyo.country = "JP";
    return tokyo;
}

namespace
{
int retryDelayAfter (int consecutiveFailures) noexcept
{
    // One failure waits retryBaseDelay, each further failure doubles it, and from six failures on
    // it stays at 32 times the base. Every result is capped at retryMaxDelay, and a count of 0 or
    // less counts as one failure.
    const auto doublings = juce::jlimit (0, 5, consecutiveFailures - 1);
    return juce::jmin (retryBaseDelay << doublings, retryMaxDelay);
}

// Written without now - time, which overflows for a time near the lowest 64-bit value (a damaged or
// hand-edited file): such a place would pass as fresh and never be located again.
bool isFreshAutomaticPlace (const Location& place, juce::int64 now) noexcept
{
    // now >= place.time also refuses a time in the future.
    return place.valid && place.source == "auto" && now >= place.time && place.time > now - relocateInterval;
}
} // namespace

void WeatherService::run()
{
    while (!threadShouldExit())
    {
        const auto waitMs = runPass();
        // Checked again so a stop requested during the pass does not wait out the delay.
        if (threadShouldExit())
            break;

        wait (waitMs);
    }
}

int WeatherService::runPass()
{
    // A copy, so the whole pass works from one snapshot of the settings.
    Settings local = getSettings();
    takePendingRequests (local);

    if (threadShouldExit())
        return 0;

    auto now = juce::Time::currentTimeMillis();
    Location place = local.location;
    bool fallback = false;

    // A chosen place is used as it is; only an invalid one is replaced by the fallback.
    if (!local.autoLocation)
    {
        if (!place.valid)
        {
            place = fallbackLocation();
            fallback = true;
        }
    }
    else if (!isFreshAutomaticPlace (place, now))
    {
        setStatus (ServiceState::Locating);

        Location located;
        if (locateByIp (located))
        {
            // A place that has not moved keeps its confirmed name and needs no new naming request.
            if (place.valid && place.source == "auto" && place.nameOk && place.isSamePlace (located))
            {
                located.name = place.name;
                located.geoId = place.geoId;
                located.country = place.country;
                located.nameOk = true;
            }

            place = located;
            local.location = located;
            // Saved at once, so the new location is kept even when the forecast or naming fails.
            saveLocationSettings (local);
        }
        else if (!place.valid)
        {
            place = fallbackLocation();
            fallback = true;
        }
    }

    if (threadShouldExit())
        return 0;

    // Published before the fetch with the name's real state, so the editor can show a provisional
    // name while naming is still pending.
    publishPlace (place, fallback, local.autoLocation, place.nameOk);
    setStatus (ServiceState::Fetching);

    int waitMs = 0;
    ForecastReading reading;
    if (fetchForecast (reading, place.lat, place.lon))
    {
        const auto observation = reading.toObservation();
        const auto time = juce::Time::currentTimeMillis();

        // Stored before the status that announces it: an editor that sees "live" finds the observation.
        currentObservation.store (observation);
        weatherFailures = 0;
        publishLiveWeather (observation, time);
        storeLastWeather (place, observation, time);
        // The fallback place has its own refresh interval.
        waitMs = fallback ? fallbackRefreshInterval : refreshInterval;
    }
    else
    {
        ++weatherFailures;
        // Read again because the fallback to stored weather needs the current settings, not the
        // pass's copy.
        const auto stored = getSettings();
        // The time is read again after the fetch, which may have taken long, so the age check uses
        // the present time.
        now = juce::Time::currentTimeMillis();

        const bool samePlace =
            isSamePlace (stored.lastWeatherLat, stored.lastWeatherLon, place.lat, place.lon);
        if (canUseStoredWeather (currentObservation.valid, stored.hasLastWeather, samePlace, now,
                                 stored.lastWeatherTime))
        {
            currentObservation.store (stored.lastWeather);
            publishStoredWeather (stored.lastWeather, stored.lastWeatherTime);
        }
        else
        {
            publishOffline();
        }
        waitMs = retryDelayAfter (weatherFailures);
    }

    if (threadShouldExit())
        return waitMs;

    // Naming runs after the weather, so a slow or failing geocoder never delays the forecast.
    if (!place.nameOk)
        nameLocation (place);

    // The fallback place is never saved, and neither is a place whose name is still unconfirmed.
    if (place.nameOk && !fallback)
    {
        local.location = place;
        saveLocationSettings (local);
    }

    // The second publish marks the name as ready, which ends the provisional state set before the
    // fetch.
    publishPlace (place, fallback, local.autoLocation, true);
    return waitMs;
}

//==============================================================================
void WeatherService::setStatus (ServiceState code)
{
    const juce::ScopedLock guard (statusLock);
    // Once weather has been published, Locating and Fetching no longer overwrite the live or
    // offline code.
    if (!status.hasWeather)
        status.code = code;
}

void WeatherService::setSearchState (SearchState state, const juce::String& text)
{
    const juce::ScopedLock guard (statusLock);
    status.searchState = state;
    status.searchText = text;
}

void WeatherService::publishPlace (const Location& place, bool fallback, bool autoLocation, bool nameReady)
{
    const juce::ScopedLock guard (statusLock);
    status.placeName = place.name;
    status.latitude = place.lat;
    status.longitude = place.lon;
    status.nameReady = nameReady;
    // The fallback flag takes precedence over the kind the place itself would give.
    status.placeKind = fallback ? PlaceKind::Fallback : placeKindOf (place, autoLocation);
}

void WeatherService::publishLiveWeather (const WeatherObservation& observation, juce::int64 time)
{
    publishWeather (ServiceState::Live, observation, time);
}

void WeatherService::publishStoredWeather (const WeatherObservation& observation, juce::int64 time)
{
    publishWeather (ServiceState::Offline, observation, time);
}

void WeatherService::publishWeather (ServiceState code, const WeatherObservation& observation,
                                     juce::int64 time)
{
    const juce::ScopedLock guard (statusLock);
    status.code = code;
    // Setting hasWeather here is what stops setStatus from changing the code afterwards.
    status.hasWeather = true;
    status.observation = observation;
    status.observationTime = time;
}

void WeatherService::publishOffline()
{
    const juce::ScopedLock guard (statusLock);
    // Only the code changes; a weather observation published earlier stays in the status.
    status.code = ServiceState::Offline;
}
