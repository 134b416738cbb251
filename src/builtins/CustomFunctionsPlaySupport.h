#pragma once
// Helpers shared by the play built-ins (CustomFunctionsPlay.cpp and
// CustomFunctionsPlayControl.cpp): building results, suppress masks and the
// second-channel flag from parsed wave assignments. What every built-in
// shares is in BuiltinSupport.h.

#include "builtins/CustomFunctions.h"
#include "builtins/PlayArgs.h"
#include "eval/EvalResults.h"
#include "ir/AsmList.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexor::play {

// Appends the placeholder entry and attaches its node to the result's chain.
// The entry moves into the result's list.
void linkEntry(EvalResults& result, AsmList::Asm&& entry);
// Moves the entries behind the result's: spliced, so that they stay in the
// thread's store rather than being copied into a vector of the result's own.
void appendEntries(EvalResults& result, AsmList&& entries);

// The wave values of the assignments, channel placeholders left out.
CustomFunctions::ArgumentList waveValues(const PlayArgs::Assignments& assignments);
// Starts at 0x3FFF and clears bit (c - 1) + 7k for channel c of assignment
// k: of every assignment, or only of those naming a wave.
unsigned playSuppressMask(const PlayArgs::Assignments& assignments, bool everyAssignment);
// Starts at 0x3FFF and clears bit 7c + 6 for every channel c.
unsigned dioSuppressMask(const PlayArgs::Assignments& assignments);
// A silent channel 1 in front of a wave: the wave plays on channel 2. On
// the wave values, or on a device's assignments (placeholders left out).
bool secondChannelFlag(const CustomFunctions::Arguments& waves);
bool secondChannelFlag(const PlayArgs::Assignments& assignments);
// The names of the waves, one slot per device, empty where none.
std::vector<std::optional<std::string>> slotNames(
    const std::vector<std::shared_ptr<WaveformFront>>& waves);
bool rateIsParameter(const CustomFunctions::Arguments& args, std::size_t before,
                     std::size_t after);

}  // namespace vexor::play
