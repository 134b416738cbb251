/*
 * Checks that a default result item has no type, an unset value and no register, and that a
 * compiler exception reports either the message it was given or a default one.
 */
#include "eval/EvalResultValue.h"

#include "eval/CompilerException.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(EvalResultValueTest, DefaultsOfTheValueTypes) {
  const EvalResultValue item;
  EXPECT_EQ(item.varType, VarType::eNOTYPE);
  EXPECT_TRUE(item.value.isUnset());
  EXPECT_FALSE(item.reg.isValid());
  EXPECT_STREQ(CompilerException().what(), "Compiler Exception");
  EXPECT_STREQ(CompilerException("stop").what(), "stop");
}

}  // namespace
}  // namespace vexor
