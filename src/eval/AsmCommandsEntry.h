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
#include "ir/RecordOperands.h"

namespace vexor {

class AsmCommandsEntry : public RecordOperands<AsmCommandsEntry> {
 public:
  AsmCommandsEntry(AsmList::Asm& entry, Assembler::Command command) : record_(entry.instruction) {
    record_.command = command;
  }

  // The entry of a command without operands.
  static AsmList::Asm bare(Assembler::Command command, int line) {
    AsmList::Asm entry(line);
    AsmCommandsEntry(entry, command);
    return entry;
  }

 private:
  friend class RecordOperands<AsmCommandsEntry>;
  Assembler& filledRecord() { return record_; }

  Assembler& record_;
};

}  // namespace vexor
