// CPU cost of one painted frame of the weather scene with JUCE's software renderer, as the editor paints it
// about 30 times a second: the 568 x 292 panel at scale 1 and at scale 2 (a window twice the design size).
// Each iteration paints the whole panel into the same image; the frame itself does not move, so every
// iteration paints the same scene.

#include "editor/WeatherPanel.h"
#include "support/WeatherPanelScenes.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

namespace
{
constexpr int panelWidth = 568, panelHeight = 292;

WeatherPanelScene sceneNamed (const char* name)
{
    for (const auto& scene : WeatherPanelScenes::table())
        if (juce::String (scene.name) == name)
            return scene;
    jassertfalse;
    return {};
}

// The heaviest frame: the night thunderstorm with its rain, right after a strike (flash and bolt), with full
// wind and fog added, which no single observation can ask for at once.
void makeHeaviest (WeatherPanel& panel)
{
    WeatherPanelScenes::settle (panel, sceneNamed ("thunderstorm"));
    panel.wind = 1.0f;
    panel.fog = 1.0f;
}

void makeClearDay (WeatherPanel& panel)
{
    WeatherPanelScenes::settle (panel, sceneNamed ("clear-day"));
}

void paintFrames (benchmark::State& state, void (*makeScene) (WeatherPanel&), float scale)
{
    WeatherPanel panel;
    panel.setBounds (0, 0, panelWidth, panelHeight);
    makeScene (panel);

    juce::Image image (juce::Image::ARGB, juce::roundToInt (panelWidth * scale),
                       juce::roundToInt (panelHeight * scale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    state.counters["frames_per_cpu_s"] =
        benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (paintFrames, ClearDay_Scale1, makeClearDay, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintFrames, ClearDay_Scale2, makeClearDay, 2.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintFrames, Heaviest_Scale1, makeHeaviest, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintFrames, Heaviest_Scale2, makeHeaviest, 2.0f)->Unit (benchmark::kMillisecond);
