/*
 * Parses what was typed into the city box and orders geocoder candidates for the menu.
 * parsePlaceQuery splits the text at three kinds of comma into a name and qualifiers.
 * rankCandidates drops unusable candidates and candidates listed twice, stable-sorts the rest with
 * compareCandidates and keeps the best maxShownCandidates. takesBestAtOnce then looks at those
 * ranked indexes to decide whether the first may be taken without a menu. isSettlement and
 * candidateMatchesQuery feed both the order and that decision.
 */
#include "service/PlaceQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Two results with the same label this close are one place listed twice.
constexpr double duplicateDistanceKm = 10.0;
// Twice the mean earth radius, because the haversine result is 2·R·asin(√a).
constexpr double earthDiameterKm = 12742.0;
// π / 180.
constexpr double radiansPerDegree = 0.017453292519943295;

// The best candidate is taken without the menu only when it is at least this important (with nothing but
// the name typed) and more important than every matching rival of its kind by this factor; a rival counts
// as at least the floor.
constexpr double takeAtOnceMinImportance = 0.25;
// Example: best 0.3 and top rival 0.15 need 1.5 × 0.15 = 0.225, so the best is taken. A rival at
// 0.005 counts as 0.01, so the best then needs only 0.015.
constexpr double rivalMargin = 1.5;
constexpr double rivalImportanceFloor = 0.01;

// A result at this rank or finer is a street, a building or the like, never a settlement.
constexpr int32_t firstNonSettlementRank = 20;

bool isSpaceOrTab (char c) noexcept
{
    return c == ' ' || c == '\t';
}

std::string asciiLowerCase (std::string text)
{
    // Only ASCII letters change; the bytes of multi-byte UTF-8 characters are all 0x80 or above
    // and stay as they are.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

std::string asciiUpperCase (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');
    return text;
}

bool isOneOf (const std::string& text, std::initializer_list<const char*> words)
{
    return std::any_of (words.begin(), words.end(), [&text] (const char* word) { return text == word; });
}

// The length of the separator that starts at position i: the ASCII comma, the ideographic comma U+3001 or
// the full-width comma U+FF0C; 0 when none does.
size_t separatorAt (const std::string& text, size_t i) noexcept
{
    // The caller keeps i below the text's size, so this read is in range.
    if (text[i] == ',')
        return 1;

    // A shorter rest of the text compares unequal.
    const auto startsWith = [&text, i] (const char* bytes) { return text.compare (i, 3, bytes) == 0; };

    // Both wide commas are three bytes long in UTF-8, hence the length 3.
    if (startsWith ("\xe3\x80\x81") || startsWith ("\xef\xbc\x8c"))
        return 3;
    return 0;
}

bool isUsable (const PlaceCandidate& candidate) noexcept
{
    // Written so that a NaN coordinate fails.
    return !candidate.name.empty() && candidate.lat >= -90.0 && candidate.lat <= 90.0 &&
           candidate.lon >= -180.0 && candidate.lon <= 180.0;
}

// The haversine distance along the earth's surface between the two candidates' coordinates.
double distanceKm (const PlaceCandidate& retained, const PlaceCandidate& other)
{
    const auto phi1 = retained.lat * radiansPerDegree;
    const auto phi2 = other.lat * radiansPerDegree;
    const auto halfDeltaPhi = std::sin ((phi1 - phi2) / 2.0);
    const auto halfDeltaLambda = std::sin ((retained.lon - other.lon) * radiansPerDegree / 2.0);
    const auto a =
        halfDeltaPhi * halfDeltaPhi + std::cos (phi1) * std::cos (phi2) * halfDeltaLambda * halfDeltaLambda;
    // Rounding can push √a just above 1, where asin would give NaN, so it is clamped.
    return earthDiameterKm * std::asin (std::min (1.0, std::sqrt (a)));
}
} // namespace

std::string trimSpacesAndTabs (const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpaceOrTab (text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab (text[end - 1]))
        --end;
    // A text of nothing but spaces and tabs gives an empty string.
    return text.substr (begin, end - begin);
}

PlaceQuery parsePlaceQuery (const std::string& text)
{
    // Starts with one empty piece so the text before the first separator has somewhere to go.
    // "Paris, TX" gives "Paris" and " TX", and a trailing comma adds an empty piece.
    std::vector<std::string> pieces (1);
    for (size_t i = 0; i < text.size();)
    {
        if (const auto separatorLength = separatorAt (text, i); separatorLength > 0)
        {
            pieces.emplace_back();
            i += separatorLength;
            continue;
        }
        pieces.back() += text[i++];
    }

    PlaceQuery query;
    bool haveName = false;
    for (const auto& piece : pieces)
    {
        auto trimmed = trimSpacesAndTabs (piece);
        // Empty pieces are skipped, so ",,Paris" still gives the name "Paris". An empty or
        // all-comma text gives an empty name and no qualifiers.
        if (trimmed.empty())
            continue;

        if (haveName)
        {
            query.qualifiers.push_back (std::move (trimmed));
        }
        else
        {
            query.name = std::move (trimmed);
            haveName = true;
        }
    }
    return query;
}

