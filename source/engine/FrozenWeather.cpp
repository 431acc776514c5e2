#include "engine/PluginProcessor.h"
#include "engine/PluginState.h"
#include "shared/OutsideText.h"

void PluvikonAudioProcessor::storeFrozenWeather (const FrozenWeather& record)
{
    // Whichever way a name arrives, the record holds it cleaned and cut as any text from outside, so that the
    // next save writes what the state reader takes back unchanged.
    const bool isOwnRecord = &record == &frozenWeather;
    auto placeName = isOwnRecord ? std::string() : cleanOutsideText (std::string_view (record.placeName));

    // The lock is held across the flag and the lock-free copy as well as the record: when the freeze switch
    // and a state restore store at the same moment, the one that finishes last then decides all three, and
    // the flag can never say frozen while the saved record says otherwise. The audio thread never takes it.
    const juce::ScopedLock lock (frozenLock);

    if (!isOwnRecord)
    {
        frozenWeather.valid = record.valid;
        frozenWeather.observation = record.observation;
        frozenWeather.placeName = std::move (placeName);
        frozenWeather.time = record.time;
    }

    if (record.valid)
    {
        // The observation goes first, so that a reader who sees the flag set finds its fields.
        frozenObservation.store (record.observation);
        freezeActive.store (true);
    }
    else
    {
        freezeActive.store (false);
    }
}

void PluvikonAudioProcessor::setFreezeWeather (bool on)
{
    if (!on)
    {
        storeFrozenWeather (FrozenWeather());
        return;
    }

    // Switching on again keeps the weather, name and time of the first freeze.
    if (freezeActive.load())
        return;

    // Nothing to freeze while the service is still finding its first weather; offline, the fixed offline
    // weather is what plays, so that is what freezes.
    const auto status = service->getStatus();
    if (!status.hasWeather && status.code != ServiceState::Offline)
        return;

    WeatherObservation live;
    if (service->currentObservation.valid.load())
        live = service->currentObservation.load();

    // The live weather may lie beyond the ranges a saved state holds (the settings file's observation is
    // taken as it stands), and a restore brings it into them: frozen as a restore gives it back, it saves
    // to the same bytes however often it is saved and restored. Its readers keep it finite, so the clamp
    // takes it.
    FrozenWeather record;
    record.valid = true;
    clampStoredObservation (storedValuesOf (live), record.observation);

    if (status.nameReady && status.placeKind != PlaceKind::None)
        record.placeName = status.placeName.toStdString();

    record.time = juce::Time::currentTimeMillis();
    storeFrozenWeather (record);
}

juce::String PluvikonAudioProcessor::getFrozenPlaceName() const
{
    const juce::ScopedLock lock (frozenLock);
    return juce::String::fromUTF8 (frozenWeather.placeName.data(), (int) frozenWeather.placeName.size());
}
