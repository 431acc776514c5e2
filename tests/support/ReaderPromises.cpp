/*
 * Checks, for any bytes, the promises the readers of outside JSON make: brokenPromises decodes the
 * bytes once, parses them once, and runs every check. Each check writes one line per broken
 * promise into a shared stream, so an empty result means all held. Refusals are tested with
 * sentinel values: outputs are preset to unusual contents, and a reader that returns false must
 * leave them equal. seedTexts and mutated supply the inputs, valid answers changed by one to four
 * random edits.
 */
#include "support/ReaderPromises.h"

#include "service/Forecast.h"
#include "service/IpLocation.h"
#include "service/JsonReading.h"
#include "service/PlaceNaming.h"
#include "service/PlaceQuery.h"
#include "service/SettingsFile.h"
#include "shared/OutsideText.h"

#include <cmath>
#include <sstream>

namespace ReaderPromises
{
namespace
{
bool inRange (float value, float lower, float upper)
{
    // The bounds are inclusive, and the finiteness test rejects NaN and infinities before any
    // comparison.
    return std::isfinite (value) && value >= lower && value <= upper;
}

// Every text a reader keeps is already as a text from outside is kept: no control characters, bounded.
bool isKeptClean (const std::string& text)
{
    // Cleaning a kept text must change nothing; if cleanOutsideText would alter it, the reader
    // kept control characters or too many bytes.
    return cleanOutsideText (std::string_view (text)) == text;
}

bool isKeptClean (const juce::String& text)
{
    return cleanOutsideText (text) == text;
}

void checkParseJson (const juce::var& parsed, std::ostream& broken)
{
    // Whatever the input, parseJson may only give void, an object or an array, never a bare
    // number, string or boolean.
    if (!(parsed.isVoid() || parsed.isObject() || parsed.isArray()))
        broken << "parseJson gave a value that is neither void, an object nor an array\n";
}

// A reading whose every field differs from the defaults, to see whether a refusal touched it.
ForecastReading unusualReading()
{
    ForecastReading reading;
    reading.temperature2m = -7.5;
    reading.relativeHumidity2m = 11.0;
    reading.rain = 1.25;
    reading.weatherCode = 61;
    reading.isDay = 0;
    return reading;
}

void checkForecast (const juce::String& body, std::ostream& broken)
{
    // Starting from the unusual values lets a refusal be checked by comparing against a fresh
    // copy.
    auto reading = unusualReading();
    if (!parseForecast (body, reading))
    {
        const auto untouched = unusualReading();
        if (reading.temperature2m != untouched.temperature2m || reading.rain != untouched.rain ||
            reading.weatherCode != untouched.weatherCode || reading.isDay != untouched.isDay)
            broken << "parseForecast refused the answer but changed the reading\n";
        return;
    }

    // After an accepted answer, every raw field must be finite, even before the conversion clamps
    // it.
    for (const auto value :
         { reading.temperature2m, reading.relativeHumidity2m, reading.rain, reading.showers, reading.snowfall,
           reading.cloudCover, reading.pressureMsl, reading.windSpeed10m, reading.windGusts10m })
        if (!std::isfinite (value))
            broken << "parseForecast accepted a value that is not finite\n";

    const auto o = reading.toObservation();
    // These are the ranges the observation must stay inside. The gust's lower bound is the wind
    // itself, so a gust weaker than the wind counts as broken.
    if (!(inRange (o.temperature, -20.0f, 45.0f) && inRange (o.precipitation, 0.0f, 30.0f) &&
          inRange (o.snowfall, 0.0f, 5.0f) && inRange (o.wind, 0.0f, 30.0f) &&
          inRange (o.gust, o.wind, 45.0f) && inRange (o.humidity, 0.0f, 100.0f) &&
          inRange (o.cloudCover, 0.0f, 100.0f) && inRange (o.pressure, 950.0f, 1050.0f) && o.condition >= 0 &&
          o.condition <= 2))
        broken << "parseForecast gave an observation outside its clamps\n";
}

void checkIpLocation (const juce::var& answer, std::ostream& broken)
{
    // -1000 is no latitude or longitude, and "untouched" no real name, so any write on refusal
    // shows.
    double lat = -1000.0, lon = -1000.0;
    juce::String name = "untouched", country = "untouched";
    if (!parseIpLocation (answer, lat, lon, name, country))
    {
        if (lat != -1000.0 || lon != -1000.0 || name != "untouched" || country != "untouched")
            broken << "parseIpLocation refused the answer but changed its outputs\n";
        return;
    }

    if (!isValidCoordinate (lat, lon))
        broken << "parseIpLocation accepted coordinates that are no valid place\n";
    // An empty country is allowed; otherwise it must be exactly two characters.
    if (country.isNotEmpty() && country.length() != 2)
        broken << "parseIpLocation gave a country code that is not two letters\n";
    if (!isKeptClean (name) || !isKeptClean (country))
        broken << "parseIpLocation kept a text with control characters or past the bound\n";
}

Settings sentinelSettings()
{
    Settings settings;
    settings.autoLocation = false;
    settings.language = LanguageModes::japanese;
    settings.location.valid = true;
    settings.location.lat = 12.34;
    settings.location.lon = 56.78;
    settings.location.name = "Sentinel";
    settings.hasLastWeather = true;
    settings.lastWeatherTime = 42;
    return settings;
}

void checkSettings (const std::string& bytes, const juce::File& file, std::ostream& broken)
{
    // The directory is created so the first write works in a fresh folder. A failed write is
    // reported, and the loader is not run on stale contents.
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData (bytes.data(), bytes.size()))
    {
        broken << "could not write the settings file\n";
        return;
    }

