#include "asm/AsmOptimize.h"

#include "AsmOptimizeTestSupport.h"
#include "ir/CompileCounters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexor {
namespace {

using namespace vexor::testing;
using Lines = std::vector<std::string>;

Asm ld(int d, int line = 1) { return entry(Assembler::LD, d, {}, {Immediate(32u)}, line); }

// prf reads both its accumulator and its source register.
Asm prf(int acc, int src) {
  Asm made = entry(Assembler::PRF, {}, src);
  made.instruction.acc = acc;
  return made;
}

Asm erased(Asm e) {
  e.instruction.command = Assembler::EMPTY;
  return e;
}

void repeat(AsmList& list, const Asm& e, int times) {
  for (int i = 0; i < times; ++i) list.append(e);
}
void repeat(Lines& lines, const std::string& text, int times) {
  lines.insert(lines.end(), static_cast<std::size_t>(times), text);
}

class AsmOptimizeRegistersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CompileCounters::regNumber = 100;  // registers made by splits: R100, R101 ...
    AsmList::Asm::resetUniqueID();
  }
  static AsmOptimize optimizer(std::uint64_t options) { return AsmOptimize(16, options, {}, {}, {}); }
};

// `count` values loaded one after the other and then all read: every one is
// live at the same position.
AsmList allLiveAtOnce(int count) {
  AsmList list;
  for (int r = 1; r <= count; ++r) list.append(ld(r, 10 + r));
  for (int r = 1; r <= count; ++r) list.append(st(r));
  return list;
}

TEST_F(AsmOptimizeRegistersTest, DisjointRangesShareTouchingRangesDoNot) {
  // One value lives in positions 3 to 7 (or 8), the other in 8 (or 9) to 12.
  const struct {
    const char* name;
    int early, late;  // register numbers of the earlier and the later value
    bool touching;    // the later value is made from the earlier at 8
    int earlyCore, lateCore;
  } cases[] = {
      {"disjoint", 20, 21, false, 1, 1},
      {"disjoint, later value numbered lower", 21, 20, false, 1, 1},
      {"last use meets first use", 20, 21, true, 1, 2},
      {"last use meets first use, numbered lower", 21, 20, true, 2, 1},
  };
  for (const auto& c : cases) {
    AsmList input;
    repeat(input, nop(), 3);
    input.append(addi(c.early, 0, 1));                              // 3
    repeat(input, nop(), 3);
    input.append(st(c.early));                                      // 7
    input.append(c.touching ? addi(c.late, c.early, 1) : nop());    // 8
    input.append(addi(c.late, 0, 2));                               // 9
    repeat(input, nop(), 2);
    input.append(st(c.late));                                       // 12
    AsmOptimize opt = optimizer(16);
    const AsmList out = opt.optimizePostWaveform(input);
    EXPECT_EQ(int(out[3].instruction.dst), c.earlyCore) << c.name;
    EXPECT_EQ(int(out[7].instruction.src), c.earlyCore) << c.name;
    EXPECT_EQ(int(out[12].instruction.src), c.lateCore) << c.name;
  }
}

// R20 (positions 0 to 2) and R21 (8 to 10) share core register 1; R22 joins
// them only when it lies strictly inside the gap.
TEST_F(AsmOptimizeRegistersTest, AValueFitsIntoTheGapBetweenTwoOthers) {
  const struct {
    const char* name;
    AsmList input;
    int probe;  // a position reading R22
    int core;
  } cases[] = {
      {"inside",
       {addi(20, 0, 1), nop(), st(20), nop(), addi(22, 0, 1), nop(), st(22), nop(), addi(21, 0, 1), nop(), st(21)},
       6, 1},
      {"touching the left",
       {addi(20, 0, 1), nop(), addi(22, 20, 1), nop(), nop(), nop(), st(22), nop(), addi(21, 0, 1), nop(), st(21)},
       6, 2},
      {"touching the right",
       {addi(20, 0, 1), nop(), st(20), nop(), addi(22, 0, 1), nop(), nop(), nop(), addi(21, 22, 1), nop(), st(21)},
       8, 2},
  };
  for (const auto& c : cases) {
    AsmOptimize opt = optimizer(16);
    const AsmList out = opt.optimizePostWaveform(c.input);
    EXPECT_EQ(int(out[0].instruction.dst), 1) << c.name;
    EXPECT_EQ(int(out[10].instruction.src), 1) << c.name;
    EXPECT_EQ(int(out[static_cast<std::size_t>(c.probe)].instruction.src), c.core) << c.name;
  }
}

