/*
 * Tests the Assembler's mnemonic table, the per-command classification figures and the text that
 * one instruction record writes. A local helper builds records field by field, so each case names
 * only the fields it uses. The text cases check str with and without the comment, appendLine
 * behind text already in the listing, and ListingLineWriter's short path for plain records, which
 * must write the same line that str writes.
 */
#include "ir/Assembler.h"

#include "ir/ListingLineWriter.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexor {
namespace {

// Registers come in dst, acc, src order here; the order they print in depends on the command, as
// ADDI prints dst then src and ADDR prints acc then src. Defaults leave registers absent and texts
// empty.
Assembler record(Assembler::Command command, AsmRegister dst = {}, AsmRegister acc = {},
                 AsmRegister src = {}, std::vector<Immediate> immediates = {},
                 std::string label = "", std::string comment = "") {
  Assembler a;
  a.command = command;
  a.dst = dst;
  a.acc = acc;
  a.src = src;
  a.immediates = std::move(immediates);
  a.label = std::move(label);
  a.comment = std::move(comment);
  return a;
}

TEST(AssemblerTest, MnemonicLookup) {
  // The mnemonic table holds 43 entries.
  EXPECT_EQ(Assembler::cmdMap().size(), 43u);
  EXPECT_EQ(Assembler::commandToString(Assembler::WWVFQ), "wprf");  // first by name
  EXPECT_EQ(Assembler::commandFromString("WWVFQ"), Assembler::WWVFQ);
  // Lookup ignores case, "label" is no mnemonic and reads as EMPTY, and LABEL and an unknown
  // command both print as empty text.
  EXPECT_EQ(Assembler::commandFromString("AdDi"), Assembler::ADDI);
  EXPECT_EQ(Assembler::commandFromString("label"), Assembler::EMPTY);
  EXPECT_EQ(Assembler::commandToString(Assembler::LABEL), "");
  EXPECT_EQ(Assembler::commandToString(static_cast<Assembler::Command>(0x12345678)), "");
  // The raw value is compared, so the command read for sync is pinned to its exact number.
  EXPECT_EQ(static_cast<std::uint32_t>(Assembler::commandFromString("sync")), 0xFF000000u);
}

TEST(AssemblerTest, Classification) {
  struct Case {
    Assembler::Command command;
    int opcodeType, cycles, cmdType, registerOrder;
  };
  // Each row gives opcode type, cycles, command type and register order; END, MSG, LABEL, EMPTY
  // and COMMENT are zero in every column, and BRZ is the only row here taking more than one cycle.
  const Case cases[] = {
      {Assembler::END, 0, 0, 0, 0},    {Assembler::NOP, 3, 1, 0, 0},
      {Assembler::LD, 1, 1, 2, 2},     {Assembler::ST, 4, 1, 1, 1},
      {Assembler::BRZ, 4, 3, 1, 1},    {Assembler::ADDI, 3, 1, 3, 4},
      {Assembler::ADDR, 3, 1, 7, 3},   {Assembler::WVFEI, 4, 1, 1, 0},
      {Assembler::MSG, 0, 0, 0, 0},    {Assembler::LABEL, 0, 0, 0, 0},
      {Assembler::EMPTY, 0, 0, 0, 0},  {Assembler::COMMENT, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Assembler::getOpcodeType(c.command), c.opcodeType);
    EXPECT_EQ(Assembler::getCycles(c.command), c.cycles);
    EXPECT_EQ(Assembler::getCmdType(c.command), c.cmdType);
    EXPECT_EQ(Assembler::getRegisterOrder(c.command), c.registerOrder);
  }
}

TEST(AssemblerTest, HighestRegisterNumber) {
  // A record with no registers has no highest register, the larger of two equal source registers,
  // 5, wins over dst 2, and register 0 still counts as present.
  EXPECT_FALSE(record(Assembler::NOP).highestRegisterNumber().isValid());
  EXPECT_EQ(record(Assembler::ADDR, 2, 5, 5).highestRegisterNumber(), AsmRegister(5));
  EXPECT_EQ(record(Assembler::ADDI, 0).highestRegisterNumber(), AsmRegister(0));
}

TEST(AssemblerTest, TextForm) {
  Assembler wvfs = record(Assembler::WVFS, {}, {}, 2, {5});
  // Leading immediates print before the registers, giving wvfs 1, R2, 5.
  wvfs.leadingImmediates = {1};
  Assembler comment = record(Assembler::COMMENT);
  struct Case {
    Assembler record;
    std::string text;
  };
  // Comments start at column 25 of the record's own text: "\taddi R3, R1, 7" is 15 characters, so
  // 10 spaces pad it, and a COMMENT record pads its empty text with 24 spaces after the tab. A
  // LABEL drops its comment.
  const Case cases[] = {
      {record(Assembler::ADDI, 3, {}, 1, {7}), "\taddi R3, R1, 7"},
      {record(Assembler::ADDI, 3, {}, 1, {7}, "", "12: x = 7"),
       "\taddi R3, R1, 7" + std::string(10, ' ') + "// 12: x = 7"},
      {wvfs, "\twvfs 1, R2, 5"},
      {record(Assembler::BRZ, {}, {}, 4, {}, "loop"), "\tbrz R4, loop"},
      {record(Assembler::LABEL, {}, {}, {}, {}, "start", "ignored"), "start:"},
      {record(Assembler::MSG, {}, {}, {}, {std::string("hello")}), "\tmsg hello"},
      {record(Assembler::EMPTY), "\t"},
      {record(Assembler::ST, {}, {}, 7, {0xFFFFFFFFu}), "\tst R7, 4294967295"},
      {record(Assembler::ADDR, {}, 4, 2), "\taddr R4, R2"},
      // numbers beyond the core's two digits still print whole
      {record(Assembler::ADDR, 9, 100, 2147483647), "\taddr R9, R100, R2147483647"},
      {comment, "\t" + std::string(24, ' ') + "// "},
      // a text of 25 characters or more gets the comment right behind it
      {record(Assembler::ADDIU, 10, {}, 11, {-1048575}, "", "c"), "\taddiu R10, R11, -1048575// c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.record.str(true), c.text);
    // Appended behind other text, the comment column still counts from the
    // record's own line.
    std::string listing = "earlier line text";
    c.record.appendLine(listing, true);
    EXPECT_EQ(listing, "earlier line text" + c.text);
  }
  // Without comments, str drops both the comment and its padding.
  EXPECT_EQ(cases[1].record.str(false), "\taddi R3, R1, 7");
}

// Small operands are written from tables and the others the general way:
// the texts agree at the edges between the two.
TEST(AssemblerTest, OperandNumbersAtTableEdges) {
  struct Case {
    Assembler record;
    std::string text;
  };
  // Immediates -128 and 127 sit beside -129 and 128, registers 99 and 100 straddle two digits, and
  // the int minimum and 0x80000000 check the signed and unsigned extremes.
  const Case cases[] = {
      {record(Assembler::ADDI, 0, {}, 99, {-128}), "\taddi R0, R99, -128"},
      {record(Assembler::ADDI, 100, {}, 9, {-129}), "\taddi R100, R9, -129"},
      {record(Assembler::ADDI, 10, {}, 1, {127}), "\taddi R10, R1, 127"},
      {record(Assembler::ADDI, 1, {}, 1, {128}), "\taddi R1, R1, 128"},
      {record(Assembler::ADDI, 1, {}, 1, {std::numeric_limits<int>::min()}), "\taddi R1, R1, -2147483648"},
      {record(Assembler::ST, {}, {}, 1, {127u}), "\tst R1, 127"},
      {record(Assembler::ST, {}, {}, 1, {128u}), "\tst R1, 128"},
      {record(Assembler::ST, {}, {}, 1, {0x80000000u}), "\tst R1, 2147483648"},
      {record(Assembler::ST, {}, {}, 1, {0u}), "\tst R1, 0"},
      {record(Assembler::ADDR, {}, 2, 3), "\taddr R2, R3"},
      {record(Assembler::SUBR, {}, 2, 3), "\tsubr R2, R3"},
      {record(Assembler::WWVFQ), "\twprf"},
      {record(static_cast<Assembler::Command>(0x12345678), 1), "\t R1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record.str(false), c.text);
    // The plain records' short path writes the same line.
    ASSERT_TRUE(c.record.isPlain()) << c.text;
    // lineWidthBound sizes a zero-filled buffer, writePlainInstruction returns its end pointer,
    // and the line is cut to that length before it is compared with str.
    std::string line(c.record.lineWidthBound(false), '\0');
    line.resize(static_cast<std::size_t>(ListingLineWriter::writePlainInstruction(line.data(), c.record) - line.data()));
    EXPECT_EQ(line, c.text);
  }
}

// A record is plain without label, comment and leading immediates and with
// at most one immediate, which is no label name.
TEST(AssemblerTest, PlainRecords) {
  // One leading immediate is enough to rule out the plain path, even with a single trailing
  // immediate.
  Assembler leading = record(Assembler::WVFS, {}, {}, 1, {0});
  leading.leadingImmediates.push_back(1);
  EXPECT_TRUE(record(Assembler::ADDI, 1, {}, 2, {3}).isPlain());
  EXPECT_TRUE(record(Assembler::ADDR, {}, 2, 3).isPlain());
  EXPECT_TRUE(record(Assembler::EMPTY).isPlain());
  EXPECT_FALSE(record(Assembler::ADDI, 1, {}, 2, {3, 4}).isPlain());
  // A label name given as an immediate also rules out the plain path.
  EXPECT_FALSE(record(Assembler::JMP, {}, {}, {}, {Immediate("far")}).isPlain());
  EXPECT_FALSE(record(Assembler::BRZ, {}, {}, 1, {}, "there").isPlain());
  EXPECT_FALSE(record(Assembler::ADDI, 1, {}, 2, {3}, "", "why").isPlain());
  EXPECT_FALSE(leading.isPlain());
}

// Labels and comments of every length up to a few copy pieces come out whole,
// and nothing is written past the line's end.
TEST(AssemblerTest, TextsOfEveryLength) {
  // Names of 1 to 40 letters, a to z repeated, fall both short of and beyond the column where
  // comments start.
  for (std::size_t length = 1; length <= 40; ++length) {
    SCOPED_TRACE(length);
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    EXPECT_EQ(record(Assembler::LABEL, {}, {}, {}, {}, name).str(true), name + ":");
    const std::string branch = "\tbrz R4, " + name;
    // "\tbrz R4, " is 9 characters, so names of 16 letters or more reach column 25 and get no
    // padding.
    const std::string padding(branch.size() < 25 ? 25 - branch.size() : 0, ' ');
    EXPECT_EQ(record(Assembler::BRZ, {}, {}, 4, {}, name, name).str(true), branch + padding + "// " + name);
    EXPECT_EQ(record(Assembler::JMP, {}, {}, {}, {Immediate(name)}).str(false), "\tjmp " + name);
    std::string listing = "x";
    // A JMP's label field prints as its target just as an immediate name does, behind the text
    // already there.
    record(Assembler::JMP, {}, {}, {}, {}, name).appendLine(listing, false);
    EXPECT_EQ(listing, "x\tjmp " + name);
  }
}

}  // namespace
}  // namespace vexor
