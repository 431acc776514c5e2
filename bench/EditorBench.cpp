// What an open editor costs the message thread: one editor shows a thunderstorm at night for 10 s in a real
// window, and the counter "message_thread_cpu_percent" is the message thread's CPU time over that wall time,
// in percent of one core. The scene animates at 33 ms, the tick runs at 100 ms and JUCE paints on this
// thread. Needs an X display: run it under tests/support/run-with-xvfb.
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/IgnoreXErrors.h"
#include "support/TestWeather.h"

#include "AudioBenchSupport.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using AudioBench::threadCpuSeconds;

constexpr int warmUpMs = 1000;
constexpr int measuredMs = 10000;

// Handles messages as they come, sleeping in between, until the time is up.
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace

static void OpenEditor_Thunderstorm (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs an X display: run under tests/support/run-with-xvfb");
        return;
    }

    const auto scale = (int) state.range (0);
    ignoreXErrors();

    auto service = std::make_shared<WeatherService> (closedServiceConfig());
    service->startWithoutThread();
    service->currentObservation.store (worstCaseWeather());
    service->publishLiveWeather (worstCaseWeather(), juce::Time::currentTimeMillis());

    PluvikonAudioProcessor processor;
    processor.service = service;
    const float levels[MeterLevels::numLevels] = {
        0.8f, 0.0f, 1.0f, 1.0f, 0.9f, 0.0f, 1.0f, 1.0f, 0.7f, 1.0f
    };
    processor.meterLevels.store (levels);

    for (auto _ : state)
    {
        PluvikonAudioProcessorEditor editor (processor);
        editor.setSize (600 * scale, 364 * scale);
        editor.addToDesktop (0);
        editor.setVisible (true);
        runMessageLoop (warmUpMs); // the loading overlay fades and the storm builds up

        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuSeconds();
        runMessageLoop (measuredMs);
        const auto cpuSeconds = threadCpuSeconds() - cpuStart;
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;

        state.counters["message_thread_cpu_percent"] = 100.0 * cpuSeconds / wallSeconds;
    }
}
BENCHMARK (OpenEditor_Thunderstorm)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
