#include "codegen/SourceLineComments.h"

#include "ir/RecordBuilder.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

AsmList::Asm entry(Assembler::Command command, int line) {
  return AsmList::Asm(RecordBuilder(command).record(), line);
}

TEST(SourceLineCommentsTest, FirstInstructionOfEachLineAfterLabelsAndNops) {
  const std::vector<std::string> lines = {"var a = 1;", "", "a = a + 2;"};
  AsmList list{
      entry(Assembler::LABEL, 1),  // labels, nops and placeholders are passed over
      entry(Assembler::NOP, 1),   AsmList::Asm(1),
      entry(Assembler::ADDI, 1),  // first instruction of line 1
      entry(Assembler::ADDI, 1),  entry(Assembler::ADDI, 2),  // line 2 has no text
      entry(Assembler::ADDI, 3),  entry(Assembler::WWVF, 0),  // the frame starts over
      entry(Assembler::ADDI, 3),  entry(Assembler::ADDI, -1),
      entry(Assembler::ADDI, 9),  // beyond the text
  };
  list[3].instruction.comment = "replaced";
  addSourceLineComments(list, lines);
  const std::vector<std::string> expected = {"", "", "", "1: var a = 1;", "", "", "3: a = a + 2;",
                                             "", "3: a = a + 2;", "", ""};
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list[i].instruction.comment, expected[i]) << i;
  }
}

}  // namespace
}  // namespace vexor
