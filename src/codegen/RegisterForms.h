#pragma once
// How an operator computes into a fresh register t once a var takes part.
// var op k: one immediate instruction on the var's register; k op var: the
// same on the var where the number can move to the immediate, else k loaded
// into t and the register instruction applied; var op var: the left var
// copied into t and the register instruction applied with the right. The
// forms of each operator stand in the table below the class.

#include "codegen/OperandPair.h"
#include "eval/AsmCommands.h"

#include <cstdint>

namespace vexor {

class EvalResults;

struct RegisterForms {
  using RegisterInstruction = AsmList::Asm (AsmCommands::*)(AsmRegister, AsmRegister) const;
  using ImmediateOf = int32_t (*)(int32_t);

  // t = source op immediate (an immediate ALU command), and t op= register.
  Assembler::Command immediate;
  RegisterInstruction registers;
  // The immediate that stands for the number k in var op k.
  ImmediateOf varNumber;
  // The immediate that stands for k in k op var; null: k goes into t first.
  ImmediateOf numberVar;
  // var op k with k above 2^31 - 1 and below 2^32 - 1 (a word only as
  // unsigned): k goes whole into a scratch register, so that the register
  // instruction sees the full bit pattern.
  bool unsignedInScratch = false;

  // The code for a pair with a var (OperandPair::inRegister), appended to
  // `result`; returns t, fresh from the scope's registers.
  int emit(EvalResults& result, const AsmCommands& commands, const OperandPair& pair) const;
  // d = s op k, with this form's immediate command.
  void applyImmediate(AsmList& into, const AsmCommands& commands, AsmRegister d, AsmRegister s,
                      int32_t k) const;

  // The number as it is; -k and 1 - k computed in 32 bits, as the register
  // does, so that k = -2^31 wraps instead of overflowing.
  static int32_t same(int32_t k) { return k; }
  static int32_t negated(int32_t k) { return static_cast<int32_t>(0u - static_cast<uint32_t>(k)); }
  static int32_t oneMinus(int32_t k) { return static_cast<int32_t>(1u - static_cast<uint32_t>(k)); }
};

// The forms of each operator, in the order of the fields above.
inline constexpr RegisterForms kAddForms{Assembler::ADDI, &AsmCommands::addr, &RegisterForms::same,
                                         &RegisterForms::same};
inline constexpr RegisterForms kSubtractForms{Assembler::ADDI, &AsmCommands::subr,
                                              &RegisterForms::negated, nullptr};
inline constexpr RegisterForms kAndForms{Assembler::ANDI, &AsmCommands::andr, &RegisterForms::same,
                                         &RegisterForms::same};
inline constexpr RegisterForms kOrForms{Assembler::ORI, &AsmCommands::orr, &RegisterForms::same,
                                        &RegisterForms::same};
// The comparisons compute a difference t that their branch reads. >: l - r,
// or r - k + 1 for k > r, which is above 0 when k <= r (< swaps its
// operands into >); ==: l - r, or r - k.
inline constexpr RegisterForms kGreaterForms{Assembler::ADDI, &AsmCommands::subr,
                                             &RegisterForms::negated, &RegisterForms::oneMinus};
inline constexpr RegisterForms kEqualForms{Assembler::ADDI, &AsmCommands::subr, &RegisterForms::negated,
                                           &RegisterForms::negated, true};

}  // namespace vexor
