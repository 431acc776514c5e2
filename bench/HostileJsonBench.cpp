// Time that the readers of outside JSON spend on hostile texts: each must be refused, or read when it stays
// within the readers' bounds, within a few milliseconds, so that no answer and no settings file can stall the
// service thread or the host's thread at start-up. "Parse" is parseJson on the received body; "LoadSettings"
// reads the text from a settings file. A valid forecast answer and a valid settings file are measured beside
// them for scale.

#include "service/JsonReading.h"
#include "service/SettingsFile.h"
#include "support/HostileJson.h"
#include "support/ReaderPromises.h"
#include "support/ScratchFolder.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void parse (benchmark::State& state, const juce::String& body)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (parseJson (body));
}

void load (benchmark::State& state, const std::string& bytes)
{
    const ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());

    for (auto _ : state)
    {
        Settings settings;
        benchmark::DoNotOptimize (loadSettings (file, settings));
    }
}

const bool registered = []
{
    auto texts = hostileJsonTexts();
    for (auto& text : heaviestReadableJsonTexts())
        texts.push_back (std::move (text));
    const auto seeds = ReaderPromises::seedTexts();
    texts.push_back ({ "valid forecast answer", seeds.front() });
    texts.push_back ({ "valid settings file", seeds.back() });

    for (const auto& text : texts)
    {
        const auto body = ReaderPromises::bodyAsReceived (text.bytes);
        benchmark::RegisterBenchmark ((std::string ("Parse/") + text.name).c_str(),
                                      [body] (benchmark::State& state) { parse (state, body); })
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("LoadSettings/") + text.name).c_str(),
                                      [bytes = text.bytes] (benchmark::State& state) { load (state, bytes); })
            ->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
