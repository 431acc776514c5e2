#include "service/WeatherService.h"

void WeatherService::run()
{
    while (!threadShouldExit())
        wait (-1);
}
