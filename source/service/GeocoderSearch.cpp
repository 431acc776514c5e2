#include "service/PlaceQuery.h"
#include "service/WeatherService.h"

namespace
{
// Sleeping in slices this long lets a request to exit end the wait for the geocoder's turn this soon.
constexpr int geocoderWaitSliceMs = 100;

// A search asks for no more than the reader takes.
constexpr int searchResultLimit = maxSearchResults;

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool holdsNonAscii (const std::string& text)
{
    for (const auto c : text)
        if ((unsigned char) c >= 0x80)
            return true;
    return false;
}
} // namespace

int geocoderWaitMs (juce::int64 lastRequestStart, juce::int64 now) noexcept
{
    const auto wait = lastRequestStart + geocoderSpacingMs - now;
    return wait > 0 && wait <= geocoderSpacingMs ? (int) wait : 0;
}

//==============================================================================
bool WeatherService::geocoderGet (const juce::String& path, juce::String& body)
{
    for (auto wait = geocoderWaitMs (lastGeocoderRequest, juce::Time::currentTimeMillis()); wait > 0;
         wait = geocoderWaitMs (lastGeocoderRequest, juce::Time::currentTimeMillis()))
    {
        if (threadShouldExit())
            return false;

        juce::Thread::sleep (juce::jmin (wait, geocoderWaitSliceMs));
    }

    // The spacing counts from the start of each request, not from its end.
    lastGeocoderRequest = juce::Time::currentTimeMillis();
    return httpGetWithFallback (config.endpoints.geocoderHost + "/" + path, body);
}

bool WeatherService::searchPlaces (const std::string& query, const std::string& language,
                                   std::vector<PlaceCandidate>& found)
{
    // Both values go out as single escaped parameters: nothing typed can reach the path, add a parameter or
    // break the request line.
    const auto path = "search?format=jsonv2&addressdetails=1&dedupe=1&featureType=settlement&limit=" +
                      juce::String (searchResultLimit) +
                      "&accept-language=" + juce::URL::addEscapeChars (fromUtf8 (language), true) +
                      "&q=" + juce::URL::addEscapeChars (fromUtf8 (query), true);

    juce::String body;
    if (!geocoderGet (path, body))
        return false;

    readSearchAnswer (body, found);
    return true;
}

//==============================================================================
void WeatherService::publishCandidates (const juce::String& searchText,
                                        const std::vector<PlaceCandidate>& list)
{
    juce::StringArray labels;
    for (const auto& candidate : list)
        labels.add (fromUtf8 (candidate.label()));

    // The list is in place before the editor can see the new serial and offer it.
    {
        const juce::ScopedLock guard (candidatesLock);
        candidates = list;
    }

    const juce::ScopedLock guard (statusLock);
    status.searchState = SearchState::Candidates;
    status.searchText = searchText;
    status.candidateLabels = labels;
    ++status.candidateSerial;
}

bool WeatherService::getCandidate (int index, PlaceCandidate& candidate) const
{
    const juce::ScopedLock guard (candidatesLock);
    if (index < 0 || (size_t) index >= candidates.size())
        return false;

    candidate = candidates[(size_t) index];
    return true;
}

void WeatherService::clearCandidates()
{
    {
        const juce::ScopedLock guard (candidatesLock);
        candidates.clear();
    }

    const juce::ScopedLock guard (statusLock);
    status.candidateLabels.clear();
}

//==============================================================================
void WeatherService::takePendingRequests (Settings& local)
{
    juce::String search;
    bool autoLocation = false;
    int pick = -1;
    {
        const juce::ScopedLock guard (requestLock);
        search = pendingSearch;
        pendingSearch.clear();
        autoLocation = pendingAutoLocation;
        pendingAutoLocation = false;
        pick = pendingPick;
        pendingPick = -1;
    }

    if (search.isNotEmpty())
    {
        runSearch (search, local);

        // The search has replaced the list: a pick made from the old one would take an entry of the new
        // list that the user never saw.
        pick = -1;
    }

    if (pick >= 0)
        runPick (pick, local);

    if (autoLocation)
        returnToAutomaticLocation (local);
}

void WeatherService::beginSearch (const juce::String& text)
{
    const juce::ScopedLock guard (statusLock);
    if (!status.hasWeather)
        status.code = ServiceState::Locating;
    status.searchState = SearchState::Searching;
    status.searchText = text;
}

void WeatherService::runSearch (const juce::String& text, Settings& local)
{
    beginSearch (text);

    const auto failed = [this, &text]
    {
        clearCandidates();
        setSearchState (SearchState::NotFound, text);
    };

    const auto typed = text.toStdString();
    const auto query = parsePlaceQuery (typed);
    if (query.name.empty())
        return failed();

    const std::string language = holdsNonAscii (typed) ? "ja,en" : "en";

    std::vector<PlaceCandidate> found;
    if (!searchPlaces (query.join (true), language, found))
        return failed();

    // The geocoder may not know the place under the qualifiers typed; the name alone is then asked once,
    // and its answer is always shown as a list.
    bool repeated = false;
    if (found.empty() && !query.qualifiers.empty())
    {
        if (!searchPlaces (query.join (false), language, found))
            return failed();
        repeated = true;
    }

    const auto ranked = rankCandidates (found, query.name);
    if (ranked.empty())
        return failed();

    if (!repeated && takesBestAtOnce (found, ranked, query))
    {
        if (!takePlace (found[(size_t) ranked.front()], local))
            failed();
        return;
    }

    std::vector<PlaceCandidate> list;
    for (const auto index : ranked)
        list.push_back (found[(size_t) index]);
    publishCandidates (text, list);
}

void WeatherService::runPick (int index, Settings& local)
{
    PlaceCandidate picked;
    if (!getCandidate (index, picked))
        return;

    setStatus (ServiceState::Locating);
    takePlace (picked, local);
}

bool WeatherService::takePlace (const PlaceCandidate& candidate, Settings& local)
{
    const auto place = locationFromCandidate (candidate);
    if (!place.valid)
        return false;

    local.autoLocation = false;
    local.location = place;
    saveLocationSettings (local);
    clearCandidates();
    setSearchState (SearchState::Idle, {});
    return true;
}

void WeatherService::returnToAutomaticLocation (Settings& local)
{
    local.autoLocation = true;

    // A chosen city is forgotten; a place located by IP stays and is located again when it is stale.
    if (local.location.source != "auto")
        local.location = Location();

    saveLocationSettings (local);
    clearCandidates();
    setSearchState (SearchState::Idle, {});
}

//==============================================================================
void WeatherService::requestSearch (const juce::String& text)
{
    {
        const juce::ScopedLock guard (requestLock);
        pendingSearch = text;
    }
    wake();
}

void WeatherService::requestPick (int index)
{
    {
        const juce::ScopedLock guard (requestLock);
        pendingPick = index;
    }
    wake();
}

void WeatherService::requestAutoLocation()
{
    {
        const juce::ScopedLock guard (requestLock);
        pendingAutoLocation = true;
    }
    wake();
}

void WeatherService::wake()
{
    ensureStarted();
    notify();
}

void WeatherService::dismissCandidates()
{
    clearCandidates();

    const juce::ScopedLock guard (statusLock);
    if (status.searchState == SearchState::Candidates)
    {
        status.searchState = SearchState::Idle;
        status.searchText = {};
    }
}
