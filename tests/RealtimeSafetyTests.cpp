#include "EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace EngineTesting;

namespace
{
// Keeps the optimiser from removing an allocation whose result is never used.
void escape (void* p)
{
    asm volatile("" : : "g"(p) : "memory");
}

// Without this the zero below would prove nothing: each kind of call must be seen on a counted thread, and
// only there.
TEST (AllocationCounter, SeesAllocationsAndLocksOnCountedThreadsOnly)
{
    AllocationCounter::reset();

    std::thread counted (
        []
        {
            const AllocationCounter::ScopedCounting counting;

            auto* boxed = new int (42);
            escape (boxed);
            delete boxed;

            void* raw = std::malloc (64);
            escape (raw);
            raw = std::realloc (raw, 4096);
            escape (raw);
            std::free (raw);

            std::vector<float> grown (1000);
            escape (grown.data());

            juce::CriticalSection section;
            section.enter();
            section.exit();

            std::mutex mutex;
            mutex.lock();
            mutex.unlock();

            juce::WaitableEvent event;
            event.signal();
            event.wait (0);
        });
    counted.join();

    const auto seen = AllocationCounter::counts();
    EXPECT_GE (seen.allocations, 4);
    EXPECT_GE (seen.deallocations, 3);
    EXPECT_GE (seen.locks, 3);

    AllocationCounter::reset();
    std::thread uncounted (
        []
        {
            std::vector<float> grown (1000);
            escape (grown.data());
            std::mutex mutex;
            const std::lock_guard<std::mutex> guard (mutex);
        });
    uncounted.join();
    EXPECT_EQ (AllocationCounter::counts().total(), 0);
}

class RealtimeSafety : public ProcessorTest
{
};

// The lo-fi, both vibratos, the leveller and the gust at work at once while the weather keeps changing: the
// fade between a hot, windy, low-pressure day and a cold storm keeps all five busy, with their ramps moving
// and the gust locking to a changing tempo.
TEST_F (RealtimeSafety, ModulationStagesAtWorkWithChangingWeatherNeitherAllocateNorLock)
{
    PluvikonAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);

    auto hot = worstCaseWeather();
    hot.temperature = 36.0f;
    hot.condition = WeatherObservation::none;
    const auto cold = worstCaseWeather();
    freezeWeather (processor, hot);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> storage (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            storage.setSample (c, i, 0.7f * std::sin (0.021f * (float) i + (float) c));
    std::vector<juce::AudioBuffer<float>> blocks;
    for (const int n : { 64, 1300, 0, 512, 1, 4096, 333 })
        blocks.emplace_back (storage.getArrayOfWritePointers(), 2, n);
    juce::MidiBuffer midi;

    auto everyStageAtWork = [&processor]
    {
        return !processor.loFi.isIdle() && !processor.pressureVibrato.isIdle() &&
               !processor.heatVibrato.isIdle() && !processor.leveller.isIdle() && !processor.gust.isIdle();
    };

    AllocationCounter::reset();
    int blocksWithEveryStage = 0;
    double ppq = 0.0;
    for (int b = 0; b < 3000; ++b)
    {
        // A new weather every second or so, fading over 15 s: heat and cold overlap in the fade.
        if (b % 150 == 0)
            freezeWeather (processor, (b / 150) % 2 == 0 ? cold : hot);
        playHead.bpm = 70.0 + (b % 13) * 20.0;
        playHead.ppq = ppq;
        playHead.playing = (b % 17) != 0;

        auto& block = blocks[(size_t) b % blocks.size()];
        {
            const AllocationCounter::ScopedCounting counting;
            processor.processBlock (block, midi);
        }
        ppq += block.getNumSamples() / 48000.0 * playHead.bpm.load() / 60.0;
        if (everyStageAtWork())
            ++blocksWithEveryStage;
    }

    const auto seen = AllocationCounter::counts();
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.deallocations, 0);
    EXPECT_EQ (seen.locks, 0);
    EXPECT_GT (blocksWithEveryStage, 1000);

    processor.setPlayHead (nullptr);
}

