#include "foundation/Exception.h"

#include <gtest/gtest.h>

using namespace vexor;

TEST(ExceptionTest, DefaultHasGeneralCode) {
  Exception e;
  EXPECT_STREQ(e.what(), "VXException");
  EXPECT_EQ(e.code().value(), 0x8000);
  EXPECT_TRUE(e.code().failed());
}
