#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <string>
#include <vector>

// The "address" object of one geocoder result; a key that is missing or holds no text reads as empty. Every
// text is cleaned and bounded as a text from outside (cleanOutsideText).
struct PlaceAddress
{
    std::string city;
    std::string town;
    std::string village;
    std::string municipality;
    std::string city_district;
    std::string county;
    std::string borough;
    std::string suburb;
    std::string state;
    std::string province;
    std::string region;
    std::string country_code; // upper-cased

    // The first non-empty of city, town, village, municipality, city_district, suburb.
    std::string settlement() const;
};

// One place found by a city search. Texts are UTF-8, cleaned and bounded as they were read.
struct PlaceCandidate
{
    juce::int64 osmId = 0;
    double lat = 0.0;
    double lon = 0.0;
    std::string name;
    std::string countryCode;
    std::string region;
    std::string locality;
    char osmType = 0; // 'N', 'W', 'R' as the geocoder gives it, 0 when it gave none
    std::string rawName;
    std::string addressType;
    int32_t placeRank = 0;
    double importance = 0.0;

    // "name, locality, region, CC", leaving out what would repeat.
    std::string label() const;

    // A city, town, village or the like rather than a region or a single feature.
    bool isSettlement() const;
};

// A void or non-object value gives an all-empty address.
PlaceAddress parseAddress (const juce::var& address);

// The geocoder never sends more than a search asks for; reading no more than that keeps a hostile answer
// from costing the ranking quadratic time.
inline constexpr int maxSearchResults = 20;

// Appends the results of a search answer that have readable coordinates, at most maxSearchResults of them.
// An answer that is no JSON array appends nothing.
void readSearchAnswer (const juce::String& body, std::vector<PlaceCandidate>& candidates);
