/*
 * Checks AsmRegister: zero is valid, a negative or default register is not, and comparisons, the
 * skip marker and streaming behave as shown.
 */
#include "ir/AsmRegister.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexor {
namespace {

TEST(AsmRegisterTest, PresenceAndEquality) {
  EXPECT_TRUE(AsmRegister(0).isValid());
  EXPECT_FALSE(AsmRegister(-7).isValid());
  EXPECT_FALSE(AsmRegister().isValid());
  // -7 and -1 compare equal, both absent, while -1 and 0 differ.
  EXPECT_EQ(AsmRegister(-7), AsmRegister(-1));
  EXPECT_FALSE(AsmRegister(-1) == AsmRegister(0));
  EXPECT_FALSE(AsmRegister(4) == AsmRegister(5));
  EXPECT_EQ(AsmRegister(4), 4);
  EXPECT_EQ(static_cast<int>(AsmRegister::magicSkipRegister()), 2147483647);
  std::ostringstream out;
  out << AsmRegister(12);
  EXPECT_EQ(out.str(), "12");
}

}  // namespace
}  // namespace vexor
