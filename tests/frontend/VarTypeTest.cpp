/*
 * Checks the VarType and VarSubType helpers: combine is compared against tables of operand pairs
 * and results, including pairs whose order changes the result; combine must throw VarTypeException
 * for values outside the enumeration; and str must print known names and fall back to a default
 * for unknown ones.
 */
#include "frontend/VarType.h"

#include <gtest/gtest.h>

using namespace vexor;

namespace {

// One- and two-letter aliases keep each table row short enough to read as a grid.
constexpr VarType N = VarType::eNOTYPE, Vd = VarType::eVOID, V = VarType::eVAR,
                  S = VarType::eSTRING, C = VarType::eCONST, W = VarType::eWAVE,
                  Cv = VarType::eCVAR;

TEST(VarTypeTest, CombineTypes) {
  struct Case {
    VarType a, b, result;
  };
  const Case cases[] = {
      {N, Cv, Cv}, {Cv, N, Cv}, {N, N, N},    {V, C, V},  {C, Cv, Cv}, {Cv, C, Cv},
      {W, S, W},   {S, S, S},   {Cv, Cv, Cv}, {V, Vd, Vd}, {W, V, V},  {S, Cv, S},
      // the table is not symmetric
      {Vd, C, V},  {C, Vd, Vd}, {S, C, S},    {C, S, W},  {Cv, S, W}, {Vd, W, W},
  };
  // The streamed names tell which pair failed.
  for (const Case& c : cases)
    EXPECT_EQ(combine(c.a, c.b), c.result) << str(c.a) << " with " << str(c.b);
}

TEST(VarTypeTest, CombineOutOfRangeThrowsMessage145) {
  try {
    combine(static_cast<VarType>(7), V);
    FAIL() << "no exception";
  } catch (const VarTypeException& e) {
    // The out-of-range operand is printed as notype, the name str gives any unknown value.
    EXPECT_STREQ(e.what(), "can't combine variables of type notype and var");
  }
  // A negative value is refused as the second operand too.
  EXPECT_THROW(combine(C, static_cast<VarType>(-1)), VarTypeException);
  EXPECT_STREQ(VarTypeException().what(), "VarType Exception");
}

TEST(VarTypeTest, CombineSubTypes) {
  using T = VarSubType;
  struct Case {
    T a, b, result;
  };
  const Case cases[] = {
      {T::eVECT, T::eVECT, T::eNONE}, {T::eVECT, T::eBOOL, T::eBOOL}, {T::eBOOL, T::eARG, T::eARG},
      {T::eNONE, T::eVECT, T::eVECT}, {T::eARG, T::eNONE, T::eARG},   {T::eNONE, T::eNONE, T::eNONE},
  };
  for (const Case& c : cases) {
    // The trace names the row by its index, its distance from the start of the table.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(combine(c.a, c.b), c.result);
  }
}

TEST(VarTypeTest, PrintedNames) {
  EXPECT_EQ(str(N), "notype");
  EXPECT_EQ(str(Cv), "cvar");
  EXPECT_EQ(str(static_cast<VarType>(9)), "notype");
  EXPECT_EQ(str(VarSubType::eVECT), "vect");
  EXPECT_EQ(str(static_cast<VarSubType>(9)), "none");
}

}  // namespace
