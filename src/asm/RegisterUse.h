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

// Assembler::getCmdType as a switch the compiler inlines: the register walks
// ask it of most entries, and the table lookup is a call each time.
inline int registerUse(Assembler::Command command) {
  switch (command) {
    case Assembler::PRF:
    case Assembler::WVF:
    case Assembler::WVFI:
    case Assembler::WVFS:
    case Assembler::WVFE:
    case Assembler::WVFEI:
    case Assembler::WVFET:
    case Assembler::CWVFR:
    case Assembler::BRZ:
    case Assembler::BRNZ:
    case Assembler::BRGZ:
    case Assembler::ST:
    case Assembler::WTRIG:
      return 1;  // reads src and acc
    case Assembler::LD:
      return 2;  // writes dst
    case Assembler::ADDI:
    case Assembler::ADDIU:
    case Assembler::ANDI:
    case Assembler::ANDIU:
    case Assembler::ORI:
    case Assembler::ORIU:
    case Assembler::XNORI:
    case Assembler::XNORIU:
      return 3;  // reads src, writes dst
    case Assembler::ADDR:
    case Assembler::SUBR:
    case Assembler::ANDR:
    case Assembler::ORR:
    case Assembler::XNORR:
    case Assembler::SSL:
    case Assembler::SSR:
    case Assembler::XORR:
      return 7;  // reads src and acc, writes acc
    default:
      return 0;
  }
}

// The liveness rule of the register-use classes.
inline bool isRead(const Assembler& in, AsmRegister r) {
  if (!r.isValid()) return false;
  const int use = registerUse(in.command);
  return (in.src == r && (use == 1 || use == 3 || use == 7)) ||
         (in.acc == r && (use == 1 || use == 7));
}

inline bool isWritten(const Assembler& in, AsmRegister r) {
  if (!r.isValid()) return false;
  const int use = registerUse(in.command);
  return (in.dst == r && (use == 2 || use == 3 || use == 7)) || (in.acc == r && use == 7);
}

// Passes never shorten the list: a removed entry keeps every field but its
// command.
inline void erase(AsmList::Asm& entry) { entry.instruction.command = Assembler::EMPTY; }

}  // namespace vexor::optimize
