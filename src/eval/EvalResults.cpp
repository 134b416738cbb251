#include "eval/EvalResults.h"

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

void EvalResults::addAssembler(const AsmList::Asm& entry) { asmList.append(entry); }

void EvalResults::appendAsmOf(const std::shared_ptr<EvalResults>& part) {
  if (part.use_count() == 1) {
    asmList.insert(asmList.end(), std::move(part->asmList));
    part->asmList = AsmList();
  } else {
    asmList.insert(asmList.end(), part->asmList);
  }
}

void EvalResults::appendValuesOf(const std::shared_ptr<EvalResults>& part) {
  if (part.use_count() != 1) {
    values.insert(values.end(), part->values.begin(), part->values.end());
    return;
  }
  if (values.empty()) {
    values = std::move(part->values);
  } else {
    values.insert(values.end(), std::make_move_iterator(part->values.begin()),
                  std::make_move_iterator(part->values.end()));
  }
  part->values.clear();
}

}  // namespace vexor
