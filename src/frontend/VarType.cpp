/*
 * Gives the printed names of VarType and VarSubType and combines the kinds of two operands into
 * the kind of an operation's result. A VarType pair is checked against the enumeration and then
 * looked up in a 7 by 7 table indexed by the two enumerator values. A VarSubType pair goes through
 * a fixed order of precedence rules.
 */
#include "frontend/VarType.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

#include <array>

namespace vexor {

namespace {

// The enumerators of VarType: its last one + 1.
constexpr int kTypeCount = static_cast<int>(VarType::eCVAR) + 1;

// Compares the underlying integer, so a value cast in from outside 0 to 6 is rejected before it is
// used as a table index.
bool inRange(VarType type) {
  auto value = static_cast<std::int32_t>(type);
  return value >= 0 && value < kTypeCount;
}

// Result kind of an operation, row a, column b, both in enumeration order.
constexpr VarType N = VarType::eNOTYPE, Vd = VarType::eVOID, V = VarType::eVAR,
                  S = VarType::eSTRING, C = VarType::eCONST, W = VarType::eWAVE,
                  Cv = VarType::eCVAR;
// The table is not symmetric: combine(eSTRING, eCONST) reads row 3, column 4 and gives S, while
// combine(eCONST, eSTRING) reads row 4, column 3 and gives W.
constexpr std::array<std::array<VarType, kTypeCount>, kTypeCount> kCombine{{
    /* notype */ {N, Vd, V, S, C, W, Cv},
    /* void   */ {Vd, Vd, V, S, V, W, V},
    /* var    */ {V, Vd, V, S, V, W, V},
    /* string */ {S, Vd, V, S, S, W, S},
    /* const  */ {C, Vd, V, W, C, W, Cv},
    /* wave   */ {W, Vd, V, W, W, W, W},
    /* cvar   */ {Cv, Vd, V, W, Cv, W, Cv},
}};

}  // namespace

std::string str(VarType type) {
  static constexpr auto names =
      std::to_array<const char*>({"notype", "void", "var", "string", "const", "wave", "cvar"});
  static_assert(names.size() == kTypeCount);
  return inRange(type) ? names[static_cast<std::size_t>(type)] : "notype";
}

std::string str(VarSubType subType) {
  switch (subType) {
    case VarSubType::eNONE: return "none";
    case VarSubType::eBOOL: return "bool";
    case VarSubType::eARG: return "arg";
    case VarSubType::eVECT: return "vect";
  }
  // Reached only for a value outside the four enumerators, since each case returns.
  return "none";
}

VarType combine(VarType a, VarType b) {
  if (!inRange(a) || !inRange(b))
    VX_THROW(VarTypeException(ErrorMessages::format(ErrorMessageT::cannotCombine, str(a), str(b))));
  return kCombine[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

VarSubType combine(VarSubType a, VarSubType b) {
  if (a == VarSubType::eNONE) return b;
  if (b == VarSubType::eNONE) return a;
  if (a == VarSubType::eARG || b == VarSubType::eARG) return VarSubType::eARG;
  if (a == VarSubType::eBOOL || b == VarSubType::eBOOL) return VarSubType::eBOOL;
  // Reached only when both sides are eVECT.
  return VarSubType::eNONE;
}

}  // namespace vexor