// A value set before a loop and last read inside it stays live up to the back
// branch, so a value first used later in the body cannot take its register.
TEST_F(AsmOptimizeRegistersTest, LiveRangeReachesTheLoopsBackBranch) {
  const struct {
    const char* name;
    Asm closing;
    Lines expected;
  } cases[] = {
      {"back branch", jmp("loop"),
       {"addi R1, R0, 3", "loop:", "st R1, 16", "addi R2, R0, 1", "st R2, 16", "jmp loop", "end"}},
      {"no branch to the label", nop(),
       {"addi R1, R0, 3", "loop:", "st R1, 16", "addi R1, R0, 1", "st R1, 16", "nop", "end"}},
  };
  for (const auto& c : cases) {
    AsmOptimize opt = optimizer(16);
    const AsmList input{addi(5, 0, 3), label("loop"), st(5), addi(6, 0, 1), st(6), c.closing, end()};
    EXPECT_EQ(listing(opt.optimizePostWaveform(input), bareListing), c.expected) << c.name;
  }
}

// A jump from before a value's first use to a label inside its range makes
// the value live from the jump on, unless a branch inside the range also
// names the label. R6 lives in positions 1 and 2, R5 from 3 on.
TEST_F(AsmOptimizeRegistersTest, JumpIntoTheRangeExtendsItBackwards) {
  const struct {
    const char* name;
    AsmList tail;  // from position 3 on
    int r6Core;
  } cases[] = {
      {"jump from outside", {ld(5), nop(), label("L"), st(5)}, 2},
      {"also named inside", {ld(5), branch(Assembler::BRNZ, 5, "L"), label("L"), st(5)}, 1},
      {"label behind the range", {ld(5), st(5), label("L")}, 1},
  };
  for (const auto& c : cases) {
    AsmList input{jmp("L"), ld(6), st(6)};
    for (const Asm& e : c.tail) input.append(e);
    AsmOptimize opt = optimizer(16);
    const AsmList out = opt.optimizePostWaveform(input);
    EXPECT_EQ(int(out[3].instruction.dst), 1) << c.name;
    EXPECT_EQ(int(out[2].instruction.src), c.r6Core) << c.name;
  }
}

TEST_F(AsmOptimizeRegistersTest, UnusedWritesGoAndCopiesFold) {
  const struct {
    const char* name;
    AsmList input;
    Lines expected;
  } cases[] = {
      {"never read", {addi(3, 0, 5), ld(4), st(4), end()}, {"-", "ld R1, 32", "st R1, 16", "end"}},
      {"copied once", {addi(7, 0, 9), addi(8, 7, 0), st(8), end()},
       {"addi R1, R0, 9", "-", "st R1, 16", "end"}},
      {"source read again", {addi(7, 0, 9), addi(8, 7, 0), st(8), st(7), end()},
       {"addi R1, R0, 9", "addi R2, R1, 0", "st R2, 16", "st R1, 16", "end"}},
      {"only the first write is examined", {addi(3, 0, 1), addi(3, 0, 2), end()},
       {"-", "addi R1, R0, 2", "end"}},
      {"read and rewritten", {addi(3, 0, 1), addi(3, 3, 2), st(3)},
       {"addi R1, R0, 1", "addi R1, R1, 2", "st R1, 16"}},
      {"branch reads it", {addi(3, 0, 1), branch(Assembler::BRZ, 3, "x"), label("x")},
       {"addi R1, R0, 1", "brz R1, x", "x:"}},
      {"last entry", {ld(4), st(4), addi(5, 0, 1)}, {"ld R1, 32", "st R1, 16", "-"}},
      {"folded into an unread register", {addi(5, 0, 1), addi(30, 5, 0), end()},
       {"addi R1, R0, 1", "-", "end"}},
  };
  for (const auto& c : cases) {
    AsmOptimize opt = optimizer(8 | 16);
    const AsmList out = opt.optimizePostWaveform(c.input);
    EXPECT_EQ(listing(out, bareListing), c.expected) << c.name;
    for (const Asm& e : out) {
      if (e.instruction.command == Assembler::EMPTY) {
        EXPECT_NE(e.instruction.dst, AsmRegister(3)) << c.name;  // erased writes lose dst
      }
    }
  }
  // Without option 8 the scan only counts registers.
  AsmOptimize opt = optimizer(16);
  EXPECT_EQ(listing(opt.optimizePostWaveform({addi(3, 0, 5), end()}), bareListing), (Lines{"addi R1, R0, 5", "end"}));
}

