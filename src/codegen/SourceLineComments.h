#pragma once
// Source-line comments on an instruction list: the first instruction of each
// source line gets "N: <text of line N>" as its comment.

#include "ir/AsmList.h"

#include <string>
#include <vector>

namespace vexor {

// `sourceLines[n - 1]` is line n. Labels, nops, placeholders, lines without
// text and lines below 1 get no comment; an entry of line 0 (the frame)
// starts the rule again, so a line met again after it is commented again.
void addSourceLineComments(AsmList& list, const std::vector<std::string>& sourceLines);

}  // namespace vexor
