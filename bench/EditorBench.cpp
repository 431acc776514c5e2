// What an open editor costs: one editor shows a thunderstorm at night for 10 s in a host's own top-level
// window, shown, or hidden as a host hides it when the user closes the plug-in's window (the host's window
// unmapped, the editor kept). "message_thread_cpu_percent" is the message thread's CPU time over that wall
// time and "process_cpu_percent" that of all the process's threads, both in percent of one core. Shown, the
// scene animates at 33 ms, the tick runs at 100 ms and JUCE paints on the message thread; hidden, the tick
// and the scene's look at its window are left. Needs an X display: run it under tests/support/run-with-xvfb.
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/HostTopLevelWindow.h"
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

double processCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Handles messages as they come, sleeping in between, until the time is up.
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Puts the component in a host's own top-level window, lets it settle (the loading overlay fades and the
// storm builds up), hides the host's window when asked, and measures 10 s of the message loop.
void measureInHostWindow (benchmark::State& state, juce::Component& component, int scale, bool hidden)
{
    HostTopLevelWindow hostWindow (600 * scale, 364 * scale);
    component.setSize (600 * scale, 364 * scale);
    component.addToDesktop (0, hostWindow.nativeHandle());
    component.setVisible (true);
    runMessageLoop (warmUpMs);
    if (hidden)
        hostWindow.setMapped (false);

    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto threadCpuStart = threadCpuSeconds();
    const auto processCpuStart = processCpuSeconds();
    runMessageLoop (measuredMs);
    const auto threadCpu = threadCpuSeconds() - threadCpuStart;
    const auto processCpu = processCpuSeconds() - processCpuStart;
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;

    state.counters["message_thread_cpu_percent"] = 100.0 * threadCpu / wallSeconds;
    state.counters["process_cpu_percent"] = 100.0 * processCpu / wallSeconds;
    component.removeFromDesktop();
}

bool hasDisplay (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") != nullptr)
        return true;
    state.SkipWithError ("needs an X display: run under tests/support/run-with-xvfb");
    return false;
}
} // namespace

static void OpenEditor_Thunderstorm (benchmark::State& state)
{
    if (!hasDisplay (state))
        return;

    const auto scale = (int) state.range (0);
    const bool hidden = state.range (1) != 0;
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
        measureInHostWindow (state, editor, scale, hidden);
    }
}
BENCHMARK (OpenEditor_Thunderstorm)
    ->ArgNames ({ "scale", "hidden" })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 0 })
    ->Args ({ 2, 1 })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

// What JUCE's own window costs with nothing of the plug-in in it: an empty component in the same host
// window. JUCE gives every window a vertical-blank timer for as long as it exists, shown or not (at 100 Hz
// where the display reports no refresh rate, as a virtual X server does); the editor's own cost is what
// OpenEditor_Thunderstorm adds to this.
static void Reference_EmptyJuceWindow (benchmark::State& state)
{
    if (!hasDisplay (state))
        return;

    ignoreXErrors();
    for (auto _ : state)
    {
        juce::Component empty;
        measureInHostWindow (state, empty, 1, state.range (0) != 0);
    }
}
BENCHMARK (Reference_EmptyJuceWindow)
    ->ArgName ("hidden")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
