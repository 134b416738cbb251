#pragma once
// The two operands of a binary operator, each told apart by the kind its
// rules match: a var (run-time code in a register), a compile-time number
// (const or cvar), a string, a wave, or none of these.

#include "codegen/Operand.h"

namespace vexor {

class OperandPair {
 public:
  enum class Kind { var, number, text, wave, none };

  OperandPair(const EvalResults* first, const EvalResults* second)
      : left(first), right(second), leftKind(kindOf(left)), rightKind(kindOf(right)) {}

  bool is(Kind l, Kind r) const { return leftKind == l && rightKind == r; }
  // A var beside a number or a var: what the register forms compute.
  bool inRegister() const {
    const bool leftFits = leftKind == Kind::var || leftKind == Kind::number;
    const bool rightFits = rightKind == Kind::var || rightKind == Kind::number;
    return leftFits && rightFits && (leftKind == Kind::var || rightKind == Kind::var);
  }
  // The other way round: a < b is b > a.
  OperandPair swapped() const { return OperandPair(right, left, rightKind, leftKind); }

  Operand left;
  Operand right;
  Kind leftKind;
  Kind rightKind;

 private:
  OperandPair(const Operand& l, const Operand& r, Kind lk, Kind rk)
      : left(l), right(r), leftKind(lk), rightKind(rk) {}

  static Kind kindOf(const Operand& o) {
    if (o.is(VarType::eVAR)) return Kind::var;
    if (o.isNumber()) return Kind::number;
    if (o.is(VarType::eSTRING)) return Kind::text;
    if (o.is(VarType::eWAVE)) return Kind::wave;
    return Kind::none;
  }
};

}  // namespace vexor
