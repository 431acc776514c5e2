#pragma once

#include "service/PlaceCandidate.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceRecords.h"
#include "shared/LanguageMode.h"
#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <memory>
#include <string>
#include <vector>

struct ForecastReading;

// The service's timing, in ms.
inline constexpr juce::int64 relocateInterval = 21600000;     // an automatic place this old is located again
inline constexpr juce::int64 storedWeatherMaxAge = 172800000; // the stored observation's use after a failure
inline constexpr int refreshInterval = 900000;                // wait after a successful fetch
inline constexpr int fallbackRefreshInterval = 300000;        // the same for the fallback place
inline constexpr int retryBaseDelay = 30000;                  // wait after the first failed fetch in a row
inline constexpr int retryMaxDelay = 600000;                  // longest wait after failed fetches

// Everything a service takes from its surroundings. Production uses production(); tests build their own so
// that every request goes to loopback and the settings file lives in a temporary folder.
struct ServiceConfig
{
    ServiceEndpoints endpoints;
    juce::File settingsFile; // empty: no settings file is read or written
    LocaleSource locale;

    static ServiceConfig production();
};

// The one background service of the process: finds the place, fetches the weather, keeps the settings file
// and publishes what it knows. The observation is published lock-free for the audio thread; everything that
// holds strings is copied under its own lock, and no two of the status, settings, request and candidates
// locks are ever held together.
class WeatherService : public juce::Thread
{
public:
    WeatherService();
    explicit WeatherService (ServiceConfig config);
    ~WeatherService() override;

    // Loads the settings and starts the thread on the first call; later calls return at once.
    void ensureStarted();

    ServiceStatus getStatus() const;
    Settings getSettings() const;

    // The live weather of the process: written by start-up and then by the service thread alone.
    AtomicWeatherObservation currentObservation;

    const ServiceConfig& getConfig() const noexcept { return config; }

    //==============================================================================
    // The service thread's loop, one pass at a time. A pass handles the requests, settles the place,
    // fetches and publishes the weather, stores it and names the place; it returns how long the thread then
    // waits, in ms. Tests drive passes themselves after startWithoutThread().
    int runPass();
    void startWithoutThread();

    void setStatus (ServiceState code);
    void setSearchState (SearchState state, const juce::String& text);
    void publishPlace (const Location& place, bool fallback, bool autoLocation, bool nameReady);
    void publishLiveWeather (const WeatherObservation& observation, juce::int64 time);
    void publishStoredWeather (const WeatherObservation& observation, juce::int64 time);
    void publishOffline();

    bool locateByIp (Location& place);

    // Names the place in its country's language through the geocoder; on success nameOk turns true.
    void nameLocation (Location& place);

    // The place the user picked (or the search's clear winner), named at once; invalid when the candidate's
    // coordinates are.
    Location locationFromCandidate (const PlaceCandidate& candidate);

    //==============================================================================
    // The editor's requests, taken by the next pass. Each wakes the service, starting it on first use.
    void requestSearch (const juce::String& text);
    void requestPick (int index);
    void requestAutoLocation();
    void wake();

    // The candidate menu was dismissed: the list goes, and a search state still showing it returns to idle.
    void dismissCandidates();

    //==============================================================================
    // Geocoder: no request of the process starts sooner than geocoderSpacingMs after the previous one
    // started. False when the thread was asked to exit during the wait or the request failed.
    bool geocoderGet (const juce::String& path, juce::String& body);
    bool searchPlaces (const std::string& query, const std::string& language,
                       std::vector<PlaceCandidate>& found);

    // The list the user picks from, with its labels published for the editor under a new serial.
    void publishCandidates (const juce::String& searchText, const std::vector<PlaceCandidate>& list);
    bool getCandidate (int index, PlaceCandidate& candidate) const;
    void clearCandidates();

    //==============================================================================
    // HTTP: https first, then plain http; no attempt once the thread has been asked to exit.
    bool httpGetWithFallback (const juce::String& hostPath, juce::String& body);
    bool fetchForecast (ForecastReading& reading, double latitude, double longitude);

    //==============================================================================
    // Settings file, each write under the settings lock: reload when another process changed the file,
    // change only the fields being written, write the whole file, record its new write time.
    void reloadSettingsIfChanged(); // the caller holds the settings lock
    void saveLocationSettings (const Settings& from);
    void storeLastWeather (const Location& place, const WeatherObservation& observation, juce::int64 time);
    void storeLanguageMode (LanguageMode mode);

private:
    void run() override;
    bool startOnce(); // start-up under the start lock; false when it had already run
    void takePendingRequests (Settings& local);
    void runSearch (const juce::String& text, Settings& local);
    void runPick (int index, Settings& local);
    void returnToAutomaticLocation (Settings& local);
    bool takePlace (const PlaceCandidate& candidate, Settings& local);
    void beginSearch (const juce::String& text);
    void publishWeather (ServiceState code, const WeatherObservation& observation, juce::int64 time);

    const ServiceConfig config;

    juce::CriticalSection startLock;
    bool started = false;

    mutable juce::CriticalSection statusLock;
    ServiceStatus status;

    mutable juce::CriticalSection settingsLock;
    Settings settings;
    juce::int64 settingsFileTime = 0;

    juce::CriticalSection requestLock;
    juce::String pendingSearch;
    bool pendingAutoLocation = false;
    int32_t pendingPick = -1;

    mutable juce::CriticalSection candidatesLock;
    std::vector<PlaceCandidate> candidates;

    // Service thread only.
    int32_t weatherFailures = 0;
    juce::int64 lastGeocoderRequest = 0;

    friend struct WeatherServiceTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeatherService)
};

// The least time between the starts of two geocoder requests.
inline constexpr int geocoderSpacingMs = 1100;

// How long a geocoder request that is to start now must still wait, in ms; 0 when it may go at once. A last
// start that lies further ahead than the spacing means the clock went back, and is not waited for.
int geocoderWaitMs (juce::int64 lastRequestStart, juce::int64 now) noexcept;

// The stored observation may stand in after a failed fetch only when nothing has been published yet, and it
// belongs to the place and is less than 48 hours old.
bool canUseStoredWeather (bool published, bool hasStored, bool samePlace, juce::int64 now,
                          juce::int64 storedTime) noexcept;

// Tokyo, used while no place is known; never saved.
Location fallbackLocation();

// The process-wide service: the live one when any holder still has it, else a new one. Never started here.
std::shared_ptr<WeatherService> acquireWeatherService();

// The configuration the next service made by acquireWeatherService will take. Production never calls it;
// tests do, before they create the first processor.
void setSharedServiceConfig (ServiceConfig config);
