#pragma once
// Builds one instruction record operand by operand and turns it into a
// ready list entry, so each emitter reads as the instruction it makes:
//   RecordBuilder(Assembler::ADDI).dst(d).src(s).imm(v).at(line)

#include "ir/AsmList.h"
#include "ir/Assembler.h"
#include "ir/RecordOperands.h"

#include <utility>

namespace vexor {

class RecordBuilder : public RecordOperands<RecordBuilder> {
 public:
  explicit RecordBuilder(Assembler::Command command) { record_.command = command; }

  const Assembler& record() const { return record_; }

  // The entry at the given source line; a fresh entry number is drawn here.
  // The record moves into the entry: a builder makes one entry and is done.
  AsmList::Asm at(int line) { return AsmList::Asm(std::move(record_), line); }

 private:
  friend class RecordOperands<RecordBuilder>;
  Assembler& filledRecord() { return record_; }

  Assembler record_;
};

}  // namespace vexor
