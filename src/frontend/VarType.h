#pragma once
// The kinds of Kadl values and how the kinds of two operands combine into the
// kind of an operation's result.

#include "foundation/ComponentException.h"

#include <cstdint>
#include <exception>
#include <string>

namespace vexor {

enum class VarType : std::int32_t {
  eNOTYPE = 0,  // no type yet (literal numbers, untyped nodes)
  eVOID = 1,    // no value
  eVAR = 2,     // run-time variable held in a register
  eSTRING = 3,  // text
  eCONST = 4,   // compile-time constant
  eWAVE = 5,    // waveform
  eCVAR = 6,    // compile-time variable
};

enum class VarSubType : std::int32_t {
  eNONE = 0,
  eBOOL = 1,  // a truth value
  eARG = 2,   // a function argument
  eVECT = 3,
};

VX_COMPONENT_EXCEPTION(VarTypeException, "VarType Exception");

// Printed names; a value outside the enumeration prints as "notype" / "none".
std::string str(VarType type);
std::string str(VarSubType subType);

// Kind of the result of an operation on operands of kinds a and b. Not
// symmetric. Throws VarTypeException (message 145) for a value outside the
// enumeration.
VarType combine(VarType a, VarType b);

// Sub-type of such a result: a refinement on one side wins over none; arg
// wins over bool; two vect give none.
VarSubType combine(VarSubType a, VarSubType b);

}  // namespace vexor
