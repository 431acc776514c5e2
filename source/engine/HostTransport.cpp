/*
 * Reads the host's tempo and quarter-note position once per block, keeping the defaults whenever a
 * value is missing or not finite, and then answers per-offset questions: the tempo the gust may
 * lock to, and the position advanced through the block at that tempo.
 */
#include "engine/HostTransport.h"

#include <cmath>

HostTransport HostTransport::read (juce::AudioPlayHead* playHead) noexcept
{
    HostTransport transport;
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return transport;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
        transport.bpm = *bpm;

    if (const auto ppq = position->getPpqPosition();
        position->getIsPlaying() && ppq.hasValue() && std::isfinite (*ppq))
        transport.ppq = *ppq;

    // A position without a tempo cannot be advanced through the block.
    if (transport.bpm <= 0.0)
        transport.ppq = -1.0;

    return transport;
}

double HostTransport::lockableTempo() const noexcept
{
    return bpm >= slowestLockableBpm && bpm <= fastestLockableBpm ? bpm : 0.0;
}

double HostTransport::ppqAt (int offset, double sampleRate) const noexcept
{
    if (ppq < 0.0)
        return -1.0;

    // Example: ppq 8, bpm 120, offset 22050 at 44100 Hz gives 8 + 0.5 × 120 / 60 = 9 quarter
    // notes.
    return ppq + ((double) offset / sampleRate) * bpm / 60.0;
}
