#pragma once
// Fills the record of a list entry operand by operand, in the entry itself,
// so that each emitter reads as the instruction it makes:
//   AsmList::Asm entry(line);
//   AsmCommandsEntry(entry, Assembler::ADDI).dst(d).src(s).imm(v);
//   return entry;
// The entry is returned or appended as it was made: the record is never
// built apart and moved into it, which an emitter called for nearly every
// instruction of a program would pay each time. The entry draws its number
// where it is made, before any entry made after it, and is left open to
// optimisation: messages, errors and comments are made otherwise.

#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <string>
#include <utility>

namespace vexor {

class AsmCommandsEntry {
 public:
  AsmCommandsEntry(AsmList::Asm& entry, Assembler::Command command) : record_(entry.instruction) {
    record_.command = command;
  }

  AsmCommandsEntry& src(AsmRegister r) { record_.src = r; return *this; }
  AsmCommandsEntry& dst(AsmRegister r) { record_.dst = r; return *this; }
  AsmCommandsEntry& acc(AsmRegister r) { record_.acc = r; return *this; }
  AsmCommandsEntry& imm(Immediate v) { record_.immediates.push_back(std::move(v)); return *this; }
  AsmCommandsEntry& lead(Immediate v) {
    record_.leadingImmediates.push_back(std::move(v));
    return *this;
  }
  AsmCommandsEntry& label(const std::string& name) { record_.label = name; return *this; }

  // The entry of a command without operands.
  static AsmList::Asm bare(Assembler::Command command, int line) {
    AsmList::Asm entry(line);
    AsmCommandsEntry(entry, command);
    return entry;
  }

 private:
  Assembler& record_;
};

}  // namespace vexor