// The passes ahead of the scan change what it reads: a branch they erase
// reads no longer, a zeroing pair they merge is one write.
TEST_F(AsmOptimizeRegistersTest, TheScanSeesTheListTheEarlierPassesLeft) {
  const struct {
    const char* name;
    AsmList input;
    Lines expected;
  } cases[] = {
      {"erased branch to the next entry", {addi(3, 0, 1), branch(Assembler::BRNZ, 3, "x"), label("x"), end()},
       {"-", "-", "-", "end"}},
      {"kept back branch", {addi(3, 0, 1), label("top"), branch(Assembler::BRNZ, 3, "top"), end()},
       {"addi R1, R0, 1", "top:", "brnz R1, top", "end"}},
      {"merged pair read", {addi(3, 0, 0), addiu(3, 3, 7), st(3), end()},
       {"-", "addiu R1, R0, 7", "st R1, 16", "end"}},
      {"merged pair unread", {addi(3, 0, 0), addiu(3, 3, 7), end()}, {"-", "-", "end"}},
  };
  for (const auto& c : cases) {
    AsmOptimize opt = optimizer(255);
    EXPECT_EQ(listing(opt.optimizePostWaveform(c.input), bareListing), c.expected) << c.name;
  }
}

TEST_F(AsmOptimizeRegistersTest, FifteenLiveValuesFitASixteenthDoesNot) {
  AsmOptimize fits = optimizer(255);
  const AsmList out = fits.optimizePostWaveform(allLiveAtOnce(15));
  const auto used = registersOf(out);
  EXPECT_EQ(*std::max_element(used.begin(), used.end()), 15);

  AsmOptimize fails = optimizer(255);
  try {
    fails.optimizePostWaveform(allLiveAtOnce(16));
    FAIL() << "no exception";
  } catch (const OptimizeException& e) {
    EXPECT_STREQ(e.what(), "run out of free registers, please reduce complexity");
    EXPECT_EQ(e.line(), 26);  // the load of the sixteenth value
  }
}

// Register numbers far above what the list could use (as a list read from
// text may name) are packed in ascending order like any other: the lower of
// two overlapping ones takes the core register they both fit beside.
TEST_F(AsmOptimizeRegistersTest, FarAboveNumbersPackInAscendingOrder) {
  const AsmList input = {addi(20, 0, 1),      st(20),
                         addi(7000000, 0, 2), addi(5000000, 0, 3),
                         st(7000000),         st(5000000)};
  AsmOptimize opt = optimizer(255);
  EXPECT_EQ(listing(opt.optimizePostWaveform(input), bareListing),
            (Lines{"addi R1, R0, 1", "st R1, 16", "addi R2, R0, 2", "addi R1, R0, 3", "st R2, 16",
                   "st R1, 16"}));
}

// A value fits into a gap thousands of entries wide, found from the range
// behind it across many empty stretches; one touching a neighbour does not.
TEST_F(AsmOptimizeRegistersTest, AValueFitsIntoAWideGap) {
  AsmList input = {addi(20, 0, 1), st(20)};  // 0 to 1
  repeat(input, nop(), 4998);
  input.append(addi(22, 0, 1));  // 5000 to 8000
  repeat(input, nop(), 2999);
  input.append(st(22));
  repeat(input, nop(), 999);
  input.append(addi(21, 0, 1));  // 9000 to 9999
  repeat(input, nop(), 998);
  input.append(st(21));
  input.append(st(20));  // R20 now reaches over everything: nothing fits beside it
  AsmOptimize opt = optimizer(16);
  const AsmList out = opt.optimizePostWaveform(input);
  EXPECT_EQ(int(out[5000].instruction.dst), 2);
  EXPECT_EQ(int(out[9000].instruction.dst), 2);

  input.entries().pop_back();  // R20 ends at 1 again
  AsmOptimize again = optimizer(16);
  const AsmList packed = again.optimizePostWaveform(input);
  EXPECT_EQ(int(packed[5000].instruction.dst), 1);
  EXPECT_EQ(int(packed[9000].instruction.dst), 1);
}

// After the second failure the list holds that attempt: the registers that
// found room are renamed, the one left over keeps its number.
TEST_F(AsmOptimizeRegistersTest, SecondFailureLeavesThatAttemptsRenames) {
  AsmList input;
  for (int r = 101; r <= 116; ++r) input.append(ld(r));
  for (int r = 101; r <= 116; ++r) input.append(st(r));
  AsmOptimize opt = optimizer(255);
  EXPECT_THROW(opt.optimizePostWaveform(input), OptimizeException);
  const Lines out = listing(opt.workingList(), bareListing);
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out[0], "ld R1, 32");
  EXPECT_EQ(out[14], "ld R15, 32");
  EXPECT_EQ(out[15], "ld R116, 32");
  EXPECT_EQ(out[31], "st R116, 16");
}

