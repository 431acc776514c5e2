#include "EngineTestSupport.h"
#include "StateTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace EngineTesting;
using namespace StateTesting;

namespace
{
class StateRace : public ProcessorTest
{
};

// Both threads wait here and leave together, so that their calls overlap as closely as the machine allows.
class StartLine
{
public:
    explicit StartLine (int runners)
        : waiting (runners)
    {
    }

    void arriveAndWait()
    {
        waiting.fetch_sub (1);
        while (waiting.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> waiting;
};

// The freeze switch and a state restore meet again and again while the audio thread plays. Whoever holds
// the frozen lock, and everyone once both calls are done, must find the flag, the lock-free copy and the
// saved record telling the same story; the audio thread must never allocate or lock.
TEST_F (StateRace, FreezeSwitchAndRestoreAgreeAndTheAudioThreadNeitherAllocatesNorLocks)
{
    PluvikonAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // The live weather differs from the restored one, so a copy from the wrong call would show.
    auto live = worstCaseWeather();
    live.temperature = 33.0f;
    processor.service->currentObservation.store (live);
    processor.service->publishLiveWeather (live, 1765700000000);

    PluvikonAudioProcessor source;
    source.storeFrozenWeather (sampleRecord());
    const auto frozenBlock = save (source);
    source.storeFrozenWeather (FrozenWeather());
    const auto liveBlock = save (source);

    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 };
    std::atomic<bool> nonFinite { false };
    std::atomic<int> inconsistentUnderLock { 0 };

    auto agrees = [&processor]
    {
        const auto& record = processor.frozenWeather;
        const bool flag = processor.freezeActive.load();
        return flag == record.valid && (!flag || processor.frozenObservation.load() == record.observation);
    };

    AllocationCounter::reset();
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) i));
                {
                    const AllocationCounter::ScopedCounting counting;
                    processor.processBlock (buffer, midi);
                }
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (!std::isfinite (buffer.getSample (c, i)))
                            nonFinite = true;
                audioBlocks.fetch_add (1);
            }
        });

    // Stands in for the editor and a save: it looks only under the lock.
    std::thread observer (
        [&]
        {
            while (!stop.load())
            {
                {
                    const juce::ScopedLock lock (processor.frozenLock);
                    if (!agrees())
                        inconsistentUnderLock.fetch_add (1);
                }
                std::this_thread::yield();
            }
        });

    constexpr int meetings = 400;
    constexpr int callsPerMeeting = 20;
    int disagreementsAfterwards = 0;
    for (int round = 0; round < meetings; ++round)
    {
        StartLine start (2);
        std::thread freezeSwitch (
            [&]
            {
                start.arriveAndWait();
                for (int i = 0; i < callsPerMeeting; ++i)
                    processor.setFreezeWeather ((i + round) % 2 == 0);
            });
        std::thread restorer (
            [&]
            {
                start.arriveAndWait();
                for (int i = 0; i < callsPerMeeting; ++i)
                    restore (processor, (i + round) % 3 == 0 ? liveBlock : frozenBlock);
            });
        freezeSwitch.join();
        restorer.join();

        const juce::ScopedLock lock (processor.frozenLock);
        if (!agrees())
            ++disagreementsAfterwards;
    }

    stop = true;
    audio.join();
    observer.join();

    EXPECT_EQ (disagreementsAfterwards, 0);
    EXPECT_EQ (inconsistentUnderLock.load(), 0);
    const auto seen = AllocationCounter::counts();
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.deallocations, 0);
    EXPECT_EQ (seen.locks, 0);
    EXPECT_GT (audioBlocks.load(), 0);
    EXPECT_FALSE (nonFinite.load());
}
} // namespace
