#include "foundation/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor {
namespace {

// The index over a list of names, as a scope keeps one over its entries.
struct IndexedNames {
  void add(const std::string& name) {
    names.push_back(name);
    index.add(NameIndex::hashOf(name), names.size() - 1);
  }
  std::size_t find(const std::string& name) const {
    return index.find(NameIndex::hashOf(name),
                      [&](std::size_t position) { return names[position] == name; });
  }
  std::vector<std::string> names;
  NameIndex index;
};

// Growing far past its first size, every name keeps its position; names
// never added, and an empty index, find nothing.
TEST(NameIndexTest, FindsEveryNameAcrossGrowth) {
  IndexedNames table;
  EXPECT_EQ(table.find("x0"), NameIndex::none);
  for (int i = 0; i < 5000; ++i) {
    table.add("x" + std::to_string(i));
  }
  EXPECT_EQ(table.index.size(), 5000U);
  for (std::size_t i = 0; i < 5000; i += 7) {
    EXPECT_EQ(table.find("x" + std::to_string(i)), i);
  }
  EXPECT_EQ(table.find("x5000"), NameIndex::none);
  EXPECT_EQ(table.find(""), NameIndex::none);

  table.index.clear();
  EXPECT_EQ(table.index.size(), 0U);
  EXPECT_EQ(table.find("x1"), NameIndex::none);

  // Sized beforehand, for fewer names than come and for names already in.
  table.names.clear();
  table.index.reserve(100);
  for (int i = 0; i < 300; ++i) {
    table.add("y" + std::to_string(i));
    if (i == 50) table.index.reserve(60);
  }
  for (std::size_t i = 0; i < 300; ++i) {
    EXPECT_EQ(table.find("y" + std::to_string(i)), i);
  }
  EXPECT_EQ(table.find("y300"), NameIndex::none);
}

// Names whose hashes collide are told apart by the caller's comparison.
TEST(NameIndexTest, CollidingHashesAreToldApart) {
  std::vector<std::string> names{"a", "b", "c"};
  NameIndex index;
  for (std::size_t i = 0; i < names.size(); ++i) {
    index.add(42, i);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(index.find(42, [&](std::size_t position) { return names[position] == names[i]; }), i);
  }
  EXPECT_EQ(index.find(42, [](std::size_t) { return false; }), NameIndex::none);
}

}  // namespace
}  // namespace vexor
