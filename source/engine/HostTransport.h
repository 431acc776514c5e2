#pragma once

#include <JuceHeader.h>

// The host's tempo and position, read once per host block.
struct HostTransport
{
    // The slowest and fastest tempi the gust may lock to; outside them it runs free.
    static constexpr double slowestLockableBpm = 20.0;
    static constexpr double fastestLockableBpm = 400.0;

    double bpm = 0.0;  // 0 when the host gives none
    double ppq = -1.0; // quarter-note position of the block's first sample; -1 unless playing with a tempo

    // A missing play head, a missing position, a stopped transport or a value that is not a number leave
    // the defaults in place.
    static HostTransport read (juce::AudioPlayHead* playHead) noexcept;

    // The tempo the gust locks to, 0 when it should run free.
    double lockableTempo() const noexcept;

    // The quarter-note position offset samples into the block, or -1 when there is none.
    double ppqAt (int offset, double sampleRate) const noexcept;
};
