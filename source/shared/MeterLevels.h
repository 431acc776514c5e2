#pragma once

#include <array>
#include <atomic>

// The ten morphed effect amounts (cold, heat, wind, rain, snow, fog, thunder, cloud, pressure, night) that
// the audio thread writes every block and the editor reads without a lock. Relaxed order is enough: a
// reader may see levels of two successive blocks.
struct MeterLevels
{
    static constexpr int numLevels = 10;

    std::array<std::atomic<float>, numLevels> levels {};

    void store (const float* amounts) noexcept
    {
        for (int i = 0; i < numLevels; ++i)
            levels[(size_t) i].store (amounts[i], std::memory_order_relaxed);
    }

    float get (int index) const noexcept { return levels[(size_t) index].load (std::memory_order_relaxed); }
};
