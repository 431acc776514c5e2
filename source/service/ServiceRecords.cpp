/*
 * Compares coordinates within a tolerance, rounds them for storage, and tells whether a location
 * counts as chosen or automatic.
 */
#include "service/ServiceRecords.h"

#include <cmath>

bool isSamePlace (double lat1, double lon1, double lat2, double lon2) noexcept
{
    // Written so that a NaN fails both comparisons.
    return std::abs (lat1 - lat2) < samePlaceTolerance && std::abs (lon1 - lon2) < samePlaceTolerance;
}

double roundToHundredth (double degrees) noexcept
{
    const auto rounded = std::round (degrees * 100.0) / 100.0;
    // Turns the negative zero that small negative values round to (-0.004 gives -0.0) into plain
    // 0.0.
    return rounded == 0.0 ? 0.0 : rounded;
}

bool Location::isSamePlace (const Location& other) const noexcept
{
    return ::isSamePlace (lat, lon, other.lat, other.lon);
}

PlaceKind placeKindOf (const Location& place, bool autoLocation) noexcept
{
    if (place.source == "city")
        return PlaceKind::Chosen;

    // A place picked from a city search counts as chosen even when automatic location is on.
    return autoLocation ? PlaceKind::Automatic : PlaceKind::Chosen;
}
