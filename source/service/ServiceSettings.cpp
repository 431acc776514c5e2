#include "service/WeatherService.h"

#include "platform/Files.h"
#include "service/SettingsFile.h"

// Every process on the machine shares the settings file and there is no lock between processes. Each write
// therefore first reloads the file when someone else has written it since we last read or wrote it, changes
// only its own fields, and replaces the whole file; the write time it records is what tells our own writes
// from theirs.

namespace
{
// A failed write is not recorded: the file keeps its old contents and time, and the settings in memory are
// written with the next change.
void writeAndRecord (const juce::File& file, const Settings& settings, juce::int64& recordedTime)
{
    juce::int64 writeTime = 0;
    if (saveSettings (file, settings, writeTime))
        recordedTime = writeTime;
}
} // namespace

void WeatherService::reloadSettingsIfChanged()
{
    const auto& file = config.settingsFile;
    if (file == juce::File() || !platform::isRegularFile (file))
        return;

    // Taken before the read: a write that lands during the read then still counts as unseen.
    const auto writeTime = fileWriteTime (file);
    if (writeTime == settingsFileTime)
        return;

    Settings reloaded;
    if (loadSettings (file, reloaded))
        settings = reloaded;

    // Also after a failed read, so that a broken file is not read again until it changes; our next write
    // replaces it.
    settingsFileTime = writeTime;
}

void WeatherService::saveLocationSettings (const Settings& from)
{
    const juce::ScopedLock guard (settingsLock);
    reloadSettingsIfChanged();

    settings.autoLocation = from.autoLocation;
    settings.location = from.location;

    writeAndRecord (config.settingsFile, settings, settingsFileTime);
}

void WeatherService::storeLastWeather (const Location& place, const WeatherObservation& observation,
                                       juce::int64 time)
{
    const juce::ScopedLock guard (settingsLock);
    reloadSettingsIfChanged();

    settings.hasLastWeather = true;
    settings.lastWeatherLat = place.lat;
    settings.lastWeatherLon = place.lon;
    settings.lastWeather = observation;
    settings.lastWeatherTime = time;

    writeAndRecord (config.settingsFile, settings, settingsFileTime);
}

void WeatherService::storeLanguageMode (LanguageMode mode)
{
    const juce::ScopedLock guard (settingsLock);
    reloadSettingsIfChanged();

    settings.language = mode;

    writeAndRecord (config.settingsFile, settings, settingsFileTime);
}
