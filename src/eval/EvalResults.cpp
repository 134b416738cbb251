#include "eval/EvalResults.h"

#include <iterator>
#include <utility>

namespace vexor {

EvalResults::EvalResults(VarType t) { setValue(t); }

void EvalResults::setValue(const EvalResultValue& item) { values.assign(1, item); }

void EvalResults::setValue(VarType t) { setValue(EvalResultValue{t, VarSubType::eNONE, Value(), AsmRegister()}); }

void EvalResults::setValue(VarType t, int reg) {
  setValue(EvalResultValue{t, VarSubType::eNONE, Value(), AsmRegister(reg)});
}

void EvalResults::setValue(VarType t, const Value& v) {
  setValue(EvalResultValue{t, VarSubType::eNONE, v, AsmRegister()});
}

void EvalResults::setValue(VarType t, const Value& v, int reg) {
  setValue(EvalResultValue{t, VarSubType::eNONE, v, AsmRegister(reg)});
}

void EvalResults::setValue(VarType t, VarSubType s, const Value& v) {
  setValue(EvalResultValue{t, s, v, AsmRegister()});
}

void EvalResults::setValue(VarType t, VarSubType s, const Value& v, int reg) {
  setValue(EvalResultValue{t, s, v, AsmRegister(reg)});
}

void EvalResults::setValue(const Value& v) { setValue(VarType::eCONST, v); }

void EvalResults::setValue(VarType t, const std::string& text) { setValue(t, Value(text)); }

void EvalResults::setValue(double d) { setValue(VarType::eCONST, Value(d)); }

void EvalResults::takeValuesOf(EvalResults& part) {
  if (values.empty()) {
    values = std::move(part.values);
  } else {
    values.insert(values.end(), std::make_move_iterator(part.values.begin()),
                  std::make_move_iterator(part.values.end()));
  }
  part.values.clear();
}

}  // namespace vexor
