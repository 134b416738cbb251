/*
 * Checks the name lookup table built from name and value pairs: find returns a pointer to the
 * stored value for an exact match and a null pointer otherwise, size counts distinct names, and a
 * repeated name keeps its first value.
 */
#include "wavegen/NameTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexor;

namespace {

TEST(NameTableTest, FindsEveryNameAndNothingElse) {
  const NameTable<int> table = {{"wait", 1}, {"waitWave", 2}, {"setUserReg", 3}, {"getUserReg", 4}};
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(*table.find("wait"), 1);
  EXPECT_EQ(*table.find(std::string("getUserReg")), 4);
  // Prefixes, extensions, letter case and the empty name are other names.
  for (const char* other : {"wai", "waitWaves", "Wait", "", "setUserRe"}) {
    EXPECT_EQ(table.find(other), nullptr) << other;
  }
}

TEST(NameTableTest, KeepsTheFirstEntryOfANameGivenTwice) {
  const NameTable<int> table = {{"gauss", 1}, {"ramp", 2}, {"gauss", 3}};
  // Three pairs but only two names, because the later gauss entry is dropped rather than
  // overwriting the first.
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(*table.find("gauss"), 1);
}

TEST(NameTableTest, AnEmptyTableFindsNothing) {
  const NameTable<int> table = {};
  EXPECT_EQ(table.find("gauss"), nullptr);
  EXPECT_EQ(table.find(""), nullptr);
}

}  // namespace