    // The record starts from sentinel values, so a refusing loadSettings can be caught writing
    // into it.
    auto settings = sentinelSettings();
    if (!loadSettings (file, settings))
    {
        const auto untouched = sentinelSettings();
        if (settings.autoLocation != untouched.autoLocation || settings.language != untouched.language ||
            settings.location.lat != untouched.location.lat ||
            settings.location.name != untouched.location.name ||
            settings.lastWeatherTime != untouched.lastWeatherTime)
            broken << "loadSettings refused the file but changed the record\n";
        return;
    }

    const auto& place = settings.location;
    // Coordinates are checked only when the place claims to be valid.
    if (place.valid && !isValidCoordinate (place.lat, place.lon))
        broken << "loadSettings read a place with invalid coordinates\n";
    // A geocoder id in the file must never survive loading.
    if (place.geoId != 0)
        broken << "loadSettings kept a geocoder id\n";
    for (const auto* text : { &place.name, &place.source, &place.country, &place.detail, &place.detailOsm })
        if (!isKeptClean (*text))
            broken << "loadSettings kept a text with control characters or past the bound\n";

    // The stored observation, its coordinates and its time are checked only when the record says
    // there is one; the time must be positive.
    if (settings.hasLastWeather)
    {
        const auto& o = settings.lastWeather;
        for (const auto value : { o.temperature, o.precipitation, o.snowfall, o.wind, o.gust, o.humidity,
                                  o.cloudCover, o.pressure })
            if (!std::isfinite (value))
                broken << "loadSettings read a stored observation that is not finite\n";
        if (!std::isfinite (settings.lastWeatherLat) || !std::isfinite (settings.lastWeatherLon))
            broken << "loadSettings read stored coordinates that are not finite\n";
        if (o.condition < 0 || o.condition > 2)
            broken << "loadSettings read a condition outside 0..2\n";
        if (settings.lastWeatherTime <= 0)
            broken << "loadSettings kept an observation without a time\n";
    }
}
void checkSearchAnswer (const juce::String& body, std::ostream& broken)
{
    std::vector<PlaceCandidate> found;
    // The return value is ignored: whatever readSearchAnswer says, everything it put into found
    // must keep the bounds below.
    readSearchAnswer (body, found);
    if (found.size() > (size_t) maxSearchResults)
        broken << "readSearchAnswer read more results than a search asks for\n";

    for (const auto& candidate : found)
    {
        if (!std::isfinite (candidate.lat) || !std::isfinite (candidate.lon) ||
            !std::isfinite (candidate.importance))
            broken << "readSearchAnswer read a number that is not finite\n";

        for (const auto* text : { &candidate.name, &candidate.countryCode, &candidate.region,
                                  &candidate.locality, &candidate.rawName, &candidate.addressType })
            if (!isKeptClean (*text))
                broken << "readSearchAnswer kept a text with control characters or past the bound\n";

        const auto reference = osmReferenceOf (candidate);
        // An empty reference is allowed. A non-empty one must have a form that isOsmReference
        // accepts.
        if (reference.isNotEmpty() && !isOsmReference (reference))
            broken << "a candidate gave an object reference that a lookup request cannot carry\n";
    }

    // The query is parsed from the same body, so the ranking sees an arbitrary, often garbled
    // name.
    const auto query = parsePlaceQuery (body.toStdString());
    const auto ranked = rankCandidates (found, query.name);
    if (ranked.size() > maxShownCandidates)
        broken << "rankCandidates kept more than the menu shows\n";

    // The flags catch an index given twice. The first bad index ends the check, since the later
    // checks would read outside found.
    std::vector<bool> seen (found.size(), false);
    for (const auto index : ranked)
    {
        if (index < 0 || (size_t) index >= found.size() || seen[(size_t) index])
        {
            broken << "rankCandidates gave an index out of range or twice\n";
            return;
        }
        seen[(size_t) index] = true;

        const auto& candidate = found[(size_t) index];
        // std::abs is also false for NaN, so a candidate with NaN coordinates fails this test too.
        if (candidate.name.empty() ||
            !(std::abs (candidate.lat) <= 90.0 && std::abs (candidate.lon) <= 180.0))
            broken << "rankCandidates kept a candidate without a name or a place on earth\n";
    }

    // Its result is not checked; the call only has to complete for any ranked list of arbitrary
    // candidates.
    if (!ranked.empty())
        takesBestAtOnce (found, ranked, query);
}

void checkNamingAnswers (const juce::String& body, std::ostream& broken)
{
    ReverseAnswer answer;
    // The preset settlement shows whether a refusing readReverseAnswer wrote to the output.
    answer.settlement = "untouched";
    if (readReverseAnswer (body, answer))
    {
        if (answer.settlement.empty())
            broken << "readReverseAnswer accepted an answer without a settlement\n";
        if (!isKeptClean (answer.settlement) || !isKeptClean (answer.district) ||
            !isKeptClean (answer.countryCode))
            broken << "readReverseAnswer kept a text with control characters or past the bound\n";
    }
    else if (answer.settlement != "untouched" || !answer.district.empty() || !answer.countryCode.empty())
    {
        broken << "readReverseAnswer refused the answer but changed its output\n";
    }

    juce::String name = "untouched";
    // Accepted means the name must not be empty; refused means it must still be the sentinel.
    if (readLookupName (body, name) ? name.isEmpty() : name != "untouched")
        broken << "readLookupName gave an empty name or changed it on refusing\n";
    // This holds in both cases, since the sentinel itself passes the check.
    if (!isKeptClean (name))
        broken << "readLookupName kept a name with control characters or past the bound\n";
}
} // namespace

