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
// parameters are numbers, a processed block of audio stays finite, and the block the processor saves next
// is taken by its own reader and gives back the same block.
Outcome feed (PluvikonAudioProcessor& processor, const juce::MemoryBlock& knownState, const void* data,
              size_t size);

// Hands the bytes to every parameter as a host hands it what the user typed into its parameter box (the
// text turned into a value, which the host then sets) and, read as a 4-byte float, as a value the host's
// automation sets, and checks: each parameter then holds a number in its range, text that reads as no
// finite number and a value that is no number leave it as it was, and the block the processor saves next
// is taken by its own reader and gives back the same block. The promises broken, one a line; empty when
// all were kept.
std::string hostParameterInput (PluvikonAudioProcessor& processor, const void* data, size_t size);

// What a processor holds that its state block saves.
struct HeldState
{
    FrozenWeather record;
    float influence = 100.0f, mix = 100.0f; // percent
};

// A state made from any bytes as the plug-in can come to hold it: ten observation values (4-byte floats,
// those that are no number read as 0) clamped as the state reader clamps them, a time, the freeze flag, the
// two parameters in whole percent, and all the bytes after those as the place name, whatever they hold.
HeldState heldStateFrom (const void* data, size_t size);

// Gives the writer the state (the record through storeFrozenWeather, as the freeze switch and a restore do
// it), saves it, restores that block on the reader and saves again: the reader must hold the writer's
// record and values, and the two blocks must be the same bytes. The promises broken, one a line; empty
// when all were kept.
std::string roundTrip (PluvikonAudioProcessor& writer, PluvikonAudioProcessor& reader,
                       const HeldState& state);
} // namespace StatePromises
