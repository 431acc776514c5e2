#pragma once

#include "service/PlaceCandidate.h"

#include <string>
#include <vector>

// What the user typed into the city box, split at commas (ASCII, ideographic and full-width).
struct PlaceQuery
{
    std::string name;
    std::vector<std::string> qualifiers; // region, country and the like, in the order typed

    // The name, then ", " and each qualifier when withQualifiers is true.
    std::string join (bool withQualifiers) const;
};

// Without leading and trailing ASCII spaces and tabs; other white space stays.
std::string trimSpacesAndTabs (const std::string& text);

PlaceQuery parsePlaceQuery (const std::string& text);

// True when the candidate's own name (or its shown name) begins with the typed name, ASCII case folded.
bool candidateMatchesQuery (const std::string& queryName, const PlaceCandidate& candidate);

// The order of the menu: settlements first, then matches of the typed name, then higher importance.
bool compareCandidates (const std::vector<PlaceCandidate>& candidates, const std::string& queryName, int a,
                        int b);

// Indexes of at most maxShownCandidates usable, distinct candidates, best first.
inline constexpr size_t maxShownCandidates = 8;
std::vector<int> rankCandidates (const std::vector<PlaceCandidate>& candidates, const std::string& queryName);

// Whether a search's best ranked candidate is taken at once instead of showing the menu: it must match the
// typed name, be an important settlement when nothing but the name was typed, and stand well clear of every
// matching rival of its own kind. ranked holds at least one index.
bool takesBestAtOnce (const std::vector<PlaceCandidate>& candidates, const std::vector<int>& ranked,
                      const PlaceQuery& query);
