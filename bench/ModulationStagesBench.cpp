// CPU cost of the first half of the effect chain, stage by stage and together, at 48 kHz stereo, in the same
// units as ProcessorBench.cpp ("cpu_ms_per_audio_s": milliseconds of thread CPU time per second of audio).
// Each stage gets its heaviest settings: every part of it at work and, where a ramp costs more than a
// steady value, its targets moving all the time. A host block is pushed once and then cut into sub-blocks
// of at most 512 samples, as the processor does. Compare with Reference_JuceReverbStereo from the same run.

#include "engine/BandLeveller.h"
#include "engine/GustTremolo.h"
#include "engine/LoFiStage.h"
#include "engine/VibratoStage.h"

#include "AudioBenchSupport.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{
using namespace AudioBench;

const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) kSubBlock, 2 };

// The stages of this half, each with its heaviest settings. `moving` alternates the targets every host
// block so that the ramps never settle (the lo-fi's filter and level are then recomputed every sample).
struct Stages
{
    Stages()
    {
        loFi.prepare (sampleRate, spec);
        pressureVibrato.prepare (spec);
        heatVibrato.prepare (spec);
        leveller.prepare (spec);
        gust.prepare (sampleRate);
    }

    void push (bool moving, int block)
    {
        const bool flip = moving && (block % 2 == 1);
        loFi.setParameters (0.9f, 13.0f, flip ? 6.0f : 4.0f, 30.0f, flip ? 3000.0f : 2200.0f);
        pressureVibrato.setParameters (40.0f, 0.25f, 0.25f);
        heatVibrato.setParameters (12.0f, 5.5f, 0.85f);
        leveller.setAmount (flip ? 0.9f : 1.0f);
        gust.setParameters (flip ? 0.85f : 0.92f, 7.0f, 1.0f, 0.8f);
    }

    LoFiStage loFi;
    VibratoStage pressureVibrato;
    VibratoStage heatVibrato;
    BandLeveller leveller;
    GustTremolo gust;
};

enum class Which
{
    loFi,
    pressureVibrato,
    heatVibrato,
    leveller,
    gust,
    allInChainOrder
};

void runSubBlock (Stages& stages, Which which, const juce::dsp::AudioBlock<float>& view)
{
    const int numCh = (int) view.getNumChannels();
    const bool all = which == Which::allInChainOrder;
    if (all || which == Which::loFi)
        stages.loFi.process (view, numCh);
    if (all || which == Which::pressureVibrato)
        stages.pressureVibrato.process (view, numCh);
    if (all || which == Which::heatVibrato)
        stages.heatVibrato.process (view, numCh);
    if (all || which == Which::leveller)
        stages.leveller.process (view, numCh);
    if (all || which == Which::gust)
        stages.gust.process (view, numCh);
}

void benchmarkStages (benchmark::State& state, Which which, bool moving)
{
    Stages stages;
    measureStages (
        state, [&] (int block) { stages.push (moving, block); },
        [&] (const juce::dsp::AudioBlock<float>& view) { runSubBlock (stages, which, view); });
}

void Stage_LoFi_FullCold (benchmark::State& state)
{
    benchmarkStages (state, Which::loFi, false);
}

void Stage_LoFi_FullColdRamping (benchmark::State& state)
{
    benchmarkStages (state, Which::loFi, true);
}

void Stage_PressureVibrato_Full (benchmark::State& state)
{
    benchmarkStages (state, Which::pressureVibrato, false);
}

void Stage_HeatVibrato_Full (benchmark::State& state)
{
    benchmarkStages (state, Which::heatVibrato, false);
}

void Stage_BandLeveller_Full (benchmark::State& state)
{
    benchmarkStages (state, Which::leveller, true);
}

void Stage_GustTremolo_Full (benchmark::State& state)
{
    benchmarkStages (state, Which::gust, true);
}

// Lo-fi, both vibratos, leveller and gust, all at work, in chain order.
void Stages_FirstHalfTogether (benchmark::State& state)
{
    benchmarkStages (state, Which::allInChainOrder, false);
}

void Stages_FirstHalfTogetherRamping (benchmark::State& state)
{
    benchmarkStages (state, Which::allInChainOrder, true);
}

void blockSizes (benchmark::internal::Benchmark* b)
{
    b->ArgName ("block")->Arg (64)->Arg (512)->Arg (4096);
}
} // namespace

BENCHMARK (Stage_LoFi_FullCold)->Apply (blockSizes);
BENCHMARK (Stage_LoFi_FullColdRamping)->Apply (blockSizes);
BENCHMARK (Stage_PressureVibrato_Full)->Apply (blockSizes);
BENCHMARK (Stage_HeatVibrato_Full)->Apply (blockSizes);
BENCHMARK (Stage_BandLeveller_Full)->Apply (blockSizes);
BENCHMARK (Stage_GustTremolo_Full)->Apply (blockSizes);
BENCHMARK (Stages_FirstHalfTogether)->Apply (blockSizes);
BENCHMARK (Stages_FirstHalfTogetherRamping)->Apply (blockSizes);
