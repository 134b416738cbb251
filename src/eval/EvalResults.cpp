#include "eval/EvalResults.h"

#include <iterator>
#include <utility>

namespace vexor {

EvalResults::EvalResults(VarType t) { setValue(t); }

namespace {

// Most results are given their one item once or replace it: it is assigned
// in place, without clearing the list first.
template <typename Item>
void replaceByOne(EvalResults::Values& values, Item&& item) {
  if (values.size() == 1) {
    values.front() = std::forward<Item>(item);
  } else {
    values.clear();
    values.push_back(std::forward<Item>(item));
  }
}

}  // namespace

void EvalResults::setValue(const EvalResultValue& item) { replaceByOne(values, item); }

void EvalResults::setValue(VarType t) {
  replaceByOne(values, EvalResultValue{t, VarSubType::eNONE, Value(), AsmRegister()});
}

void EvalResults::setValue(VarType t, int reg) {
  replaceByOne(values, EvalResultValue{t, VarSubType::eNONE, Value(), AsmRegister(reg)});
}

void EvalResults::setValue(VarType t, const Value& v) {
  replaceByOne(values, EvalResultValue{t, VarSubType::eNONE, v, AsmRegister()});
}

void EvalResults::setValue(VarType t, const Value& v, int reg) {
  replaceByOne(values, EvalResultValue{t, VarSubType::eNONE, v, AsmRegister(reg)});
}

void EvalResults::setValue(VarType t, VarSubType s, const Value& v) {
  replaceByOne(values, EvalResultValue{t, s, v, AsmRegister()});
}

void EvalResults::setValue(VarType t, VarSubType s, const Value& v, int reg) {
  replaceByOne(values, EvalResultValue{t, s, v, AsmRegister(reg)});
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
