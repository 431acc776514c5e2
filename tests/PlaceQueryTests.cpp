/*
 * Checks the free functions that turn typed text into a name and qualifiers, label and classify
 * geocoder candidates, rank them, and decide whether the best can be taken without a menu. The
 * helpers build candidates with importance 0.5, rank 16 and type "city" by default, and
 * nonSettlement only swaps the type to "state". The last test follows the call order the code
 * needs: parse the text, rank on query.name, then pass the same candidates and ranked indices to
 * takesBestAtOnce.
 */
#include "service/PlaceQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Multi-byte separators, written as bytes so the tests exercise UTF-8 handling rather than single
// characters.
const std::string ideographicComma = "\xe3\x80\x81"; // U+3001
const std::string fullWidthComma = "\xef\xbc\x8c";   // U+FF0C
// Not trimmed: only ASCII space and tab count as padding, so a leading one stays in the name.
const std::string ideographicSpace = "\xe3\x80\x80"; // U+3000
// Non-ASCII names used to show that splitting and prefix matching work on UTF-8 bytes.
const std::string fuchu = "\xe5\xba\x9c\xe4\xb8\xad";
const std::string tokyo = "\xe6\x9d\xb1\xe4\xba\xac";

// Sets rawName equal to name so prefix matching, which prefers rawName, sees the same text as the
// label.
PlaceCandidate candidate (const std::string& name, double lat, double lon, double importance = 0.5,
                          int32_t placeRank = 16, const std::string& addressType = "city")
{
    PlaceCandidate c;
    c.name = name;
    c.rawName = name;
    c.lat = lat;
    c.lon = lon;
    c.importance = importance;
    c.placeRank = placeRank;
    c.addressType = addressType;
    return c;
}

PlaceCandidate nonSettlement (const std::string& name, double lat, double lon, double importance)
{
    return candidate (name, lat, lon, importance, 16, "state");
}
} // namespace