juce::String bodyAsReceived (const std::string& bytes)
{
    // The bytes go through a memory stream, not straight into a String, so they are decoded as a
    // received body is.
    juce::MemoryOutputStream stream;
    stream.write (bytes.data(), bytes.size());
    return stream.toString();
}

std::string brokenPromises (const std::string& bytes, const juce::File& settingsFile)
{
    std::ostringstream broken;
    const auto body = bodyAsReceived (bytes);
    // The one parse is shared: checkParseJson and checkIpLocation both take this value, while the
    // other readers get the text.
    const auto parsed = parseJson (body);

    checkParseJson (parsed, broken);
    checkForecast (body, broken);
    checkIpLocation (parsed, broken);
    checkSearchAnswer (body, broken);
    checkNamingAnswers (body, broken);
    // The settings check comes last, and it is the only one that touches the file system.
    checkSettings (bytes, settingsFile, broken);
    return broken.str();
}

std::vector<std::string> seedTexts()
{
    // One seed per reader and answer shape: a forecast, several IP-location answers (some with
    // numbers as text or padded with spaces), a search list, a single lookup, a name in escapes,
    // and a settings file with CRLF line ends.
    return {
        R"({"latitude":35.7,"longitude":139.7,"current_units":{"temperature_2m":"°C"},"current":{"time":"2026-12-14T12:00","temperature_2m":7.5,"relative_humidity_2m":81,"rain":0.4,"showers":0,"snowfall":0,"weather_code":61,"cloud_cover":100,"pressure_msl":1002.5,"wind_speed_10m":4.2,"wind_gusts_10m":9.1,"is_day":1}})",
        R"({"status":"success","country":"Japan","countryCode":"JP","regionName":"Tokyo","city":"Shinjuku","lat":35.6895,"lon":139.6917})",
        R"({"ip":"192.0.2.1","success":true,"latitude":"35.6895","longitude":" 139.69 ","region":"Kanto","country_code":"jp","connection":{"asn":1}})",
        R"({"ipVersion":4,"latitude":51.5,"longitude":-0.13,"cityName":"London","countryCode":"GB","timeZones":["Europe/London"]})",
        R"([{"place_id":1,"licence":"Data (c) OpenStreetMap contributors","osm_type":"relation","osm_id":1543125,"lat":"35.6768601","lon":"139.7638947","category":"boundary","type":"administrative","place_rank":8,"importance":0.82,"addresstype":"province","name":"Tokyo","display_name":"Tokyo, Japan","address":{"province":"Tokyo","ISO3166-2-lvl4":"JP-13","country":"Japan","country_code":"jp"}},{"place_id":2,"osm_type":"node","osm_id":"26019343","lat":35.6895,"lon":"139.6917","place_rank":16,"importance":"0.4","addresstype":"city","name":"Shinjuku","address":{"city":"Shinjuku","suburb":"Nishi-Shinjuku","state":"Tokyo","country_code":"jp"}}])",
        R"({"place_id":3,"osm_type":"way","osm_id":123,"lat":"35.67","lon":"139.48","place_rank":18,"addresstype":"city_district","name":"Fuchu","address":{"city":"Fuchu","city_district":"Koremasa","county":"Tama","borough":"B","suburb":"S","state":"Tokyo","country_code":"jp"}})",
        R"([{"place_id":4,"osm_type":"relation","osm_id":1543125,"name":"\u6771\u4eac\u90fd","address":{"state":"\u6771\u4eac\u90fd"}}])",
        "{\r\n  \"autoLocation\": false,\r\n  \"language\": \"ja\",\r\n  \"loc\": {\r\n    \"lat\": 35.68,\r\n"
        "    \"lon\": 139.77,\r\n    \"name\": \"\xe6\x9d\xb1\xe4\xba\xac\",\r\n    \"source\": \"city\",\r\n"
        "    \"country\": \"JP\",\r\n    \"geoId\": 0,\r\n    \"detail\": \"\",\r\n    \"detailOsm\": \"R1543125\",\r\n"
        "    \"nameOk\": true,\r\n    \"time\": 1700000000123,\r\n    \"coordDigits\": 2,\r\n    \"nameRule\": 2\r\n"
        "  },\r\n  \"lastWeather\": {\r\n    \"lat\": 35.68,\r\n    \"lon\": 139.77,\r\n    \"t\": 21.5,\r\n"
        "    \"r\": 0.25,\r\n    \"s\": 0.0,\r\n    \"w\": 3.5,\r\n    \"g\": 7.25,\r\n    \"h\": 64.0,\r\n"
        "    \"c\": 87.5,\r\n    \"p\": 1008.5,\r\n    \"d\": 0,\r\n    \"k\": 1,\r\n    \"time\": 1700000001234\r\n"
        "  }\r\n}",
    };
}

