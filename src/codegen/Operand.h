#pragma once
// How an operator reads one evaluated operand: through its last item. An
// operand without items (or a missing one) reads as notype in register 0,
// which reads zero; only an operand with exactly one item is single, and only
// a single operand names its kind in a message.

#include "eval/EvalResults.h"
#include "ir/Node.h"

#include <memory>
#include <string>
#include <utility>

namespace vexor {

class Operand {
 public:
  explicit Operand(const EvalResults* result) : value(lastValue(result)) {
    if (result == nullptr || result->values.empty()) return;
    const EvalResultValue& last = result->values.back();
    single = result->values.size() == 1;
    type = last.varType;
    subType = last.subType;
    reg = last.reg;
  }

  bool is(VarType kind) const { return single && type == kind; }
  // A compile-time number: const or cvar.
  bool isNumber() const { return is(VarType::eCONST) || is(VarType::eCVAR); }
  bool isArg() const { return single && subType == VarSubType::eARG; }
  bool isBool() const { return single && subType == VarSubType::eBOOL; }
  // The kind as messages name it.
  std::string kindName() const { return str(single ? type : VarType::eNOTYPE); }

  bool single = false;
  VarType type = VarType::eNOTYPE;
  VarSubType subType = VarSubType::eNONE;
  // The result's own value, not a copy: operands are read many times per
  // operator, and a copy of a wave's name costs an allocation. An operand
  // lives only while the operator that reads it, and the result outlives it.
  const Value& value;
  AsmRegister reg{0};

 private:
  static const Value& lastValue(const EvalResults* result) {
    static const Value unset;
    return result == nullptr || result->values.empty() ? unset : result->values.back().value;
  }
};

// Takes over an operand's code: its instructions and, behind the chain the
// result already has, its program-flow chain. Both travel together: a
// placeholder whose node the planner never reaches vanishes from the program.
inline void appendChain(EvalResults& into, const NodeChain& chain) { into.chain.append(chain); }

// The operand's instructions are moved: an operand is read for its items
// and text afterwards, never for its code.
inline void carryCode(EvalResults& into, EvalResults* from) {
  if (from == nullptr) return;
  into.takeAsmOf(*from);
  appendChain(into, from->chain);
}

// The operand's own result, to become the operator's, when only the caller
// holds it and it carries nothing but code, chain, items and text (which the
// operator replaces): making a new result and moving the code into it would
// cost more than the operator's own instructions. Otherwise a new result.
// It is no longer read from a variable: an operator's result reads from none.
inline std::shared_ptr<EvalResults> takeOverOrMake(const std::shared_ptr<EvalResults>& operand) {
  if (!operand || operand.use_count() != 1 || operand->returned ||
      operand->hasWaveOrElement()) {
    return EvalResults::make();
  }
  operand->readFromVariable = false;
  return operand;
}

// Appends one generated entry, and its node when it is a placeholder.
inline void appendEntry(EvalResults& into, AsmList::Asm entry) {
  appendChain(into, NodeChain(entry.node));
  into.addAssembler(std::move(entry));
}

inline void appendEntries(EvalResults& into, AsmList&& entries) {
  for (AsmList::Asm& entry : entries) appendEntry(into, std::move(entry));
}

}  // namespace vexor
