#include "eval/EvalResults.h"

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

// Mostly one item joins a few: moved in one by one, which costs less than a
// range insertion, and grows the list as pushing does, so a list that many
// parts join (a statement list) stays linear.
void EvalResults::takeValuesOf(EvalResults& part) {
  if (values.empty()) {
    values = std::move(part.values);
  } else {
    for (EvalResultValue& item : part.values) values.push_back(std::move(item));
  }
  part.values.clear();
}

}  // namespace vexor
