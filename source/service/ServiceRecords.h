#pragma once

#include "shared/LanguageMode.h"
#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

// Two places are one place when both coordinates differ by less than this many degrees.
constexpr double samePlaceTolerance = 0.02;

// True when both coordinates differ by less than 0.02 degrees; a NaN on either side makes it false.
bool isSamePlace (double lat1, double lon1, double lat2, double lon2) noexcept;

// A new place's coordinate: the nearest hundredth of a degree, halves away from zero, never -0.
double roundToHundredth (double degrees) noexcept;

struct Location
{
    bool valid = false;
    double lat = 0.0;
    double lon = 0.0;
    juce::String name;
    juce::String source;  // "auto", "city" or "default"
    juce::String country; // two upper-case letters, or empty
    juce::int64 geoId = 0;
    juce::String detail;
    juce::String detailOsm;
    bool nameOk = false;
    juce::int64 time = 0; // ms since 1970 when the place was located or chosen

    bool isSamePlace (const Location& other) const noexcept;
};

struct Settings
{
    bool autoLocation = true;
    LanguageMode language = LanguageModes::followSystem;
    Location location;
    bool hasLastWeather = false;
    double lastWeatherLat = 0.0;
    double lastWeatherLon = 0.0;
    WeatherObservation lastWeather;
    juce::int64 lastWeatherTime = 0;
};

enum class ServiceState : int32_t
{
    Starting = 0,
    Locating = 1,
    Fetching = 2,
    Cached = 3,
    Live = 4,
    Offline = 5
};

enum class PlaceKind : int32_t
{
    None = 0,
    Automatic = 1,
    Chosen = 2,
    Fallback = 3
};

enum class SearchState : int32_t
{
    Idle = 0,
    Searching = 1,
    NotFound = 2,
    Candidates = 3
};

// What the editor and the freeze switch copy of the service's state.
struct ServiceStatus
{
    ServiceState code = ServiceState::Starting;
    PlaceKind placeKind = PlaceKind::None;
    juce::String placeName;
    double latitude = 0.0;
    double longitude = 0.0;
    bool hasWeather = false;
    WeatherObservation observation;
    juce::int64 observationTime = 0;
    bool nameReady = false;
    SearchState searchState = SearchState::Idle;
    juce::String searchText;
    juce::StringArray candidateLabels;
    int32_t candidateSerial = 0;
};

// The kind under which a place is shown: a searched city is always chosen; any other place is automatic
// only while automatic location is on.
PlaceKind placeKindOf (const Location& place, bool autoLocation) noexcept;