// The audio thread runs blocks of many sizes while another thread changes everything it reads: the live
// weather, the frozen weather and the freeze switch, both parameters, and the host's tempo and transport.
TEST_F (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksWhileItsInputsChange)
{
    PluvikonAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    // Every buffer is made before counting starts; the views refer to the same storage.
    juce::AudioBuffer<float> storage (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            storage.setSample (c, i, 0.9f * std::sin (0.013f * (float) i + (float) c));

    std::vector<juce::AudioBuffer<float>> blocks;
    for (const int n : { 64, 1300, 0, 512, 1, 4096, 333 })
        blocks.emplace_back (storage.getArrayOfWritePointers(), 2, n);
    juce::MidiBuffer midi;

    // At least this many blocks, and on a busy machine as many more as it takes for the other thread to
    // make this many changes while the audio runs.
    constexpr int minBlocks = 4000;
    constexpr int minChanges = 500;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;

    std::atomic<bool> changerRunning { false };
    std::atomic<bool> audioDone { false };
    std::atomic<int> changesDuringAudio { 0 };
    int blocksProcessed = 0;
    int blocksWithColdMeters = 0;

    std::thread changer (
        [&]
        {
            auto weather = worstCaseWeather();
            for (int i = 0; !audioDone.load(); ++i)
            {
                weather.temperature = (float) (i % 40) - 10.0f;
                weather.condition = i % 3;
                weather.isDay = (i % 2) == 0;
                processor.service->currentObservation.store (weather);

                if (i % 7 == 0)
                    freezeWeather (processor, WeatherObservation());
                if (i % 7 == 3)
                    processor.freezeActive = false;

                setPercent (processor, "influence", (float) (i % 101));
                setPercent (processor, "mix", (float) ((i * 37) % 101));

                playHead.bpm = 60.0 + (i % 400);
                playHead.ppq = i * 0.25;
                playHead.playing = (i % 5) != 0;
                playHead.hasBpm = (i % 11) != 0;

                changerRunning = true;
                changesDuringAudio.fetch_add (1);
                std::this_thread::yield();
            }
        });

    AllocationCounter::reset();

    std::thread audio (
        [&]
        {
            while (!changerRunning.load())
                std::this_thread::yield();
            changesDuringAudio = 0;

            while ((blocksProcessed < minBlocks || changesDuringAudio.load() < minChanges) &&
                   juce::Time::getMillisecondCounter() < deadline)
            {
                auto& block = blocks[(size_t) blocksProcessed % blocks.size()];
                {
                    const AllocationCounter::ScopedCounting counting;
                    processor.processBlock (block, midi);
                }
                ++blocksProcessed;
                if (processor.meterLevels.get (EffectParams::cold) > 0.0f)
                    ++blocksWithColdMeters;
            }
            audioDone = true;
        });

    audio.join();
    changer.join();

    const auto seen = AllocationCounter::counts();
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.deallocations, 0);
    EXPECT_EQ (seen.locks, 0);

    // The run overlapped real changes that reached the audio.
    EXPECT_GE (blocksProcessed, minBlocks);
    EXPECT_GE (changesDuringAudio.load(), minChanges);
    EXPECT_GT (blocksWithColdMeters, 0);

    processor.setPlayHead (nullptr);
    processor.freezeActive = false;
    processor.service->currentObservation.store (WeatherObservation());
}

// A VST3 host's parameter changes reach the parameters on the audio thread, numbers or not; setting the
// value, and keeping the last one when the new one is no number, neither allocates nor locks. (JUCE's
// setValueNotifyingHost then tells the listeners under JUCE's own lock; that part is not the plug-in's.)
TEST_F (RealtimeSafety, SettingAParameterNeitherAllocatesNorLocksWhateverTheValue)
{
    PluvikonAudioProcessor processor;
    const float values[] = { 0.25f,
                             std::numeric_limits<float>::quiet_NaN(),
                             0.75f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity(),
                             0.5f };

    AllocationCounter::reset();
    std::thread audio (
        [&]
        {
            const AllocationCounter::ScopedCounting counting;
            for (int round = 0; round < 100; ++round)
                for (auto* parameter : processor.getParameters())
                    for (const float value : values)
                        parameter->setValue (value);
        });
    audio.join();

    EXPECT_EQ (AllocationCounter::counts().total(), 0);
    for (auto* parameter : processor.getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), 0.5f);
}
// Each stage goes through its whole life on the counted thread: thunder events start and end, the reverb
// runs, rings out, stops and is cleared, the tone EQ and the width switch on and off, in both layouts.
TEST_F (RealtimeSafety, EveryStageLivesThroughItsEventsWithoutAllocatingOrLocking)
{
    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        PluvikonAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout ({ { layout }, { layout } }));
        freezeWeather (processor, worstCaseWeather());
        processor.prepareToPlay (48000.0, 512);

        const int numChannels = layout.size();
        juce::AudioBuffer<float> buffer (numChannels, 512);
        juce::MidiBuffer midi;
        bool thunderSeen = false;
        bool reverbRan = false;

        auto run = [&] (double seconds)
        {
            for (int b = 0; b < (int) (seconds * 48000.0 / 512); ++b)
            {
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (b * 512 + i) + (float) c));
                {
                    const AllocationCounter::ScopedCounting counting;
                    processor.processBlock (buffer, midi);
                }
                thunderSeen = thunderSeen || processor.thunder.state != ThunderState::Idle;
                reverbRan = reverbRan || processor.reverb.reverbTailSamples > 0;
            }
        };

        AllocationCounter::reset();
        run (20.0);
        freezeWeather (processor, WeatherObservation());
        run (30.0);

        const auto seen = AllocationCounter::counts();
        EXPECT_EQ (seen.allocations, 0);
        EXPECT_EQ (seen.deallocations, 0);
        EXPECT_EQ (seen.locks, 0);

        EXPECT_TRUE (thunderSeen);
        EXPECT_TRUE (reverbRan);
        EXPECT_LE (processor.reverb.reverbTailSamples, 0);
        EXPECT_TRUE (processor.toneEq.isIdle());
        processor.freezeActive = false;
    }
}
} // namespace
