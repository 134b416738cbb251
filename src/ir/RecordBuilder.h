#pragma once
// Builds one instruction record operand by operand and turns it into a
// ready list entry, so each emitter reads as the instruction it makes:
//   RecordBuilder(Assembler::ADDI).dst(d).src(s).imm(v).at(line)

#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <string>
#include <utility>

namespace vexor {

class RecordBuilder {
 public:
  explicit RecordBuilder(Assembler::Command command) { record_.command = command; }

  RecordBuilder& src(AsmRegister r) { record_.src = r; return *this; }
  RecordBuilder& dst(AsmRegister r) { record_.dst = r; return *this; }
  RecordBuilder& acc(AsmRegister r) { record_.acc = r; return *this; }
  RecordBuilder& imm(Immediate v) { record_.immediates.push_back(std::move(v)); return *this; }
  RecordBuilder& lead(Immediate v) {
    record_.leadingImmediates.push_back(std::move(v));
    return *this;
  }
  RecordBuilder& label(std::string name) { record_.label = std::move(name); return *this; }

  const Assembler& record() const { return record_; }

  // The entry at the given source line; a fresh entry number is drawn here.
  // The record moves into the entry: a builder makes one entry and is done.
  AsmList::Asm at(int line) { return AsmList::Asm(std::move(record_), line); }

 private:
  Assembler record_;
};

}  // namespace vexor
