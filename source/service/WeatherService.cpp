/*
 * Builds the background weather service, loads its saved settings once at start-up, and shares one
 * live instance across the process. Construction only stores the configuration. startOnce, reached
 * through ensureStarted or startWithoutThread under the start lock, reads the settings file,
 * applies the language mode, publishes the saved place and, when fresh, the saved observation. The
 * status and the settings are copied out under their own locks. The shared holder hands out the
 * existing service while any shared_ptr still keeps it, and otherwise makes a new one from the
 * test configuration when one was set.
 */
#include "service/WeatherService.h"

#include "service/SettingsFile.h"

namespace
{
// How long the destructor waits for a request under way to end.
constexpr int stopTimeoutMs = 8000;
} // namespace

ServiceConfig ServiceConfig::production()
{
    // The default endpoints, the settings file's usual path and the platform's language readers.
    return { ServiceEndpoints(), settingsFilePath(), LocaleSource::system() };
}

WeatherService::WeatherService()
    : WeatherService (ServiceConfig::production())
{
}

WeatherService::WeatherService (ServiceConfig configToUse)
    : juce::Thread ("Pluvikon service")
    , config (std::move (configToUse))
{
}

WeatherService::~WeatherService()
{
    // The exit flag is raised first so the loop sees it. notify wakes a thread waiting between
    // passes, so stopThread need not sit out a refresh interval before its stopTimeoutMs limit.
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
}

bool WeatherService::startOnce()
{
    // started is only touched under startLock, which both callers hold, so a second call returns
    // false and ensureStarted never starts the thread twice.
    if (started)
        return false;
    started = true;

    // The write time is taken before the read: a write by another process in between then counts as
    // unseen, and is reloaded before our first write instead of being overwritten.
    const auto fileTime = fileWriteTime (config.settingsFile);

    Settings loaded;
    loadSettings (config.settingsFile, loaded);

    {
        const juce::ScopedLock guard (settingsLock);
        settings = loaded;
    }

    // The mode is resolved against the configured locale source, so a test's locale decides and
    // not the machine's.
    setLanguageMode (loaded.language, config.locale);

    const auto& place = loaded.location;
    if (place.valid)
    {
        const juce::ScopedLock guard (statusLock);
        status.placeName = place.name;
        status.latitude = place.lat;
        status.longitude = place.lon;
        status.nameReady = place.nameOk;
        status.placeKind = placeKindOf (place, loaded.autoLocation);
    }

    {
        // The settings lock is taken a second time rather than held across the status update,
        // since no two of the service's locks are held together.
        const juce::ScopedLock guard (settingsLock);
        settingsFileTime = fileTime;
    }

    const auto now = juce::Time::currentTimeMillis();
    // The saved observation counts as fresh only if its time is not in the future (a clock set
    // back fails the test), is younger than relocateInterval, and was taken at the saved place.
    const bool storedWeatherIsFresh =
        loaded.hasLastWeather && place.valid && loaded.lastWeatherTime > 0 && now >= loaded.lastWeatherTime &&
        now - loaded.lastWeatherTime < relocateInterval &&
        isSamePlace (loaded.lastWeatherLat, loaded.lastWeatherLon, place.lat, place.lon);
    if (storedWeatherIsFresh)
    {
        // The audio thread reads this lock-free; Cached tells the status readers that the weather
        // shown is stored, not fetched.
        currentObservation.store (loaded.lastWeather);

        const juce::ScopedLock guard (statusLock);
        status.hasWeather = true;
        status.code = ServiceState::Cached;
        status.observation = loaded.lastWeather;
        status.observationTime = loaded.lastWeatherTime;
    }

    return true;
}

void WeatherService::ensureStarted()
{
    const juce::ScopedLock startGuard (startLock);
    if (startOnce())
        startThread();
}

void WeatherService::startWithoutThread()
{
    const juce::ScopedLock startGuard (startLock);
    startOnce();
}

ServiceStatus WeatherService::getStatus() const
{
    const juce::ScopedLock guard (statusLock);
    return status;
}

Settings WeatherService::getSettings() const
{
    const juce::ScopedLock guard (settingsLock);
    return settings;
}

//==============================================================================
namespace
{
struct SharedServiceHolder
{
    juce::SpinLock lock;
    std::weak_ptr<WeatherService> service;
    std::unique_ptr<ServiceConfig> config; // null: production
};

SharedServiceHolder& sharedWeatherService()
{
    static SharedServiceHolder holder;
    return holder;
}
} // namespace

std::shared_ptr<WeatherService> acquireWeatherService()
{
    auto& holder = sharedWeatherService();
    // The lock covers both the lookup and the creation, so two first callers cannot each build a
    // service.
    const juce::SpinLock::ScopedLockType guard (holder.lock);

    // The weak pointer does not keep the service alive; once the last holder lets go, the next
    // call builds a fresh one.
    if (auto live = holder.service.lock())
        return live;

    auto created = holder.config != nullptr ? std::make_shared<WeatherService> (*holder.config)
                                            : std::make_shared<WeatherService>();
    holder.service = created;
    return created;
}

void setSharedServiceConfig (ServiceConfig config)
{
    auto& holder = sharedWeatherService();
    const juce::SpinLock::ScopedLockType guard (holder.lock);
    // Only services built after this call take the new configuration; a live one keeps its own.
    holder.config = std::make_unique<ServiceConfig> (std::move (config));
}
