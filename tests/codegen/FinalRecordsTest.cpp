/*
 * Checks that FinalRecords, built from an AsmList and a count equal to its non-EMPTY records,
 * iterates and converts to a vector over just those records. It also checks that it still keeps
 * every entry through entries().
 */
#include "codegen/FinalRecords.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace vexor {
namespace {

// Only the command and label are set; the labels let labelsOf tell the records apart.
AsmList::Asm entry(Assembler::Command command, const std::string& label = "") {
  Assembler record;
  record.command = command;
  record.label = label;
  return AsmList::Asm(record, 1);
}

std::vector<std::string> labelsOf(const FinalRecords& records) {
  std::vector<std::string> labels;
  for (const Assembler& record : records) labels.emplace_back(record.label);
  return labels;
}

// Placeholders are stepped over wherever they lie: first, between records,
// last, and as the whole list.
TEST(FinalRecordsTest, WalksTheRecordsAroundPlaceholders) {
  AsmList list;
  list.append(entry(Assembler::EMPTY));
  list.append(entry(Assembler::LABEL, "a"));
  list.append(entry(Assembler::EMPTY));
  list.append(entry(Assembler::EMPTY));
  list.append(entry(Assembler::NOP, "b"));
  list.append(entry(Assembler::EMPTY));
  // Six entries, four of them EMPTY placeholders, and a count of 2 for the remaining two.
  const FinalRecords records(std::move(list), 2);
  EXPECT_EQ(labelsOf(records), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::distance(records.begin(), records.end()), 2);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(records.entries().size(), 6u);
  // The conversion copies only the two real records, so index 1 is the NOP.
  const std::vector<Assembler> copied = records;
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1].command, Assembler::NOP);

  AsmList placeholders;
  placeholders.append(entry(Assembler::EMPTY));
  // An all-placeholder list and a default-constructed one both iterate nothing.
  const FinalRecords none(std::move(placeholders), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_TRUE(labelsOf(FinalRecords()).empty());
}

}  // namespace
}  // namespace vexor
