// Time a host waits to restore a state block and then save the state, on its own thread (often the message
// thread): for the worst blocks the state reader takes within its limits (the most attribute text, a name of
// character references or of raw text up to the 1 MiB cap, the most children, the deepest nesting), for a
// flood of attributes that it refuses, and for the plug-in's own block beside them for scale. Each must stay
// within 50 ms.

#include "StateTestSupport.h"
#include "support/HostileStateTexts.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace HostileStateTexts;

void restoreThenSave (benchmark::State& state, const juce::MemoryBlock& block)
{
    PluvikonAudioProcessor processor;
    for (auto _ : state)
    {
        StateTesting::restore (processor, block);
        benchmark::DoNotOptimize (StateTesting::save (processor));
    }
}

// Foreign children of the root, as many as the markup bound leaves room for beside the plug-in's own
// parts, with text between them up to the cap.
std::string mostChildren()
{
    constexpr int children = 249;
    const auto between = std::string (nameBytesWithinTheCap / children - 4, 't');
    return frozenDocument ("Oslo", repeated ("<X/>" + between, children));
}

// Foreign elements nested as deep as the markup bound allows, with the plug-in's own parts beside them.
std::string deepestNesting()
{
    constexpr int depth = 125;
    return frozenDocument ("Oslo", repeated ("<X>", depth) + repeated ("</X>", depth));
}

std::vector<std::pair<std::string, std::string>> blocksToTime()
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto& [name, text] : hostileStateTexts())
        texts.emplace_back (name, std::move (text));

    texts.emplace_back ("a raw CJK place name up to the cap",
                        frozenDocument (repeated ("\xe6\x9d\xb1", nameBytesWithinTheCap / 3)));
    texts.emplace_back ("the most children, full of text", mostChildren());
    texts.emplace_back ("the deepest nesting", deepestNesting());
    texts.emplace_back ("the plug-in's own frozen block", frozenDocument ("F&#252;ssen"));
    return texts;
}

const bool registered = []
{
    for (const auto& [name, text] : blocksToTime())
        benchmark::RegisterBenchmark (("RestoreThenSave/" + name).c_str(),
                                      [block = StateTesting::blockAround (text)] (benchmark::State& state)
                                      { restoreThenSave (state, block); })
            ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
