#include "service/SettingsFile.h"

#include "platform/Files.h"

juce::File settingsFilePath()
{
    const auto folder = platform::roamingAppDataFolder();
    if (folder == juce::File())
        return {};

    return folder.getChildFile ("Pluvikon").getChildFile ("settings.json");
}

juce::int64 fileWriteTime (const juce::File& file)
{
    return platform::fileWriteTimeMs (file);
}

bool isValidCoordinate (double lat, double lon) noexcept
{
    return lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0 && !(lat == 0.0 && lon == 0.0);
}

bool loadSettings (const juce::File&, Settings&)
{
    return false;
}

bool saveSettings (const juce::File&, const Settings&)
{
    return false;
}