// A constant loaded before fifteen live values and read only far behind them:
// the first attempt fails, the second succeeds with a private load of the
// constant in front of its use. The result is the same on every run.
TEST_F(AsmOptimizeRegistersTest, FarUsedConstantIsSplitAndTheRetrySucceeds) {
  auto run = [] {
    CompileCounters::regNumber = 100;
    AsmList input{addi(1, 0, 7), addiu(1, 1, 4096)};
    for (int r = 2; r <= 16; ++r) input.append(ld(r));
    for (int r = 2; r <= 16; ++r) input.append(st(r));
    input.append(st(1, 50));
    input.append(end());
    AsmOptimize opt = optimizer(255);
    return listing(opt.optimizePostWaveform(input), bareListing);
  };
  const Lines out = run();
  ASSERT_EQ(out.size(), 36u);
  EXPECT_EQ(out[0], "-");
  EXPECT_EQ(out[1], "-");
  EXPECT_EQ(out[2], "ld R1, 32");    // the first live value takes core register 1 ...
  EXPECT_EQ(out[16], "ld R15, 32");  // ... and the others follow it down
  EXPECT_EQ((Lines(out.end() - 4, out.end())),
            (Lines{"addi R1, R0, 7", "addiu R1, R1, 4096", "st R1, 16", "end"}));
  EXPECT_EQ(CompileCounters::regNumber, 101);
  EXPECT_EQ(run(), out);
}

// Splitting rebuilds the list with the copies in it: the messages behind a
// copy are still found, reported once and erased.
TEST_F(AsmOptimizeRegistersTest, MessagesAreReportedAfterASplit) {
  AsmList input{text(Assembler::MSG, "before", 2), addi(1, 0, 7), addiu(1, 1, 4096)};
  for (int r = 2; r <= 16; ++r) input.append(ld(r));
  for (int r = 2; r <= 16; ++r) input.append(st(r));
  input.append(st(1, 50));
  input.append(text(Assembler::MSG, "after", 60));
  input.append(end());
  std::vector<std::pair<std::string, int>> infos;
  AsmOptimize opt(16, 255, {}, [&infos](const std::string& t, int l) { infos.emplace_back(t, l); }, {});
  const Lines out = listing(opt.optimizePostWaveform(input), bareListing);
  EXPECT_EQ(infos, (std::vector<std::pair<std::string, int>>{{"before", 2}, {"after", 60}}));
  ASSERT_EQ(out.size(), 38u);
  EXPECT_EQ(out[0], "-");
  EXPECT_EQ((Lines(out.end() - 5, out.end())),
            (Lines{"addi R1, R0, 7", "addiu R1, R1, 4096", "st R1, 16", "-", "end"}));
}

class SplitTest : public AsmOptimizeRegistersTest {
 protected:
  Lines split(const AsmList& input, unsigned long expectedCount) {
    AsmOptimize opt = optimizer(255);
    opt.workingList() = input;
    EXPECT_EQ(opt.splitConstRegisters(opt.workingList().maxRegister()), expectedCount);
    for (const Asm& e : opt.workingList()) {
      for (AsmRegister r : {e.instruction.src, e.instruction.dst, e.instruction.acc}) {
        EXPECT_NE(r, AsmRegister::magicSkipRegister());
      }
    }
    return listing(opt.workingList(), bareListing);
  }
};

TEST_F(SplitTest, EveryFarUseGetsItsOwnLoad) {
  AsmList input{addi(1, 0, 7), addiu(1, 1, 4096)};
  repeat(input, nop(), 11);
  input.append(st(1));
  repeat(input, nop(), 17);
  input.append(st(1));

  Lines expected{"-", "-"};
  repeat(expected, "nop", 11);
  expected.insert(expected.end(), {"addi R100, R0, 7", "addiu R100, R100, 4096", "st R100, 16"});
  repeat(expected, "nop", 17);
  expected.insert(expected.end(), {"addi R101, R0, 7", "addiu R101, R101, 4096", "st R101, 16"});
  EXPECT_EQ(split(input, 101), expected);
}

