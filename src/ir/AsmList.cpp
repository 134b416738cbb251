#include "ir/AsmList.h"

#include "ir/Node.h"

#include <iomanip>
#include <ostream>

namespace vexor {
namespace {

bool isNeverOptimised(Assembler::Command command) {
  return command == Assembler::MSG || command == Assembler::COMMENT ||
         command == Assembler::ERR;
}

}  // namespace

thread_local int AsmList::Asm::nextID = 0;

AsmList::Asm::Asm(int line)
    : id(createUniqueID()), line(line), optDisabled(false) {}

AsmList::Asm::Asm(const Assembler& instruction, int line)
    : id(createUniqueID()),
      instruction(instruction),
      line(line),
      optDisabled(isNeverOptimised(instruction.command)) {}

int AsmList::Asm::createUniqueID() { return nextID++; }

void AsmList::Asm::resetUniqueID() { nextID = 0; }

AsmList::AsmList(const Asm& entry) : entries_{entry} {}

AsmList::AsmList(std::initializer_list<Asm> entries) : entries_(entries) {}

// With withLineAndId each line starts with "line (id): ", both right-aligned
// in three columns. Instructions print their text form; empty entries print
// nothing unless showPlaceholders asks for their description.
void AsmList::print(bool showPlaceholders, std::ostream& out, bool withLineAndId) const {
  for (const Asm& entry : entries_) {
    if (withLineAndId) {
      out << std::setw(3) << entry.line << " (" << std::setw(3) << entry.id << "): ";
    }
    if (entry.instruction.command != Assembler::EMPTY) {
      out << entry.instruction.str(true);
    } else if (showPlaceholders) {
      out << (entry.node ? "// placeholder: " + entry.node->toString() : "// <empty command>");
    }
    out << '\n';
  }
}

int AsmList::maxRegister() const {
  int highest = 0;
  for (const Asm& entry : entries_) {
    const AsmRegister reg = entry.instruction.highestRegisterNumber();
    if (reg.isValid() && int(reg) > highest) highest = int(reg);
  }
  return highest;
}

}  // namespace vexor
