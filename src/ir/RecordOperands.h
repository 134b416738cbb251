#pragma once
// The operand setters of the two ways an instruction record is filled: built
// apart and then made an entry (RecordBuilder), or filled inside the list
// entry itself (the emitters' AsmCommandsEntry). Each setter returns the
// filler, so an emitter reads as the instruction it makes.

#include "ir/Assembler.h"

#include <string>
#include <utility>

namespace vexor {

// Filler names the derived class, which gives the record through filledRecord().
template <typename Filler>
class RecordOperands {
 public:
  Filler& src(AsmRegister r) { record().src = r; return filler(); }
  Filler& dst(AsmRegister r) { record().dst = r; return filler(); }
  Filler& acc(AsmRegister r) { record().acc = r; return filler(); }
  Filler& imm(Immediate v) { record().immediates.push_back(std::move(v)); return filler(); }
  Filler& lead(Immediate v) { record().leadingImmediates.push_back(std::move(v)); return filler(); }
  Filler& label(std::string name) { record().label = std::move(name); return filler(); }

 private:
  Filler& filler() { return static_cast<Filler&>(*this); }
  Assembler& record() { return filler().filledRecord(); }
};

}  // namespace vexor
