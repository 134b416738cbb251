/*
 * Tests the two stages of the assembly optimiser, optimizePreWaveform and optimizePostWaveform, on
 * small lists built with the support helpers and compared as bare listings, where "-" marks an
 * entry whose command is EMPTY. Each test gets its AsmOptimize from a Recorder, whose callbacks
 * collect reported messages with their lines. The option mask picks the passes. Bit 1 drops a
 * branch to the next instruction, 2 removes unused labels and merges adjacent ones, 4 erases dead
 * code after an unconditional jump, 8 folds a zeroing pair and 16 renumbers registers.
 */
#include "asm/AsmOptimize.h"

#include "AsmOptimizeTestSupport.h"
#include "ir/CompileCounters.h"
#include "ir/Node.h"

#include <gtest/gtest.h>

#include <utility>

namespace vexor {
namespace {

using namespace vexor::testing;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::pair<std::string, int>>;

// The callbacks capture this and append (text, line) pairs, so a Recorder must outlive every
// optimiser it made.
struct Recorder {
  Reports errors;
  Reports infos;
  AsmOptimize optimizer(std::uint64_t options) {
    return AsmOptimize(
        16, options, [this](const std::string& t, int l) { errors.emplace_back(t, l); },
        [this](const std::string& t, int l) { infos.emplace_back(t, l); }, {});
  }
};

// Once erased, this entry still lists as its bare text "note"; kept, it lists as "// note".
Asm comment() {
  Assembler record;
  record.command = Assembler::COMMENT;
  record.comment = "note";
  return Asm(record, 1);
}

// Both stages run over the same input, yet each message arrives exactly once in total.
TEST(AsmOptimizeTest, MaskZeroReturnsCopiesButStillReports) {
  Recorder rec;
  AsmOptimize opt = rec.optimizer(0);
  const AsmList input{jmp("L"),         addi(3, 0, 5),          label("L"),
                      label("M"),       addi(4, 0, 0),          addiu(4, 4, 4096),
                      text(Assembler::MSG, "hi", 3), text(Assembler::ERR, "boom", 9), end()};
  EXPECT_EQ(listing(opt.optimizePreWaveform(input), bareListing), listing(input, bareListing));
  EXPECT_EQ(listing(opt.optimizePostWaveform(input), bareListing), listing(input, bareListing));
  EXPECT_EQ(rec.errors, (Reports{{"boom", 9}}));
  EXPECT_EQ(rec.infos, (Reports{{"hi", 3}}));
}

// Each bit of the mask switches exactly its own pass of the second stage;
// any non-zero mask removes the reported messages.
TEST(AsmOptimizeTest, EachOptionBitSwitchesItsPass) {
  // Each entry is aimed at one pass. brnz targets the very next label (bit 1), "unused" is named
  // by nothing (bit 2), addi R20, R0, 0 followed by addiu R20, R20, 4096 is a zeroing pair (bit
  // 8), and st reads R20 (bit 16). No jump is unconditional, so bit 4 finds nothing to erase.
  const AsmList input{branch(Assembler::BRNZ, 20, "next"), label("next"), addi(20, 0, 0),
                      addiu(20, 20, 4096), label("unused"), st(20),
                      text(Assembler::MSG, "m", 2), end()};
  // For mask 16, R20 becomes R1 in every entry. For masks 4 and 32|64|128, only the message
  // changes.
  const struct {
    std::uint64_t mask;
    Lines expected;
  } cases[] = {
      {1, {"-", "next:", "addi R20, R0, 0", "addiu R20, R20, 4096", "unused:", "st R20, 16", "-", "end"}},
      {2, {"brnz R20, next", "next:", "addi R20, R0, 0", "addiu R20, R20, 4096", "-", "st R20, 16", "-", "end"}},
      {4, {"brnz R20, next", "next:", "addi R20, R0, 0", "addiu R20, R20, 4096", "unused:", "st R20, 16", "-", "end"}},
      {8, {"brnz R20, next", "next:", "-", "addiu R20, R0, 4096", "unused:", "st R20, 16", "-", "end"}},
      {16, {"brnz R1, next", "next:", "addi R1, R0, 0", "addiu R1, R1, 4096", "unused:", "st R1, 16", "-", "end"}},
      {32 | 64 | 128, {"brnz R20, next", "next:", "addi R20, R0, 0", "addiu R20, R20, 4096", "unused:", "st R20, 16", "-", "end"}},
  };
  // A fresh Recorder per case keeps infos to this case's single report.
  for (const auto& c : cases) {
    Recorder rec;
    AsmOptimize opt = rec.optimizer(c.mask);
    EXPECT_EQ(listing(opt.optimizePostWaveform(input), bareListing), c.expected) << "mask " << c.mask;
    EXPECT_EQ(rec.infos, (Reports{{"m", 2}})) << "mask " << c.mask;
  }
}

// Erasing runs on past labels that no earlier, surviving branch names. Those labels stay but end
// nothing; the first label such a branch names ends the dead stretch. Messages, comments and
// optDisabled entries are erased like any other entry.
TEST(AsmOptimizeTest, DeadCodeEndsOnlyAtALabelAnEarlierBranchNames) {
  const struct {
    const char* name;
    AsmList input;
    Lines expected;
  } cases[] = {
      {"jmp", {jmp("L"), addi(1, 0, 5), label("L"), addi(2, 0, 6)},
       {"jmp L", "-", "L:", "addi R2, R0, 6"}},
      {"brz R0 is unconditional", {branch(Assembler::BRZ, 0, "L"), nop(), label("L"), nop()},
       {"brz R0, L", "-", "L:", "nop"}},
      {"conditional branch", {branch(Assembler::BRZ, 3, "L"), nop(), label("L")},
       {"brz R3, L", "nop", "L:"}},
      {"label named only later",
       {jmp("A"), nop(), label("B"), nop(), label("A"), nop(), branch(Assembler::BRZ, 1, "B")},
       {"jmp A", "-", "B:", "-", "A:", "nop", "brz R1, B"}},
      {"named by a branch far back, or by none",
       {branch(Assembler::BRZ, 1, "L"), branch(Assembler::BRZ, 1, "X1"),
        branch(Assembler::BRZ, 1, "X2"), branch(Assembler::BRZ, 1, "X3"),
        branch(Assembler::BRZ, 1, "X4"), jmp("E"), nop(), label("L"), nop(), jmp("F"), nop(),
        label("Z"), nop(), label("X1"), nop(), label("E"), label("F")},
       {"brz R1, L", "brz R1, X1", "brz R1, X2", "brz R1, X3", "brz R1, X4", "jmp E", "-", "L:",
        "nop", "jmp F", "-", "Z:", "-", "X1:", "nop", "E:", "F:"}},
      {"erased branch names nothing",
       {jmp("A"), jmp("B"), label("B"), nop(), label("A")}, {"jmp A", "-", "B:", "-", "A:"}},
      {"messages and flagged entries too",
       {jmp("L"), text(Assembler::MSG, "x", 1), branch(Assembler::BRNZ, 2, "L", true), comment(),
        label("L")},
       {"jmp L", "-", "-", "note", "L:"}},  // an erased comment keeps its text
  };
  // Bit 4 alone, on the pre-waveform stage.
  for (const auto& c : cases) {
    Recorder rec;
    AsmOptimize opt = rec.optimizer(4);
    EXPECT_EQ(listing(opt.optimizePreWaveform(c.input), bareListing), c.expected) << c.name;
  }
}

// Only the command becomes EMPTY. Registers, immediates, id and the line given to addi (12) stay,
// and the input list is left as it was.
TEST(AsmOptimizeTest, ErasingKeepsEveryFieldButTheCommand) {
  Recorder rec;
  AsmOptimize opt = rec.optimizer(4);
  const AsmList input{jmp("L"), addi(7, 0, 5, 12), label("L")};
  const AsmList out = opt.optimizePreWaveform(input);
  const Asm& erased = out[1];
  EXPECT_EQ(erased.instruction.command, Assembler::EMPTY);
  EXPECT_EQ(erased.instruction.dst, AsmRegister(7));
  EXPECT_EQ(erased.instruction.src, AsmRegister(0));
  EXPECT_EQ(erased.instruction.immediates, std::vector<Immediate>{Immediate(5)});
  EXPECT_EQ(erased.id, input[1].id);
  EXPECT_EQ(erased.line, 12);
}

// Chain root -> dead -> live through next, with weak parent links back.
TEST(AsmOptimizeTest, DeadPlaceholderLeavesTheFlowTree) {
  auto root = std::make_shared<Node>(Node::NodeType::load, 0, 1);
  auto dead = std::make_shared<Node>(Node::NodeType::play, 1, 1);
  auto live = std::make_shared<Node>(Node::NodeType::play, 2, 1);
  root->next = dead;
  dead->parent = root;
  dead->next = live;
  live->parent = dead;
  Asm deadPlaceholder(3);
  deadPlaceholder.node = dead;
  Asm livePlaceholder(4);
  livePlaceholder.node = live;

  Recorder rec;
  AsmOptimize opt = rec.optimizer(4);
  // deadPlaceholder follows the jump before any label, so it is erased. livePlaceholder follows L
  // and stays.
  const AsmList out = opt.optimizePreWaveform({jmp("L"), deadPlaceholder, label("L"), livePlaceholder});
  // Erasing the placeholder splices its node out of the chain: root now points past it, and live's
  // parent is root.
  EXPECT_EQ(root->next, live);
  EXPECT_EQ(live->parent.lock(), root);
  EXPECT_EQ(dead->next, nullptr);
  // The erased entry also drops its node pointer.
  EXPECT_EQ(out[1].node, nullptr);
  EXPECT_EQ(out[3].node, live);
}

// The pre stage erases the addi. The post stage then sees jmp L followed only by an empty entry
// and L, so bit 1 treats it as a branch to the next instruction and erases it too.
TEST(AsmOptimizeTest, BothStagesDropAJumpOverDeadCode) {
  Recorder rec;
  AsmOptimize opt = rec.optimizer(4 | 1);
  const AsmList first = opt.optimizePreWaveform({jmp("L"), addi(1, 0, 5), label("L"), nop()});
  EXPECT_EQ(listing(opt.optimizePostWaveform(first), bareListing), (Lines{"-", "-", "L:", "nop"}));
}

// Bit 1 removes a branch when only empty entries, comments and other labels lie between it and its
// target label. optDisabled or any real instruction in between keeps it.
TEST(AsmOptimizeTest, BranchToTheNextInstructionIsRemoved) {
  const struct {
    const char* name;
    AsmList input;
    Lines expected;
  } cases[] = {
      {"direct", {branch(Assembler::BRNZ, 2, "L"), label("L"), nop()}, {"-", "L:", "nop"}},
      {"no-optimise flag", {branch(Assembler::BRNZ, 2, "L", true), label("L")}, {"brnz R2, L", "L:"}},
      {"over empty, comment and other labels",
       {jmp("L"), Asm(1), comment(), label("M"), label("L"), nop()},
       {"-", "-", "// note", "M:", "L:", "nop"}},
      {"instruction between", {jmp("L"), nop(), label("L")}, {"jmp L", "nop", "L:"}},
      {"target behind an instruction",
       {branch(Assembler::BRZ, 1, "L"), label("M"), nop(), label("L")},
       {"brz R1, L", "M:", "nop", "L:"}},
  };
  for (const auto& c : cases) {
    Recorder rec;
    AsmOptimize opt = rec.optimizer(1);
    EXPECT_EQ(listing(opt.optimizePostWaveform(c.input), bareListing), c.expected) << c.name;
  }
}

// "start" is unused. L1, L2 and L3 are adjacent, so they merge into L1, and the branches to L2 and
// L3 are retargeted to L1. A and B stay apart because an empty entry lies between them.
TEST(AsmOptimizeTest, UnusedLabelsGoAndAdjacentLabelsMerge) {
  Recorder rec;
  AsmOptimize opt = rec.optimizer(2);
  const AsmList input{label("start"), nop(),
                      label("L1"),    label("L2"),
                      label("L3"),    nop(),
                      label("A"),     Asm(1),
                      label("B"),     branch(Assembler::BRZ, 1, "L2"),
                      jmp("L3"),      branch(Assembler::BRNZ, 2, "L1"),
                      jmp("A"),       jmp("B")};
  const AsmList out = opt.optimizePostWaveform(input);
  EXPECT_EQ(listing(out, bareListing), (Lines{"-", "nop", "L1:", "-", "-", "nop", "A:", "-", "B:", "brz R1, L1",
                                 "jmp L1", "brnz R2, L1", "jmp A", "jmp B"}));
  // The erased labels at 0 (start), 3 (L2) and 4 (L3) also lose their name, unlike erased
  // instructions, which keep their fields.
  for (std::size_t i : {0, 3, 4}) EXPECT_EQ(out[i].instruction.label, "") << i;
}

// Label names are told apart by their whole text, however their trailing
// numbers (which the compiler's own labels draw from its label counter)
// coincide, lead with zeros, run past the counter or are missing.
TEST(AsmOptimizeTest, LabelsWithTheSameTrailingNumberStayApart) {
  // b1 and 7 are unused and go. e7 sits next to e07 and merges into it, so jmp e7 becomes jmp e07.
  // The branch to the undefined y1 is kept as it is.
  const AsmList input{label("a1"),  nop(),      label("b1"),       nop(),
                      label("e07"), label("e7"), nop(),            label("x"),
                      nop(),        label("7"),  nop(),            label("big123456789012"),
                      nop(),        jmp("a1"),   jmp("e7"),        jmp("e07"),
                      jmp("x"),     branch(Assembler::BRZ, 1, "y1"), jmp("big123456789012")};
  const Lines expected{"a1:", "nop", "-", "nop", "e07:", "-", "nop", "x:", "nop", "-", "nop",
                       "big123456789012:", "nop", "jmp a1", "jmp e07", "jmp e07", "jmp x", "brz R1, y1",
                       "jmp big123456789012"};
  // labelIndex is global, so it is saved here and restored after the loop, leaving later tests
  // unaffected.
  const int counted = CompileCounters::labelIndex;
  // The result must be the same whether the counter stands at 0 or at 100.
  for (int labelsDrawn : {0, 100}) {
    CompileCounters::labelIndex = labelsDrawn;
    Recorder rec;
    AsmOptimize opt = rec.optimizer(2);
    EXPECT_EQ(listing(opt.optimizePostWaveform(input), bareListing), expected) << labelsDrawn;
  }
  CompileCounters::labelIndex = counted;
}

// With bit 8, addi Rn, R0, 0 directly followed by addiu Rn, Rn, v becomes an erased entry plus
// addiu Rn, R0, v. An unsigned zero, the flag, another register, an entry in between or a non-zero
// source each prevent it.
TEST(AsmOptimizeTest, ZeroingPairMergesOnlyInItsExactShape) {
  // Takes a copy and sets optDisabled on it.
  auto flagged = [](Asm e) {
    e.optDisabled = true;
    return e;
  };
  const struct {
    const char* name;
    AsmList input;
    Lines expected;
  } cases[] = {
      {"integer zero", {addi(4, 0, 0), addiu(4, 4, 1024)}, {"-", "addiu R4, R0, 1024"}},
      {"address zero",
       {entry(Assembler::ADDI, 4, 0, {Immediate(0u)}), addiu(4, 4, 1024)},
       {"addi R4, R0, 0", "addiu R4, R4, 1024"}},
      {"no-optimise flag", {flagged(addi(4, 0, 0)), addiu(4, 4, 1024)},
       {"addi R4, R0, 0", "addiu R4, R4, 1024"}},
      {"other register", {addi(4, 0, 0), addiu(5, 5, 1024)}, {"addi R4, R0, 0", "addiu R5, R5, 1024"}},
      {"not adjacent", {addi(4, 0, 0), Asm(1), addiu(4, 4, 1024)},
       {"addi R4, R0, 0", "-", "addiu R4, R4, 1024"}},
      {"non-zero source", {addi(4, 3, 0), addiu(4, 4, 1024)}, {"addi R4, R3, 0", "addiu R4, R4, 1024"}},
  };
  for (const auto& c : cases) {
    Recorder rec;
    AsmOptimize opt = rec.optimizer(8);
    EXPECT_EQ(listing(opt.optimizePostWaveform(c.input), bareListing), c.expected) << c.name;
  }
}

// With every pass switched on, an ERR goes to the error callback and an MSG to the info callback,
// each with its own line, and both entries are erased.
TEST(AsmOptimizeTest, MessagesAreReportedWithTheirLinesAndErased) {
  Recorder rec;
  AsmOptimize opt = rec.optimizer(255);
  const AsmList out = opt.optimizePostWaveform(
      {text(Assembler::ERR, "boom", 9), text(Assembler::MSG, "hello", 4), nop()});
  EXPECT_EQ(rec.errors, (Reports{{"boom", 9}}));
  EXPECT_EQ(rec.infos, (Reports{{"hello", 4}}));
  EXPECT_EQ(listing(out, bareListing), (Lines{"-", "-", "nop"}));
}

}  // namespace
}  // namespace vexor
