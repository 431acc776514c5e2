// What the audio benchmarks share: one test signal, thread CPU time, and the counter they all report,
// "cpu_ms_per_audio_s" (milliseconds of CPU per second of 48 kHz stereo audio), so that their figures can be
// set side by side.
#pragma once

#include "engine/SubBlock.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace AudioBench
{
constexpr double sampleRate = 48000.0;
constexpr int signalLength = 48000; // one second, read round-robin

inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Music-like test signal: two detuned tones and a little noise at about -6 dBFS, different on each channel.
inline const juce::AudioBuffer<float>& testSignal()
{
    static const juce::AudioBuffer<float> signal = []
    {
        juce::AudioBuffer<float> s (2, signalLength);
        juce::Random random (1234);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signalLength; ++i)
            {
                const double t = i / sampleRate;
                const double tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + c) * t) +
                                    0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1375.0 * t);
                s.setSample (c, i, (float) tone + 0.05f * (random.nextFloat() - 0.5f));
            }
        return s;
    }();
    return signal;
}

// Feeds the signal block by block; returns the next block to process, already filled.
class BlockFeeder
{
public:
    explicit BlockFeeder (int blockSizeToUse)
        : blockSize (blockSizeToUse)
        , buffer (2, blockSizeToUse)
    {
    }

    juce::AudioBuffer<float>& next() noexcept
    {
        const auto& signal = testSignal();
        if (position + blockSize > signalLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal, c, position, blockSize);
        position += blockSize;
        return buffer;
    }

private:
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

inline void reportAudioRate (benchmark::State& state, double cpuSeconds, int blockSize)
{
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter (1000.0 * cpuSeconds / audioSeconds);
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds / cpuSeconds);
}

// Times stages as the processor runs them: host blocks of the benchmark's length, their targets pushed once
// per block by pushParameters (block index), then processSubBlock on views of at most kSubBlock samples.
// One second runs first so that ramps and followers reach their working state.
template <typename Push, typename Process>
void measureStages (benchmark::State& state, Push&& pushParameters, Process&& processSubBlock)
{
    const int blockSize = (int) state.range (0);
    BlockFeeder feeder (blockSize);
    int block = 0;

    auto processHostBlock = [&]() -> juce::AudioBuffer<float>&
    {
        auto& buffer = feeder.next();
        pushParameters (block++);
        const juce::dsp::AudioBlock<float> whole (buffer);
        for (int offset = 0; offset < blockSize; offset += kSubBlock)
            processSubBlock (
                whole.getSubBlock ((size_t) offset, (size_t) std::min (kSubBlock, blockSize - offset)));
        return buffer;
    };

    for (int done = 0; done < (int) sampleRate; done += blockSize)
        processHostBlock();

    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize (processHostBlock().getReadPointer (0));
    reportAudioRate (state, threadCpuSeconds() - cpuStart, blockSize);
}
} // namespace AudioBench
