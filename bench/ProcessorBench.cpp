// CPU cost of the processor's audio path, as milliseconds of CPU time per second of stereo audio at 48 kHz
// (counter "cpu_ms_per_audio_s": thread CPU time of the timed loop divided by the audio duration it
// processed; lower is better, 1000 would be exactly real time on one core). "x_realtime" is the inverse view:
// seconds of audio processed per second of CPU time.
//
// Each iteration copies one host block of a prepared test signal into the buffer and calls processBlock on
// it, as a host would; the copy is part of the measured cost (it is a few hundred bytes to 32 KB).

#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/TestWeather.h"

#include "AudioBenchSupport.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>

namespace
{
using namespace AudioBench;

WeatherObservation foggyWinterNight()
{
    auto w = worstCaseWeather();
    w.condition = WeatherObservation::fog;
    return w;
}

struct Scenario
{
    float influencePercent;
    WeatherObservation weather;
    bool changeEverySecond; // keeps the morph's bank full of fading states
};

void setPercent (PluvikonAudioProcessor& processor, const char* id, float percent)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
}

void benchmarkProcessor (benchmark::State& state, const Scenario& scenario)
{
    const int blockSize = (int) state.range (0);

    PluvikonAudioProcessor processor;
    setPercent (processor, "influence", scenario.influencePercent);
    setPercent (processor, "mix", 100.0f);
    processor.frozenObservation.store (scenario.weather);
    processor.freezeActive = true;
    processor.prepareToPlay (sampleRate, blockSize);

    BlockFeeder feeder (blockSize);
    juce::MidiBuffer midi;

    // A new weather each second, cycling through nine, so that every block maps and blends a full bank.
    const int blocksPerChange = std::max (1, (int) sampleRate / blockSize);
    int blocksUntilChange = blocksPerChange;
    int change = 0;
    auto changeWeatherWhenDue = [&]
    {
        if (!scenario.changeEverySecond || --blocksUntilChange > 0)
            return;
        blocksUntilChange = blocksPerChange;
        auto w = scenario.weather;
        w.temperature += (float) (change++ % 9);
        processor.frozenObservation.store (w);
    };

    // Warm up: ten seconds of audio, so the reverb tail, the smoothers and the morph bank are in their
    // steady state before timing starts.
    for (int done = 0; done < (int) (10 * sampleRate); done += blockSize)
    {
        changeWeatherWhenDue();
        processor.processBlock (feeder.next(), midi);
    }

    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        changeWeatherWhenDue();
        auto& buffer = feeder.next();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;

    reportAudioRate (state, cpuSeconds, blockSize);
    state.counters["morph_slots"] = processor.weatherMorph.slotCount;
}

void ProcessBlock_DefaultWeather (benchmark::State& state)
{
    benchmarkProcessor (state, { 100.0f, WeatherObservation(), false });
}

void ProcessBlock_InfluenceZero (benchmark::State& state)
{
    benchmarkProcessor (state, { 0.0f, worstCaseWeather(), false });
}

void ProcessBlock_WorstCaseStorm (benchmark::State& state)
{
    benchmarkProcessor (state, { 100.0f, worstCaseWeather(), false });
}

void ProcessBlock_WorstCaseFog (benchmark::State& state)
{
    benchmarkProcessor (state, { 100.0f, foggyWinterNight(), false });
}

void ProcessBlock_WorstCaseStormChangingEverySecond (benchmark::State& state)
{
    benchmarkProcessor (state, { 100.0f, worstCaseWeather(), true });
}

// Reference: juce::Reverb alone, at the worst case's settings, on the same signal and block sizes.
void Reference_JuceReverbStereo (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.93f;
    parameters.damping = 0.15f;
    parameters.wetLevel = 0.5f;
    parameters.dryLevel = 0.5f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);

    BlockFeeder feeder (blockSize);
    for (int done = 0; done < (int) sampleRate; done += blockSize)
    {
        auto& buffer = feeder.next();
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
    }

    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        auto& buffer = feeder.next();
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;

    reportAudioRate (state, cpuSeconds, blockSize);
}

void blockSizes (benchmark::internal::Benchmark* b)
{
    b->ArgName ("block")->Arg (64)->Arg (512)->Arg (4096);
}
} // namespace

BENCHMARK (ProcessBlock_DefaultWeather)->Apply (blockSizes);
BENCHMARK (ProcessBlock_InfluenceZero)->Apply (blockSizes);
BENCHMARK (ProcessBlock_WorstCaseStorm)->Apply (blockSizes);
BENCHMARK (ProcessBlock_WorstCaseFog)->Apply (blockSizes);
BENCHMARK (ProcessBlock_WorstCaseStormChangingEverySecond)->Apply (blockSizes);
BENCHMARK (Reference_JuceReverbStereo)->Apply (blockSizes);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // The processors share the process-wide weather service; this one reads no settings file and can reach
    // nothing but a closed loopback port.
    setSharedServiceConfig (closedServiceConfig());

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
