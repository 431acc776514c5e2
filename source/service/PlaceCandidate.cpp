/*
 * Turns one geocoder search answer into PlaceCandidate records. parseAddress reads the texts of a
 * result's "address" object through readOutsideText, and settlement picks the first filled place
 * level from them. readSearchAnswer combines that address with the result's own fields
 * (coordinates, id, type, name, rank, importance) to fill the shown name, region and locality. The
 * helpers in the anonymous namespace only read or reshape single values.
 */
#include "service/PlaceCandidate.h"

#include "service/JsonReading.h"

namespace
{
std::string textOf (const juce::var& object, const char* key)
{
    return readOutsideText (object, { key }).toStdString();
}

// Returns a reference, so the empty result is a function-local static that stays valid after the
// call.
const std::string& firstNonEmpty (std::initializer_list<const std::string*> texts)
{
    static const std::string none;
    for (const auto* text : texts)
        if (!text->empty())
            return *text;
    return none;
}

char osmTypeLetter (const std::string& osmType) noexcept
{
    if (osmType.empty())
        return 0;

    const auto first = osmType.front();
    // Only an ASCII lower-case first byte is upper-cased, so "way" gives 'W' and "node" gives 'N'.
    // Any other first byte is kept as it is.
    return first >= 'a' && first <= 'z' ? (char) (first - 'a' + 'A') : first;
}

juce::var propertyOf (const juce::var& object, const char* key)
{
    // A value that is no object (void, array or text) gives a void var, and parseAddress turns
    // that into an all-empty address.
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (key);
    return {};
}
} // namespace

std::string PlaceAddress::settlement() const
{
    // The order sets the priority: an address with town "A" and suburb "B" gives "A". County,
    // state and the other wider divisions never count.
    return firstNonEmpty ({ &city, &town, &village, &municipality, &city_district, &suburb });
}

PlaceAddress parseAddress (const juce::var& address)
{
    PlaceAddress read;
    if (address.getDynamicObject() == nullptr)
        return read;

    read.city = textOf (address, "city");
    read.town = textOf (address, "town");
    read.village = textOf (address, "village");
    read.municipality = textOf (address, "municipality");
    read.city_district = textOf (address, "city_district");
    read.county = textOf (address, "county");
    read.borough = textOf (address, "borough");
    read.suburb = textOf (address, "suburb");
    read.state = textOf (address, "state");
    read.province = textOf (address, "province");
    read.region = textOf (address, "region");
    // Upper-cased as a juce::String before the conversion, so the candidate's country code is
    // already upper-case.
    read.country_code = readOutsideText (address, { "country_code" }).toUpperCase().toStdString();
    return read;
}

void readSearchAnswer (const juce::String& body, std::vector<PlaceCandidate>& candidates)
{
    const auto answer = parseJson (body);
    const auto* results = answer.getArray();
    if (results == nullptr)
        return;

    int taken = 0;
    for (const auto& result : *results)
    {
        // taken counts only appended candidates, so results skipped for their coordinates do not
        // use up the limit.
        if (taken == maxSearchResults)
            break;

        PlaceCandidate candidate;
        // A result lacking either coordinate is dropped whole, even when it has a name.
        if (!readNumber (result, { "lat" }, candidate.lat) || !readNumber (result, { "lon" }, candidate.lon))
            continue;

        double number = 0.0;
        if (readNumber (result, { "osm_id" }, number))
            candidate.osmId = saturatingInt64 (number);

        const auto address = parseAddress (propertyOf (result, "address"));
        const auto settlement = address.settlement();

        candidate.osmType = osmTypeLetter (textOf (result, "osm_type"));
        candidate.rawName = textOf (result, "name");
        candidate.addressType = textOf (result, "addresstype");
        if (readNumber (result, { "place_rank" }, number))
            candidate.placeRank = saturatingInt32 (number);

        // Without a name of its own, the result is shown under its settlement.
        candidate.name = !candidate.rawName.empty() ? candidate.rawName : settlement;
        candidate.countryCode = address.country_code;
        candidate.region = firstNonEmpty ({ &address.state, &address.province, &address.region });
        // When the settlement is the shown name (a city result named as its city), the suburb is
        // used instead. The label then leaves out an empty or repeating locality.
        candidate.locality =
            !settlement.empty() && settlement != candidate.name ? settlement : address.suburb;
        readNumber (result, { "importance" }, candidate.importance);

        // Appends to the vector, so candidates it already held stay in front.
        candidates.push_back (std::move (candidate));
        ++taken;
    }
}