std::string PlaceQuery::join (bool withQualifiers) const
{
    auto joined = name;
    if (withQualifiers)
        for (const auto& qualifier : qualifiers)
            joined += ", " + qualifier;
    return joined;
}

std::string PlaceCandidate::label() const
{
    auto text = name;
    // A locality equal to the name or to the region is left out. Name "Oslo", locality "Oslo",
    // region "Oslo" and code "no" give "Oslo, NO".
    if (!locality.empty() && locality != name && locality != region)
        text += ", " + locality;
    if (!region.empty() && region != name)
        text += ", " + region;
    if (!countryCode.empty())
        text += ", " + asciiUpperCase (countryCode);
    return text;
}

bool PlaceCandidate::isSettlement() const
{
    // A rank of 0 or less is taken as no rank given (the default). Only the address type decides
    // then, and an empty type counts as a settlement.
    if (placeRank <= 0)
        return addressType.empty() || isOneOf (addressType, { "city", "town", "village", "municipality",
                                                              "city_district", "borough" });

    // Ranks 1 to 19 are settlements unless the type names a wider division.
    if (placeRank < firstNonSettlementRank)
        return !isOneOf (addressType, { "county", "state", "province", "region" });

    return false;
}

bool candidateMatchesQuery (const std::string& queryName, const PlaceCandidate& candidate)
{
    // An empty or blank typed name never matches.
    const auto query = asciiLowerCase (trimSpacesAndTabs (queryName));
    const auto own = asciiLowerCase (candidate.rawName.empty() ? candidate.name : candidate.rawName);
    // A prefix test: "par" matches "Paris". An own name shorter than the typed one compares
    // unequal.
    return !query.empty() && own.compare (0, query.size(), query) == 0;
}

bool compareCandidates (const std::vector<PlaceCandidate>& candidates, const std::string& queryName, int a,
                        int b)
{
    const auto& first = candidates[(size_t) a];
    const auto& second = candidates[(size_t) b];

    // The three keys are tried in turn, so this is a strict weak ordering as std::stable_sort
    // needs.
    const bool firstSettles = first.isSettlement();
    if (firstSettles != second.isSettlement())
        return firstSettles;

    const bool firstMatches = candidateMatchesQuery (queryName, first);
    if (firstMatches != candidateMatchesQuery (queryName, second))
        return firstMatches;

    // Equal importance gives false both ways, so the sort keeps such candidates in the answer's
    // order.
    return first.importance > second.importance;
}

std::vector<int> rankCandidates (const std::vector<PlaceCandidate>& candidates, const std::string& queryName)
{
    std::vector<int> ranked;
    std::vector<std::string> retainedLabels;

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& candidate = candidates[i];
        if (!isUsable (candidate))
            continue;

        auto label = candidate.label();
        bool duplicate = false;
        // ranked and retainedLabels grow together, so ranked[r] is the candidate whose label is
        // retainedLabels[r]. Only the same label within 10 km is a duplicate, and the earlier
        // candidate is the one kept.
        for (size_t r = 0; r < retainedLabels.size() && !duplicate; ++r)
            duplicate = retainedLabels[r] == label &&
                        distanceKm (candidates[(size_t) ranked[r]], candidate) < duplicateDistanceKm;

        if (duplicate)
            continue;

        ranked.push_back ((int) i);
        retainedLabels.push_back (std::move (label));
    }

    // A stable sort, so candidates that compare equal keep the geocoder's order.
    std::stable_sort (ranked.begin(), ranked.end(),
                      [&] (int a, int b) { return compareCandidates (candidates, queryName, a, b); });

    // The cut comes after sorting, so the best candidates are the ones kept.
    if (ranked.size() > maxShownCandidates)
        ranked.resize (maxShownCandidates);
    return ranked;
}

bool takesBestAtOnce (const std::vector<PlaceCandidate>& candidates, const std::vector<int>& ranked,
                      const PlaceQuery& query)
{
    // Relies on ranked being non-empty.
    const auto& best = candidates[(size_t) ranked.front()];
    const bool settles = best.isSettlement();

    if (!candidateMatchesQuery (query.name, best))
        return false;

    // With qualifiers typed, the best needs neither to be a settlement nor to reach the minimum
    // importance. It still must match and clear its rivals.
    if (query.qualifiers.empty() && (!settles || best.importance < takeAtOnceMinImportance))
        return false;

    bool hasRival = false;
    double topRivalImportance = -std::numeric_limits<double>::infinity();
    // Index 0 is the best itself. Only candidates of the same kind that also match the typed name
    // are rivals.
    for (size_t i = 1; i < ranked.size(); ++i)
    {
        const auto& other = candidates[(size_t) ranked[i]];
        if (other.isSettlement() == settles && candidateMatchesQuery (query.name, other))
        {
            hasRival = true;
            topRivalImportance = std::max (topRivalImportance, other.importance);
        }
    }

    // With no rival the best is always taken. Otherwise it needs at least 1.5 times the larger of
    // the top rival's importance and the floor.
    return !(hasRival && best.importance < rivalMargin * std::max (rivalImportanceFloor, topRivalImportance));
}
