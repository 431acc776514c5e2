#include "service/WeatherService.h"

bool WeatherService::nameLocation (Location&)
{
    // Places are not named in their country's language yet: the locator's name stays, unconfirmed.
    return false;
}
