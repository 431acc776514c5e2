#include "service/PlaceNaming.h"

#include "service/Forecast.h"
#include "service/JsonReading.h"
#include "service/PlaceCandidate.h"
#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "shared/OutsideText.h"

// clang-format off
const std::array<GeocoderLanguage, 37> geocoderLanguages { {
    { "JP", "ja" },
    { "KR", "ko" },
    { "CN", "zh" }, { "TW", "zh" }, { "HK", "zh" }, { "MO", "zh" },
    { "TH", "th" },
    { "VN", "vi" },
    { "ID", "id" },
    { "RU", "ru" },
    { "UA", "uk" },
    { "DE", "de" }, { "AT", "de" },
    { "FR", "fr" },
    { "ES", "es" }, { "MX", "es" }, { "AR", "es" }, { "CL", "es" }, { "CO", "es" }, { "PE", "es" },
    { "IT", "it" },
    { "PT", "pt" }, { "BR", "pt" },
    { "TR", "tr" },
    { "PL", "pl" },
    { "NL", "nl" },
    { "SE", "sv" },
    { "DK", "da" },
    { "FI", "fi" },
    { "CZ", "cs" },
    { "GR", "el" },
    { "HU", "hu" },
    { "RO", "ro" },
    { "IL", "he" },
    { "SA", "ar" }, { "EG", "ar" }, { "AE", "ar" },
} };
// clang-format on

namespace
{
// The local name of Tokyo, for the fixed fallback place.
const char* const fallbackPlaceName = "\xe6\x9d\xb1\xe4\xba\xac";

const std::string& firstNonEmpty (std::initializer_list<const std::string*> texts)
{
    static const std::string none;
    for (const auto* text : texts)
        if (!text->empty())
            return *text;
    return none;
}

// The district, when the address names one apart from its city, town, village or municipality.
std::string districtOf (const PlaceAddress& address)
{
    const auto& place =
        firstNonEmpty ({ &address.city, &address.town, &address.village, &address.municipality });
    if (place.empty())
        return {};

    for (const auto* district : { &address.city_district, &address.county, &address.borough })
        if (!district->empty() && *district != place)
            return *district;
    return {};
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::String reversePath (const Location& place, const std::string& language)
{
    return fromUtf8 ("reverse?format=jsonv2&zoom=12&addressdetails=1&lat=" + formatCoordinate (place.lat) +
                     "&lon=" + formatCoordinate (place.lon) + "&accept-language=" + language);
}

juce::String lookupPath (const juce::String& osmReference, const std::string& language)
{
    return "lookup?format=jsonv2&osm_ids=" + osmReference + "&accept-language=" + fromUtf8 (language);
}
} // namespace

std::string geocoderLanguageForCountry (const std::string& countryCode)
{
    std::string code = countryCode;
    for (auto& c : code)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');

    for (const auto& row : geocoderLanguages)
        if (code == row.country)
            return row.language;
    return "en";
}

bool readReverseAnswer (const juce::String& body, ReverseAnswer& answer)
{
    const auto parsed = parseJson (body);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || object->hasProperty ("error"))
        return false;

    const auto address = parseAddress (object->getProperty ("address"));
    auto settlement = address.settlement();
    if (settlement.empty())
        return false;

    answer.settlement = std::move (settlement);
    answer.district = districtOf (address);
    answer.countryCode = address.country_code;
    return true;
}

bool readLookupName (const juce::String& body, juce::String& name)
{
    const auto parsed = parseJson (body);
    const auto* elements = parsed.getArray();
    if (elements == nullptr || elements->isEmpty())
        return false;

    auto found = readOutsideText (elements->getReference (0), { "name" });
    if (found.isEmpty())
        return false;

    name = std::move (found);
    return true;
}

bool isOsmReference (const juce::String& text)
{
    if (text.length() < 2 || !(text[0] == 'N' || text[0] == 'W' || text[0] == 'R'))
        return false;

    return text.substring (1).containsOnly ("0123456789");
}

juce::String osmReferenceOf (const PlaceCandidate& candidate)
{
    if (candidate.osmType == 0 || candidate.osmId == 0)
        return {};

    // The reference goes into a request unescaped, so a type or number of any other form is left out.
    const auto reference = juce::String::charToString ((juce::juce_wchar) (unsigned char) candidate.osmType) +
                           juce::String (candidate.osmId);
    return isOsmReference (reference) ? reference : juce::String();
}

//==============================================================================
void WeatherService::nameLocation (Location& place)
{
    if (place.source == "default")
    {
        place.name = juce::String::fromUTF8 (fallbackPlaceName);
        place.country = "JP";
        place.nameOk = true;
        return;
    }

    // The place's country decides the language; when it is unknown, the first answer tells it, and the
    // request is made once more in that country's language.
    auto workingCountry = place.country;
    ReverseAnswer answer;
    for (;;)
    {
        const auto language = geocoderLanguageForCountry (workingCountry.toStdString());

        juce::String body;
        if (!geocoderGet (reversePath (place, language), body) || !readReverseAnswer (body, answer))
            return;

        const auto answerCountry = fromUtf8 (answer.countryCode);
        if (workingCountry.length() == 2 || answerCountry.length() != 2)
            break;

        workingCountry = answerCountry;
        if (geocoderLanguageForCountry (workingCountry.toStdString()) == language)
            break;
    }

    const auto answerCountry = fromUtf8 (answer.countryCode);
    const auto finalCountry = answerCountry.length() == 2 ? answerCountry : workingCountry;
    if (finalCountry.length() == 2)
        place.country = finalCountry;

    const bool chosenCity = place.source == "city";
    if (chosenCity && place.detail.isNotEmpty() && place.detailOsm.isNotEmpty())
    {
        // A reference of any other form never goes into a request: the lookup then fails like an unusable
        // answer.
        if (!isOsmReference (place.detailOsm))
            return;

        juce::String body, ownName;
        if (!geocoderGet (
                lookupPath (place.detailOsm, geocoderLanguageForCountry (place.country.toStdString())),
                body) ||
            !readLookupName (body, ownName))
            return;

        place.detail = ownName;
    }

    const auto settlement = fromUtf8 (answer.settlement);
    const auto primary = chosenCity ? place.detail : fromUtf8 (answer.district);
    // Each part is bounded as it was read; the name made of two is bounded again, so that the name in use
    // is the one the settings file keeps.
    place.name = cleanOutsideText (primary.isNotEmpty() && primary != settlement ? primary + ", " + settlement
                                                                                 : settlement);
    place.nameOk = true;
}

Location WeatherService::locationFromCandidate (const PlaceCandidate& candidate)
{
    Location place;
    if (!isValidCoordinate (candidate.lat, candidate.lon))
        return place;

    // The stored place is the rounded one, and the settings file refuses (0, 0): a candidate within half a
    // hundredth of it would be saved and then lost.
    const auto lat = roundToHundredth (candidate.lat);
    const auto lon = roundToHundredth (candidate.lon);
    if (!isValidCoordinate (lat, lon))
        return place;

    place.valid = true;
    place.lat = lat;
    place.lon = lon;
    place.name = candidate.name.empty() ? juce::String ("Unknown") : fromUtf8 (candidate.name);
    place.source = "city";
    place.country = fromUtf8 (candidate.countryCode).toUpperCase();
    place.geoId = 0;
    place.detail = fromUtf8 (!candidate.rawName.empty() ? candidate.rawName : candidate.name);

    place.detailOsm = osmReferenceOf (candidate);
    place.nameOk = false;
    place.time = juce::Time::currentTimeMillis();

    nameLocation (place);
    return place;
}
