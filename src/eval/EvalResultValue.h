#pragma once
// One evaluated item: the kind of a value, its compile-time value and the
// register that holds it at run time.

#include "frontend/Value.h"
#include "frontend/VarType.h"
#include "ir/AsmRegister.h"

#include <utility>

namespace vexor {

struct EvalResultValue {
  // Spelt out, not left to aggregate initialisation from parentheses (which
  // clang before 16 lacks), so that emplace_back makes an item in its slot.
  EvalResultValue() = default;
  EvalResultValue(VarType t, VarSubType s, const Value& v, AsmRegister r)
      : varType(t), subType(s), value(v), reg(r) {}
  EvalResultValue(VarType t, VarSubType s, Value&& v, AsmRegister r)
      : varType(t), subType(s), value(std::move(v)), reg(r) {}

  VarType varType = VarType::eNOTYPE;
  VarSubType subType = VarSubType::eNONE;
  Value value;      // unset for run-time values; a wave's name for a wave item
  AsmRegister reg;  // absent when the item lives in no register
};

}  // namespace vexor
