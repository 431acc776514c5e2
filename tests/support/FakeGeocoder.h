#pragma once

#include "service/WeatherService.h"
#include "support/FakeHttpServer.h"

#include <JuceHeader.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Reaches the one member that only the service thread otherwise touches: the start of the last geocoder
// request, which a clock that went back leaves in the future.
struct WeatherServiceTestAccess
{
    static juce::int64& lastGeocoderRequest (WeatherService& service) { return service.lastGeocoderRequest; }
};

// One result of a search answer as the geocoder sends it.
struct SearchResult
{
    std::string name;
    double lat = 0.0;
    double lon = 0.0;
    double importance = 0.5;
    int placeRank = 16;
    std::string addressType = "city";
    std::string osmType = "relation";
    long long osmId = 0;
    std::vector<std::pair<std::string, std::string>> address; // key, value
};

inline std::string jsonText (const std::string& text)
{
    return juce::JSON::toString (juce::var (juce::String::fromUTF8 (text.c_str())), true).toStdString();
}

inline std::string addressObject (const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i > 0 ? "," : "") + jsonText (fields[i].first) + ":" + jsonText (fields[i].second);
    return out + "}";
}

inline std::string searchAnswer (const std::vector<SearchResult>& results)
{
    std::ostringstream out;
    out.precision (17);
    out << "[";
    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& r = results[i];
        out << (i > 0 ? "," : "") << R"({"place_id":)" << 100 + i << R"(,"osm_type":)" << jsonText (r.osmType)
            << R"(,"osm_id":)" << r.osmId << R"(,"lat":")" << r.lat << R"(","lon":")" << r.lon
            << R"(","category":"boundary","type":"administrative","place_rank":)" << r.placeRank
            << R"(,"importance":)" << r.importance << R"(,"addresstype":)" << jsonText (r.addressType)
            << R"(,"name":)" << jsonText (r.name) << R"(,"display_name":"ignored","address":)"
            << addressObject (r.address) << "}";
    }
    out << "]";
    return out.str();
}

inline std::string reverseAnswer (const std::vector<std::pair<std::string, std::string>>& address)
{
    return R"({"place_id":1,"lat":"35.68","lon":"139.76","name":"ignored","address":)" +
           addressObject (address) + "}";
}

inline std::string lookupAnswer (const std::string& name)
{
    return R"([{"place_id":1,"osm_type":"relation","name":)" + jsonText (name) + "}]";
}

// The names of the query parameters in the order in which the request line carries them.
inline std::vector<std::string> parameterOrder (const RecordedRequest& request)
{
    std::vector<std::string> names;
    const auto query = request.target.find ('?');
    if (query == std::string::npos)
        return names;

    std::istringstream pairs (request.target.substr (query + 1));
    for (std::string pair; std::getline (pairs, pair, '&');)
        names.push_back (pair.substr (0, pair.find ('=')));
    return names;
}

inline juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}
