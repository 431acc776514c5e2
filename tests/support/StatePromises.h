#pragma once

#include "engine/PluginProcessor.h"

#include <JuceHeader.h>

#include <cstddef>
#include <string>

// What the processor promises whatever state block a host hands it, checked in one place for the tests and
// the fuzz target.
namespace StatePromises
{
// A block that freezes a processor with a record of unusual values and moves both parameters off their
// defaults: the known state every check starts from.
juce::MemoryBlock knownFrozenState();

struct Outcome
{
    bool taken = false; // the block was read as a state; otherwise it must have changed nothing
    std::string broken; // the promises broken, one line each; empty when all were kept
};

// Puts the processor (prepared, so that it plays) into the known state, hands it the bytes as a host hands
// over a saved block, and checks: a rejected block changes nothing; after any block the freeze flag, its
// lock-free copy and the record agree, the frozen values are in the ranges the engine plays, the
// parameters are numbers, and a processed block of audio stays finite.
Outcome feed (PluvikonAudioProcessor& processor, const juce::MemoryBlock& knownState, const void* data,
              size_t size);
} // namespace StatePromises
