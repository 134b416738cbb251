#pragma once
// Reads an instruction list back from the assembly text that
// AsmList::serialize writes: labels, instructions with their no-optimise
// marker and comments, msg, err and comment entries, and placeholders with
// their program-flow nodes, linked again once every node is known. Numbers
// written with the suffix u come back as address immediates, quoted msg and
// err texts without their quotes and escapes (ir/ListText.h).

#include "ir/AsmList.h"

#include <string>
#include <tuple>

namespace vexor {

// The list the text describes and the text assembler's report. Labels,
// instructions and placeholders take the next numbers of this thread's
// entry counter; msg, err and comment entries take none (id -1). Every
// entry's line is its index in the list. A line that does not parse throws
// VXAWGCompilerException after the report went to stdout; malformed node
// JSON throws the JSON library's error; nodes whose next, loop or branch
// links form a cycle throw VXAWGCompilerException.
std::tuple<AsmList, std::string> parseStringToAsmList(const std::string& text);

// The list alone.
AsmList deserialize(const std::string& text);

}  // namespace vexor
