#pragma once

#include "service/PlaceCandidate.h"

#include <JuceHeader.h>

#include <array>
#include <string>

// The language the geocoder is asked in for the places of one country.
struct GeocoderLanguage
{
    const char* country; // two upper-case letters
    const char* language;
};

extern const std::array<GeocoderLanguage, 37> geocoderLanguages;

// The language of the country's row of geocoderLanguages, the code's ASCII letters upper-cased first; "en"
// for every other code, an empty one included.
std::string geocoderLanguageForCountry (const std::string& countryCode);

// What the naming takes from a reverse answer.
struct ReverseAnswer
{
    std::string settlement;  // first non-empty of city, town, village, municipality, city_district, suburb
    std::string district;    // city_district, county or borough, unless it repeats the city
    std::string countryCode; // upper-cased
};

// False unless the body is a JSON object without an "error" property whose address names a settlement.
bool readReverseAnswer (const juce::String& body, ReverseAnswer& answer);

// The "name" of the first element of a lookup answer, cleaned and bounded; false unless the body is a
// non-empty JSON array whose first element has a "name" text that is not empty once cleaned.
bool readLookupName (const juce::String& body, juce::String& name);

// An object reference as the lookup takes it: N, W or R followed by decimal digits. Only this form is ever
// put into a lookup request, so a stored or answered value can never add to its address.
bool isOsmReference (const juce::String& text);

// The candidate's object reference as a lookup takes it: its type letter and number; empty when it has
// none, or one of any other form.
juce::String osmReferenceOf (const PlaceCandidate& candidate);