// The ASCII comma and both wide commas split pieces, and empty pieces are dropped. So ",Fuchu"
// still names Fuchu, and "Fuchu,,Tokyo, Japan" gives two qualifiers. An all-separator input leaves
// an empty name.
TEST (PlaceQuery, SplitsAtEveryKindOfCommaAndTrimsOnlySpacesAndTabs)
{
    struct Case
    {
        std::string typed;
        std::string name;
        std::vector<std::string> qualifiers;
    };
    const std::vector<Case> cases {
        { "Fuchu, Tokyo", "Fuchu", { "Tokyo" } },
        { fuchu + ideographicComma + tokyo, fuchu, { tokyo } },
        { fuchu + fullWidthComma + tokyo, fuchu, { tokyo } },
        { ",Fuchu", "Fuchu", {} },
        { "Fuchu,,Tokyo, Japan", "Fuchu", { "Tokyo", "Japan" } },
        { " \t Fuchu \t,  Tokyo\t", "Fuchu", { "Tokyo" } },
        { " , ,, \t,", "", {} },
        { "", "", {} },
        { ideographicSpace + "Fuchu", ideographicSpace + "Fuchu", {} },
        { "Fuchu" + ideographicComma, "Fuchu", {} },
        // A comma cut short at the end is no separator and stays in the piece.
        { "Fuchu\xe3\x80", "Fuchu\xe3\x80", {} },
        { "S\xc3\xa3o Paulo,Brasil", "S\xc3\xa3o Paulo", { "Brasil" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto query = parsePlaceQuery (c.typed);
        EXPECT_EQ (query.name, c.name);
        EXPECT_EQ (query.qualifiers, c.qualifiers);
    }
}

// join(true) rejoins the trimmed pieces with ", "; join(false) gives the name alone. Trimming
// leaves newline and carriage return in place.
TEST (PlaceQuery, JoinsTheNameWithOrWithoutItsQualifiers)
{
    const auto query = parsePlaceQuery ("Fuchu ,Tokyo,  Japan");
    EXPECT_EQ (query.join (true), "Fuchu, Tokyo, Japan");
    EXPECT_EQ (query.join (false), "Fuchu");
    EXPECT_EQ (trimSpacesAndTabs (" \t \t"), "");
    EXPECT_EQ (trimSpacesAndTabs ("\na b\r"), "\na b\r");
}

// The label is name, locality, region and the upper-cased country, skipping empty parts. A
// locality equal to the name and a region equal to the locality or name are left out, so
// Tokyo/Tokyo/Tokyo gives "Tokyo, JP".
TEST (PlaceCandidateLabel, LeavesOutWhatWouldRepeat)
{
    struct Case
    {
        std::string name, locality, region, countryCode, label;
    };
    const std::vector<Case> cases {
        { "Tokyo", "Tokyo", "Tokyo", "jp", "Tokyo, JP" },
        { "Fuchu", "Tama", "Tama", "JP", "Fuchu, Tama, JP" },
        { "Fuchu", "Tama", "Tokyo", "JP", "Fuchu, Tama, Tokyo, JP" },
        { "Fuchu", "", "Hiroshima", "", "Fuchu, Hiroshima" },
        { "Fuchu", "Fuchu", "", "", "Fuchu" },
        { "Paris", "", "", "fR", "Paris, FR" },
        // Only the letters a to z change case.
        { "Ulm", "", "", "d\xc3\xa9", "Ulm, D\xc3\xa9" },
    };

    for (const auto& c : cases)
    {
        PlaceCandidate candidate;
        candidate.name = c.name;
        candidate.locality = c.locality;
        candidate.region = c.region;
        candidate.countryCode = c.countryCode;
        EXPECT_EQ (candidate.label(), c.label);
    }
}

// Rank 0 leaves the decision to the type: empty and the listed city-like types count, suburb does
// not. Ranks 1 to 19 count unless the type is a larger area such as state, county, province or
// region. Rank 20 and above, and negative ranks, never count, even for "city".
TEST (PlaceCandidateSettlement, FollowsRankAndAddressType)
{
    struct Case
    {
        int32_t rank;
        const char* type;
        bool settlement;
    };
    const std::vector<Case> cases {
        { 0, "", true },
        { 0, "city", true },
        { 0, "town", true },
        { 0, "village", true },
        { 0, "borough", true },
        { 0, "municipality", true },
        { 0, "city_district", true },
        { 0, "suburb", false },
        { -3, "hamlet", false },
        { 1, "hamlet", true },
        { 16, "city", true },
        { 16, "state", false },
        { 12, "county", false },
        { 8, "province", false },
        { 8, "region", false },
        { 19, "", true },
        { 20, "city", false },
        { 30, "", false },
    };

    for (const auto& c : cases)
    {
        PlaceCandidate candidate;
        candidate.placeRank = c.rank;
        candidate.addressType = c.type;
        EXPECT_EQ (candidate.isSettlement(), c.settlement) << c.rank << " " << c.type;
    }
}

// The trimmed query must be a case-insensitive prefix of rawName, or of name only when rawName is
// empty ("Fuchu" against rawName "Tama" fails although name matches). A blank query never matches,
// and "kyo" inside "Tokyo" is no prefix.
TEST (CandidateMatch, TheCandidatesOwnNameBeginsWithTheTypedName)
{
    struct Case
    {
        std::string query, rawName, name;
        bool matches;
    };
    const std::vector<Case> cases {
        { "tok", "Tokyo", "", true },        { " TOKYO\t", "tokyo", "", true },
        { "Tokyo-to", "Tokyo", "", false },  { "", "Tokyo", "", false },
        { "  ", "Tokyo", "", false },        { "Fuchu", "", "Fuchu-shi", true },
        { "Fuchu", "Tama", "Fuchu", false }, { fuchu, fuchu + "\xe5\xb8\x82", "", true },
        { "kyo", "Tokyo", "", false },
    };

    for (const auto& c : cases)
    {
        PlaceCandidate candidate;
        candidate.rawName = c.rawName;
        candidate.name = c.name;
        EXPECT_EQ (candidateMatchesQuery (c.query, candidate), c.matches) << c.query << " / " << c.rawName;
    }
}

// Dropped: 3 has no name, 5 and 6 fall just outside the latitude and longitude bounds, 7 has NaN,
// while 4 sits exactly on 90 and stays. 1 repeats 0's label within 5 km and goes, 2 at 15 km and 8
// far away stay. 9 is 0.001 from 0 but its region changes the label. "zzz" matches nothing and
// importances tie, so survivors keep input order.
TEST (RankCandidates, DropsUnusableAndNearbyDuplicatesAndKeepsTheGeocodersOrderOnTies)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.045 degrees of latitude are about 5 km, 0.135 about 15 km.
    const std::vector<PlaceCandidate> candidates {
        candidate ("Fuchu", 35.67, 139.48),         // 0
        candidate ("Fuchu", 35.67 + 0.045, 139.48), // 1: same label, 5 km away
        candidate ("Fuchu", 35.67 + 0.135, 139.48), // 2: same label, 15 km away
        candidate ("", 35.0, 139.0),                // 3: no name
        candidate ("North Pole", 90.0, 0.0),        // 4: a bound is usable
        candidate ("Beyond", 90.0001, 0.0),         // 5
        candidate ("Dateline", 0.0, -180.0001),     // 6
        candidate ("Nowhere", nan, 10.0),           // 7
        candidate ("Fuchu", 34.57, 133.24),         // 8: same label, far away
    };
    auto withRegion = candidate ("Fuchu", 35.67 + 0.001, 139.48);
    withRegion.region = "Tokyo";
    auto all = candidates;
    all.push_back (withRegion); // 9: a different label however close

    EXPECT_EQ (rankCandidates (all, "zzz"), (std::vector<int> { 0, 2, 4, 8, 9 }));
}

// Keys in order: settlement, then match, then higher importance. Settlements 1 to 4 split into
// matches 3 (0.7) and 2 (0.3), then non-matches 4 (0.3) and 1 (0.1). The non-settlements follow, 0
// matching before 5. Comparing a candidate with itself gives false, as a strict ordering needs.
TEST (RankCandidates, SettlementsFirstThenMatchesThenImportance)
{
    const std::vector<PlaceCandidate> candidates {
        nonSettlement ("Tokyo Prefecture", 35.6, 139.7, 0.9), // matches, not a settlement
        candidate ("Edo", 35.7, 139.8, 0.1),                  // settlement, no match
        candidate ("Tokyo", 35.68, 139.76, 0.3),              // settlement, match
        candidate ("Tokyo Bay", 35.5, 139.9, 0.7),            // settlement, match, more important
        candidate ("Tokorozawa", 35.8, 139.5, 0.3),           // settlement, no match, more important
        nonSettlement ("Kanto", 36.0, 139.5, 0.95),           // neither
    };

    EXPECT_EQ (rankCandidates (candidates, "tokyo"), (std::vector<int> { 3, 2, 4, 1, 0, 5 }));
    EXPECT_TRUE (compareCandidates (candidates, "tokyo", 1, 0))
        << "a non-matching settlement of 0.1 goes before a matching non-settlement of 0.9";
    EXPECT_FALSE (compareCandidates (candidates, "tokyo", 2, 2));
}

// Twelve equal candidates cut to the first eight in input order; raising the last one's importance
// alone moves it to the front.
TEST (RankCandidates, EqualCandidatesKeepTheirOrderAndAtMostEightRemain)
{
    std::vector<PlaceCandidate> candidates;
    for (int i = 0; i < 12; ++i)
        candidates.push_back (candidate ("Place " + std::to_string (i), 10.0 + i, 20.0, 0.4));

    EXPECT_EQ (rankCandidates (candidates, "Place"), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    candidates[11].importance = 0.5;
    EXPECT_EQ (rankCandidates (candidates, "Place").front(), 11);
    EXPECT_TRUE (rankCandidates ({}, "Place").empty());
}

// Without qualifiers the best must be a matching settlement of importance at least 0.25, and a
// matching settlement rival of 0.25 blocks a best of 0.3 where 0.19 does not. Rivals of another
// kind or that do not match are ignored. A qualifier waives the importance and settlement checks,
// but a rival of 0 still blocks 0.014 and not 0.015.
TEST (TakeBestAtOnce, OnlyAClearMatchingWinnerSkipsTheMenu)
{
    struct Case
    {
        const char* what;
        std::string typed;
        std::vector<PlaceCandidate> candidates;
        bool takenAtOnce;
    };
    const std::vector<Case> cases {
        { "an important matching settlement alone",
          "Tokyo",
          { candidate ("Tokyo", 35.68, 139.76, 0.25) },
          true },
        { "importance below 0.25 without qualifiers",
          "Tokyo",
          { candidate ("Tokyo", 35.68, 139.76, 0.24) },
          false },
        { "a non-settlement without qualifiers",
          "Tokyo",
          { nonSettlement ("Tokyo", 35.68, 139.76, 0.9) },
          false },
        { "the best does not match", "Tokyo", { candidate ("Edo", 35.68, 139.76, 0.9) }, false },
        { "a rival of 0.25 against 0.3",
          "Tokyo",
          { candidate ("Tokyo", 35.68, 139.76, 0.3), candidate ("Tokyo", 40.0, 140.0, 0.25) },
          false },
        { "a rival of 0.19 against 0.3",
          "Tokyo",
          { candidate ("Tokyo", 35.68, 139.76, 0.3), candidate ("Tokyo", 40.0, 140.0, 0.19) },
          true },
        { "a rival of another kind does not count",
          "Tokyo",
          { candidate ("Tokyo", 35.68, 139.76, 0.3), nonSettlement ("Tokyo", 40.0, 140.0, 0.29) },
          true },
        { "a rival that does not match does not count",
          "Tokyo",
          { candidate ("Tokyo", 35.68, 139.76, 0.3), candidate ("Edo", 40.0, 140.0, 0.29) },
          true },
        { "with a qualifier a low importance may win",
          "Fuchu, Tokyo",
          { candidate ("Fuchu", 35.67, 139.48, 0.01) },
          true },
        { "with a qualifier a non-settlement may win",
          "Fuchu, Tokyo",
          { nonSettlement ("Fuchu", 35.67, 139.48, 0.01) },
          true },
        { "a rival of importance 0 still counts: 0.014 loses",
          "Fuchu, Tokyo",
          { candidate ("Fuchu", 35.67, 139.48, 0.014), candidate ("Fuchu", 34.57, 133.24, 0.0) },
          false },
        { "a rival of importance 0 still counts: 0.015 wins",
          "Fuchu, Tokyo",
          { candidate ("Fuchu", 35.67, 139.48, 0.015), candidate ("Fuchu", 34.57, 133.24, 0.0) },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto query = parsePlaceQuery (c.typed);
        const auto ranked = rankCandidates (c.candidates, query.name);
        // takesBestAtOnce reads the first ranked index, so an empty ranking stops the case instead
        // of running it.
        ASSERT_FALSE (ranked.empty());
        EXPECT_EQ (takesBestAtOnce (c.candidates, ranked, query), c.takenAtOnce);
    }
}
