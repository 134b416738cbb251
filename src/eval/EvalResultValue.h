#pragma once
// One evaluated item: the kind of a value, its compile-time value and the
// register that holds it at run time.

#include "frontend/Value.h"
#include "frontend/VarType.h"
#include "ir/AsmRegister.h"

namespace vexor {

struct EvalResultValue {
  VarType varType = VarType::eNOTYPE;
  VarSubType subType = VarSubType::eNONE;
  Value value;      // unset for run-time values; a wave's name for a wave item
  AsmRegister reg;  // absent when the item lives in no register
};

}  // namespace vexor
