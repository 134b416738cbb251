/*
 * Walks the list once; lastCommented holds the line last given a comment, so later entries of that
 * line are passed over. An entry skipped for its command leaves lastCommented as it was, so the
 * next instruction of that line still takes the comment.
 */
#include "codegen/SourceLineComments.h"

namespace vexor {

namespace {

bool takesNoComment(Assembler::Command command) {
  return command == Assembler::EMPTY || command == Assembler::NOP || command == Assembler::LABEL;
}

}  // namespace

void addSourceLineComments(AsmList& list, const std::vector<std::string>& sourceLines) {
  int lastCommented = 0;
  for (AsmList::Asm& entry : list) {
    const int line = entry.line;
    if (line == 0) lastCommented = 0;
    if (line <= 0 || line == lastCommented) continue;
    const auto index = static_cast<std::size_t>(line - 1);
    const bool emptyLine = index >= sourceLines.size() || sourceLines[index].empty();
    if (emptyLine || takesNoComment(entry.instruction.command)) continue;
    entry.instruction.comment = std::to_string(line) + ": " + sourceLines[index];
    lastCommented = line;
  }
}

}  // namespace vexor
