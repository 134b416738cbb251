#pragma once
// Small instruction lists for the optimiser tests, built straight from
// records; the tests compare them as listing(list, bareListing).

#include "asm/AsmOptimize.h"
#include "ir/AsmList.h"
#include "ir/Listing.h"

#include <string>
#include <utility>
#include <vector>

namespace vexor::testing {

using Asm = AsmList::Asm;

inline Asm entry(Assembler::Command command, AsmRegister dst, AsmRegister src,
                 std::vector<Immediate> immediates = {}, int line = 1) {
  Assembler record;
  record.command = command;
  record.dst = dst;
  record.src = src;
  record.immediates = std::move(immediates);
  return Asm(record, line);
}

inline Asm addi(int d, int s, int v, int line = 1) { return entry(Assembler::ADDI, d, s, {v}, line); }
inline Asm addiu(int d, int s, int v, int line = 1) { return entry(Assembler::ADDIU, d, s, {v}, line); }
// A store reads its source register; the simplest use of a value.
inline Asm st(int s, int line = 1) { return entry(Assembler::ST, {}, s, {Immediate(16u)}, line); }
inline Asm nop(int line = 1) { return entry(Assembler::NOP, {}, {}, {}, line); }
inline Asm end() { return entry(Assembler::END, {}, {}); }

inline Asm label(const std::string& name) {
  Assembler record;
  record.command = Assembler::LABEL;
  record.label = name;
  return Asm(record, 0);
}

inline Asm branch(Assembler::Command command, int reg, const std::string& target,
                  bool noOpt = false) {
  Assembler record;
  record.command = command;
  if (command != Assembler::JMP) record.src = reg;
  record.label = target;
  Asm made(record, 1);
  made.optDisabled = noOpt;
  return made;
}
inline Asm jmp(const std::string& target) { return branch(Assembler::JMP, 0, target); }

inline Asm text(Assembler::Command command, const std::string& message, int line) {
  Assembler record;
  record.command = command;
  record.immediates.push_back(Immediate(message));
  return Asm(record, line);
}

// Every register number of the list that is not R0.
inline std::vector<int> registersOf(const AsmList& list) {
  std::vector<int> numbers;
  for (const Asm& e : list) {
    if (e.instruction.command == Assembler::EMPTY) continue;
    for (AsmRegister r : {e.instruction.dst, e.instruction.acc, e.instruction.src}) {
      if (r.isValid() && int(r) != 0) numbers.push_back(int(r));
    }
  }
  return numbers;
}

}  // namespace vexor::testing