std::string mutated (const std::string& text, juce::Random& random)
{
    static const char* const tokens[] = {
        "[",
        "{",
        "]",
        "}",
        "\"",
        "'",
        "-",
        ",",
        ":",
        "1e400",
        "-1e400",
        "1e-400",
        "\"1e4294967297\"",
        "1e4294967297",
        "99999999999999999999",
        "NaN",
        "\"NaN\"",
        "Infinity",
        "\"-Infinity\"",
        "null",
        "true",
        "\"\"",
        "\"-\"",
        "\"1.2.3\"",
        "\xef\xbb\xbf",
        "\xff",
        "\xc3",
        "\\u0000",
        "\\ud800",
        "0",
        "-0",
        "\"e\"",
        "[-\",",
    };

    auto result = text;
    // nextInt (4) gives 0 to 3, so each call makes 1 to 4 edits, applied one after another to the
    // growing or shrinking copy.
    const int edits = 1 + random.nextInt (4);
    for (int i = 0; i < edits; ++i)
    {
        // The position may equal the size, so an insertion can also append; on an empty text it is
        // 0.
        const auto position = result.empty() ? 0 : (size_t) random.nextInt ((int) result.size() + 1);
        switch (random.nextInt (5))
        {
            case 0: // flip one byte
                // Guarded because the position may be one past the end.
                if (position < result.size())
                    result[position] = (char) random.nextInt (256);
                break;
            case 1: // cut a span
                // erase stops at the end of the text. Since the position never passes the size, it
                // never throws; a length of 0 leaves the text as it was.
                result.erase (position, (size_t) random.nextInt (16));
                break;
            case 2: // a token
                result.insert (position, tokens[random.nextInt ((int) std::size (tokens))]);
                break;
            case 3: // a run of brackets, deep or shallow
                // The count is 0 to 69 or 0 to 4999 copies of one bracket kind, for shallow
                // nesting or deep nesting.
                result.insert (position, (size_t) random.nextInt (random.nextBool() ? 70 : 5000),
                               random.nextBool() ? '[' : '{');
                break;
            default: // repeat a span
                if (position < result.size())
                    result.insert (position, result.substr (position, (size_t) random.nextInt (64)));
                break;
        }
    }
    return result;
}
} // namespace ReaderPromises
