// CPU cost of the thunder, rain echo, reverb, width and tone EQ stages, each alone at its heaviest, as
// milliseconds of CPU time per second of stereo audio at 48 kHz (counter "cpu_ms_per_audio_s"), on
// host blocks of 64, 512 and 4096 samples (a block of 4096 reaches a stage as eight views of 512).

#include "engine/RainEcho.h"
#include "engine/ReverbStage.h"
#include "engine/SubBlock.h"
#include "engine/ThunderStage.h"
#include "engine/ToneEq.h"
#include "engine/WidthStage.h"

#include "AudioBenchSupport.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace
{
using namespace AudioBench;

// Runs the stage as the processor would: its targets set through pushParameters once per host block of the
// benchmark's length, then process on views of at most kSubBlock samples.
template <typename Process, typename Push>
void measureStage (benchmark::State& state, Process&& process, Push&& pushParameters)
{
    measureStages (
        state, [&] (int) { pushParameters(); }, process);
}

// A storm that keeps a crack or a dip going most of the time: events at a high rate, so the stage spends
// little time idle.
void Stage_ThunderBusy (benchmark::State& state)
{
    ThunderStage thunder;
    thunder.prepare (sampleRate);
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { thunder.process (view); },
        [&]
        {
            thunder.amount = 1.0f;
            thunder.ratePerSec = 20.0f;
        });
}

// Heavy rain: the wobble, and a damping corner that keeps moving (a new target every 0.1 s, inside its
// 0.2 s ramp), so every per-sample value is computed.
void Stage_RainEchoHeavyAndMoving (benchmark::State& state)
{
    RainEcho echo;
    echo.prepare ({ sampleRate, (juce::uint32) kSubBlock, 2 });
    const int blockSize = (int) state.range (0);
    int64_t samples = 0;
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { echo.process (view); },
        [&]
        {
            samples += blockSize;
            const float sway = (float) ((samples / 4800) % 2);
            echo.setParameters (0.38f * (float) sampleRate, 0.92f, 0.6f, 2500.0f + 500.0f * sway, 3.0f);
        });
}

void Stage_RainEchoIdle (benchmark::State& state)
{
    RainEcho echo;
    echo.prepare ({ sampleRate, (juce::uint32) kSubBlock, 2 });
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { echo.process (view); },
        [&] { echo.setParameters (0.38f * (float) sampleRate, 0.3f, 0.0f, 14000.0f, 0.0f); });
}

void Stage_ReverbSnowAndFog (benchmark::State& state)
{
    ReverbStage reverb;
    reverb.prepare (sampleRate);
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { reverb.process (view); },
        [&] { reverb.setParameters (0.93f, 0.15f, 0.5f); });
}

// Cloud coming and going: the target flips every 0.2 s, inside the 0.4 s ramp, so the width always ramps.
void Stage_WidthRamping (benchmark::State& state)
{
    WidthStage width;
    width.prepare (sampleRate);
    const int blockSize = (int) state.range (0);
    int64_t samples = 0;
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { width.process (view); },
        [&]
        {
            samples += blockSize;
            width.setTarget ((samples / 9600) % 2 == 0 ? 0.1f : 0.9f);
        });
}

// Night, snow and fog arriving and leaving: all three filters on and their settings ramping, so the
// coefficients are recomputed every chunk (the targets flip every 0.2 s, inside the ramps).
void Stage_ToneEqAllRamping (benchmark::State& state)
{
    ToneEq tone;
    tone.prepare (sampleRate);
    const int blockSize = (int) state.range (0);
    int64_t samples = 0;
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { tone.process (view); },
        [&]
        {
            samples += blockSize;
            const bool night = (samples / 9600) % 2 == 0;
            tone.setTargets (night ? 5.0f : 1.0f, night ? -6.0f : -1.0f, night ? 2500.0f : 9000.0f);
        });
}

void Stage_ToneEqAllSteady (benchmark::State& state)
{
    ToneEq tone;
    tone.prepare (sampleRate);
    measureStage (
        state, [&] (const juce::dsp::AudioBlock<float>& view) { tone.process (view); },
        [&] { tone.setTargets (5.0f, -6.0f, 2500.0f); });
}

void viewLengths (benchmark::internal::Benchmark* b)
{
    b->ArgName ("block")->Arg (64)->Arg (512)->Arg (4096);
}
} // namespace

BENCHMARK (Stage_ThunderBusy)->Apply (viewLengths);
BENCHMARK (Stage_RainEchoHeavyAndMoving)->Apply (viewLengths);
BENCHMARK (Stage_RainEchoIdle)->Apply (viewLengths);
BENCHMARK (Stage_ReverbSnowAndFog)->Apply (viewLengths);
BENCHMARK (Stage_WidthRamping)->Apply (viewLengths);
BENCHMARK (Stage_ToneEqAllRamping)->Apply (viewLengths);
BENCHMARK (Stage_ToneEqAllSteady)->Apply (viewLengths);
