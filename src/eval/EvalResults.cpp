#include "eval/EvalResults.h"

#include <utility>

namespace vexor {

EvalResults::EvalResults(VarType t) { setValue(t); }

namespace {

// Most results are given their one item once or replace it: an item there
// is assigned in place, and a new one is made right in its slot, not made
// aside and moved in.
void replaceByOne(EvalResults::Values& values, const EvalResultValue& item) {
  if (values.size() == 1) {
    values.front() = item;
  } else {
    values.clear();
    values.push_back(item);
  }
}

// A register item replacing another leaves the unset value as it is: most
// operators' results are taken over from a var operand, whose value is unset
// too, and assigning it would copy its text.
template <typename V>
void replaceByOne(EvalResults::Values& values, VarType t, VarSubType s, V&& v, AsmRegister reg) {
  if (values.size() == 1) {
    EvalResultValue& item = values.front();
    item.varType = t;
    item.subType = s;
    if (!v.isUnset() || !item.value.isUnset()) item.value = std::forward<V>(v);
    item.reg = reg;
  } else {
    values.clear();
    values.emplace_back(t, s, std::forward<V>(v), reg);
  }
}

const Value& unset() {
  static const Value none;
  return none;
}

}  // namespace

void EvalResults::setValue(const EvalResultValue& item) { replaceByOne(values, item); }

void EvalResults::setValue(VarType t) { replaceByOne(values, t, VarSubType::eNONE, unset(), AsmRegister()); }

void EvalResults::setValue(VarType t, int reg) {
  replaceByOne(values, t, VarSubType::eNONE, unset(), AsmRegister(reg));
}

void EvalResults::setValue(VarType t, const Value& v) {
  replaceByOne(values, t, VarSubType::eNONE, v, AsmRegister());
}

void EvalResults::setValue(VarType t, const Value& v, int reg) {
  replaceByOne(values, t, VarSubType::eNONE, v, AsmRegister(reg));
}

void EvalResults::setValue(VarType t, VarSubType s, const Value& v) { replaceByOne(values, t, s, v, AsmRegister()); }

void EvalResults::setValue(VarType t, VarSubType s, const Value& v, int reg) {
  replaceByOne(values, t, s, v, AsmRegister(reg));
}

void EvalResults::setValue(const Value& v) { setValue(VarType::eCONST, v); }

void EvalResults::setValue(VarType t, const std::string& text) {
  replaceByOne(values, t, VarSubType::eNONE, Value(text), AsmRegister());
}

void EvalResults::setValue(double d) { replaceByOne(values, VarType::eCONST, VarSubType::eNONE, Value(d), AsmRegister()); }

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