TEST_F(SplitTest, ANearUseKeepsTheOriginalLoad) {
  AsmList input{addi(1, 0, 7), addiu(1, 1, 4096), nop(), st(1)};
  repeat(input, nop(), 10);
  input.append(st(1));

  Lines expected{"addi R1, R0, 7", "addiu R1, R1, 4096", "nop", "st R1, 16"};
  repeat(expected, "nop", 10);
  expected.insert(expected.end(), {"addi R100, R0, 7", "addiu R100, R100, 4096", "st R100, 16"});
  EXPECT_EQ(split(input, 100), expected);
}

TEST_F(SplitTest, UsesAfterARewriteAreNotSplit) {
  AsmList input{addi(1, 0, 7)};
  repeat(input, nop(), 10);
  input.append(st(1));
  input.append(addi(1, 1, 1));
  const Lines before = listing(input, bareListing);
  EXPECT_EQ(split(input, 1), before);
}

// The erased addi of a merged zeroing pair still loads its register: the
// copies carry the addiu from R0.
TEST_F(SplitTest, MergedZeroingPairIsSplitToo) {
  AsmList input{erased(addi(1, 0, 0)), addiu(1, 0, 4096)};
  repeat(input, nop(), 10);
  input.append(st(1));

  Lines expected{"-", "-"};
  repeat(expected, "nop", 10);
  expected.insert(expected.end(), {"-", "addiu R100, R0, 4096", "st R100, 16"});
  EXPECT_EQ(split(input, 100), expected);
}

// One entry reading two far-used constants: each split gets its own load in
// front of the entry, so neither register is read without being loaded.
// Every real entry's reserve draws two entry numbers before the copies draw
// theirs, as if each slot were a fresh entry.
TEST_F(SplitTest, CopiesAreNumberedAfterTheReserveSlots) {
  AsmList input{addi(1, 0, 7)};
  repeat(input, nop(), 10);
  input.append(st(1));  // twelve real entries
  AsmOptimize opt = optimizer(255);
  opt.workingList() = input;
  const int last = Asm::createUniqueID();
  opt.splitConstRegisters(1);
  const AsmList& out = opt.workingList();
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(listing(out, bareListing)[11], "addi R100, R0, 7");
  EXPECT_EQ(out[11].id, last + 2 * 12 + 1);
  EXPECT_EQ(out[12].id, input[11].id);
  EXPECT_EQ(Asm::createUniqueID(), last + 2 * 12 + 2);
}

TEST_F(SplitTest, TwoConstantsOfOneEntryGetSeparateLoads) {
  AsmList input{addi(1, 0, 1), addi(2, 0, 2)};
  repeat(input, nop(), 10);
  input.append(prf(1, 2));

  Lines expected{"-", "-"};
  repeat(expected, "nop", 10);
  expected.insert(expected.end(), {"addi R100, R0, 1", "addi R101, R0, 2", "prf R100, R101"});
  EXPECT_EQ(split(input, 101), expected);
}

// The addiu completing a load is the next entry that is neither empty nor a
// comment: a comment between them is passed over, a label is not, and the
// addiu behind a label writes the register again, which keeps it unsplit.
TEST_F(SplitTest, ThePartnerSearchPassesCommentsButNotLabels) {
  AsmList overComment{addi(1, 0, 7), text(Assembler::COMMENT, "c", 1), addiu(1, 1, 4096)};
  repeat(overComment, nop(), 10);
  overComment.append(st(1));
  Lines expected = listing(overComment, bareListing);
  expected[0] = expected[2] = "-";
  expected.insert(expected.end() - 1, {"addi R100, R0, 7", "addiu R100, R100, 4096"});
  *(expected.end() - 1) = "st R100, 16";
  EXPECT_EQ(split(overComment, 100), expected);

  AsmList overLabel{addi(1, 0, 7), label("l"), addiu(1, 1, 4096)};
  repeat(overLabel, nop(), 10);
  overLabel.append(st(1));
  EXPECT_EQ(split(overLabel, 1), listing(overLabel, bareListing));
}

struct StopAtOnce : CancelCallback {
  bool isCancelled() override { return true; }
};

TEST_F(AsmOptimizeRegistersTest, CancellationLeavesRegistersUnmapped) {
  auto cancel = std::make_shared<StopAtOnce>();
  AsmOptimize opt(16, 255, {}, {}, cancel);
  EXPECT_EQ(listing(opt.optimizePostWaveform({ld(20), st(20)}), bareListing), (Lines{"ld R20, 32", "st R20, 16"}));
}

}  // namespace
}  // namespace vexor
