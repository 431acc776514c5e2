#pragma once

#include "service/ServiceRecords.h"

#include <JuceHeader.h>

#include <cstdint>

// The rules by which the editor's tick turns the service's status into what the window shows. Pure: they
// take the moment of the tick as an argument.

// The scene's data state: 0 no data yet, 1 offline with no value, 2 an observation (live, cached, stored or
// frozen) is there.
int sceneDataState (const ServiceStatus& status, bool frozen) noexcept;

// The place name the status shows, or empty while no place is known or its name is not ready.
juce::String shownPlaceName (const ServiceStatus& status);

// The scene's status line in the current UI language, its parts joined by three spaces.
juce::String buildStatusText (const ServiceStatus& status, bool frozen, juce::int64 nowMs);

// True when the tick may open the candidate menu: the user's own search (the deadline) was answered in time
// with a list this card has not shown yet. An equal counter still opens.
bool candidateMenuMayOpen (const ServiceStatus& status, int lastCandidateSerial, std::uint32_t popupDeadline,
                           std::uint32_t nowCounter) noexcept;
