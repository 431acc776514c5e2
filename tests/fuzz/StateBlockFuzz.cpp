// libFuzzer entry point for the plug-in state: every input goes to setStateInformation as a host hands over
// a saved block, and is read a second time as a state the plug-in holds (a frozen record with a place name
// of any length and content, two parameters), which must save, restore and save again to the same bytes,
// and a third time as what a host hands the parameters (typed text, a value set by automation). A crash, a
// sanitizer report or a broken promise (see StatePromises) stops the run with the input saved.
// Inputs up to the reader's 1 MiB of text need -max_len=1049000.

#include "support/ClosedService.h"
#include "support/StatePromises.h"

#include <JuceHeader.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
struct Fixture
{
    Fixture()
    {
        // The processor's service never reaches further than a closed port on loopback.
        setSharedServiceConfig (closedServiceConfig());
        processor = std::make_unique<PluvikonAudioProcessor>();
        processor->prepareToPlay (48000.0, 64);
        knownState = StatePromises::knownFrozenState();
        writer = std::make_unique<PluvikonAudioProcessor>();
        reader = std::make_unique<PluvikonAudioProcessor>();
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluvikonAudioProcessor> processor, writer, reader;
    juce::MemoryBlock knownState;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture* const fixture = new Fixture(); // kept to the end of the run, which never tears it down

    // A copy of exactly the input's size, so that any read past the block is a read past an allocation.
    const std::unique_ptr<uint8_t[]> bytes (new uint8_t[size > 0 ? size : 1]);
    std::memcpy (bytes.get(), data, size);

    const auto outcome = StatePromises::feed (*fixture->processor, fixture->knownState, bytes.get(), size);
    const auto broken = outcome.broken +
                        StatePromises::roundTrip (*fixture->writer, *fixture->reader,
                                                  StatePromises::heldStateFrom (data, size)) +
                        StatePromises::hostParameterInput (*fixture->processor, bytes.get(), size);
    if (!broken.empty())
    {
        std::fputs (broken.c_str(), stderr);
        std::abort();
    }
    return 0;
}
