#pragma once
// What the optimiser passes and the constant splitting ask of list entries:
// whether an entry stands for code, and whether it reads or writes a
// register by the register-use class of its command.

#include "ir/AsmList.h"

namespace vexor::optimize {

inline const AsmRegister zeroRegister(0);

// Entries that stand for code: not empty, label or comment.
inline bool isReal(const AsmList::Asm& entry) {
  switch (entry.instruction.command) {
    case Assembler::EMPTY:
    case Assembler::LABEL:
    case Assembler::COMMENT:
      return false;
    default:
      return true;
  }
}

// The liveness rule of the register-use classes.
inline bool isRead(const Assembler& in, AsmRegister r) {
  if (!r.isValid()) return false;
  const int use = Assembler::getCmdType(in.command);
  return (in.src == r && (use == 1 || use == 3 || use == 7)) ||
         (in.acc == r && (use == 1 || use == 7));
}

inline bool isWritten(const Assembler& in, AsmRegister r) {
  if (!r.isValid()) return false;
  const int use = Assembler::getCmdType(in.command);
  return (in.dst == r && (use == 2 || use == 3 || use == 7)) || (in.acc == r && use == 7);
}

// Passes never shorten the list: a removed entry keeps every field but its
// command.
inline void erase(AsmList::Asm& entry) { entry.instruction.command = Assembler::EMPTY; }

}  // namespace vexor::optimize
