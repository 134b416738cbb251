#include "ir/AsmList.h"

#include "foundation/HeapCounter.h"
#include "ir/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace vexor {
namespace {


Assembler record(Assembler::Command command, AsmRegister dst = {}, AsmRegister src = {}) {
  Assembler a;
  a.command = command;
  a.dst = dst;
  a.src = src;
  return a;
}

TEST(AsmListTest, IdsRestartAfterResetAndSurviveCopies) {
  AsmList::Asm::resetUniqueID();
  const AsmList::Asm first(1), second(record(Assembler::NOP), 2), third(3);
  EXPECT_EQ(first.id, 0);
  EXPECT_EQ(second.id, 1);
  EXPECT_EQ(third.id, 2);
  AsmList list{first, second};
  list.append(second);
  AsmList copy = list;
  copy.insert(copy.begin(), AsmList{third});
  copy.insert(copy.end(), list);
  EXPECT_EQ(copy.size(), 7u);
  EXPECT_EQ(copy[0].id, 2);
  EXPECT_EQ(copy[2].id, 1);
  EXPECT_EQ(copy[6].id, 1);
  EXPECT_EQ(AsmList::Asm::createUniqueID(), 3);  // copies drew no number
}

// The ids of a list's entries, in order.
std::vector<int> ids(const AsmList& list) {
  std::vector<int> out;
  for (const AsmList::Asm& entry : list) out.push_back(entry.id);
  return out;
}

// A list of `count` fresh entries, numbered from `first` on.
AsmList numbered(int first, int count) {
  AsmList list;
  for (int i = 0; i < count; ++i) {
    AsmList::Asm entry(0);
    entry.id = first + i;
    list.append(entry);
  }
  return list;
}

// Splicing links long lists and moves short ones: either way every entry
// keeps its place, appends land behind the last spliced list, counting sees
// the spliced entries, and the given list is left empty.
TEST(AsmListTest, SpliceKeepsOrderAcrossNestedLists) {
  AsmList inner = numbered(10, 12);
  inner.splice(numbered(30, 3));   // short: moved entry by entry
  inner.splice(numbered(40, 20));  // long: linked
  inner.append(numbered(90, 1)[0]);
  AsmList outer = numbered(0, 2);
  outer.splice(std::move(inner));
  EXPECT_TRUE(inner.empty());
  outer.append(numbered(99, 1)[0]);
  AsmList empty;
  outer.splice(std::move(empty));
  EXPECT_EQ(outer.size(), 2u + 12u + 3u + 20u + 1u + 1u);

  std::vector<int> expected;
  for (int i = 0; i < 2; ++i) expected.push_back(i);
  for (int i = 10; i < 22; ++i) expected.push_back(i);
  for (int i = 30; i < 33; ++i) expected.push_back(i);
  for (int i = 40; i < 60; ++i) expected.push_back(i);
  expected.push_back(90);
  expected.push_back(99);
  const AsmList copy = outer;  // a copy sees the spliced entries too
  AsmList moved = std::move(outer);
  EXPECT_EQ(ids(copy), expected);
  EXPECT_EQ(ids(moved), expected);
  EXPECT_EQ(moved.size(), expected.size());

  AsmList into;  // an empty list takes the other list over whole
  AsmList given = numbered(5, 30);
  into.splice(std::move(given));
  EXPECT_TRUE(given.empty());
  given.append(numbered(98, 1)[0]);  // the given list stays usable on its own
  EXPECT_EQ(ids(given), std::vector<int>{98});
  into.splice(numbered(35, 30));
  EXPECT_EQ(into[59].id, 64);
  EXPECT_EQ(into.entries().size(), 60u);
}

// Lists being built share one store per thread. A list dropped at the
// store's end gives its entries back at once (a trial, an untaken branch);
// one dropped from the middle lets go of its nodes at once and of its
// entries when the last list holding stored entries goes. Lists read in
// between (own entries) and lists across several chunks of the store keep
// their order when they are joined.
TEST(AsmListTest, StoreGivesEntriesBackAndKeepsOrder) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  {
    AsmList kept = numbered(0, 300);  // across a chunk boundary
    const std::size_t afterKept = AsmList::storedEntries();
    EXPECT_EQ(afterKept, 300u);
    {
      AsmList trial = numbered(1000, 600);
      EXPECT_EQ(AsmList::storedEntries(), 900u);
    }
    EXPECT_EQ(AsmList::storedEntries(), afterKept);

    auto node = std::make_shared<Node>(Node::NodeType::play, 0, 1);
    AsmList middle = numbered(2000, 2);
    middle.append(AsmList::Asm(0));
    middle.entries().back().node = node;  // read: the list holds it itself now
    middle.append(numbered(2003, 1)[0]);  // so it appends there as well
    AsmList dropped;
    {
      AsmList::Asm placeholder(0);
      placeholder.node = node;
      dropped.append(std::move(placeholder));
    }
    kept.splice(numbered(300, 5));
    EXPECT_EQ(node.use_count(), 3);
    dropped = AsmList();  // from the middle of the store
    EXPECT_EQ(node.use_count(), 2);
    kept.splice(std::move(middle));
    kept.append(numbered(305, 1)[0]);

    std::vector<int> expected;
    for (int i = 0; i < 305; ++i) expected.push_back(i);
    for (int i = 2000; i < 2004; ++i) expected.push_back(i == 2002 ? kept[307].id : i);
    expected.push_back(305);
    EXPECT_EQ(kept.size(), expected.size());
    EXPECT_EQ(ids(kept), expected);
    EXPECT_EQ(kept[307].node, node);
  }
  EXPECT_EQ(AsmList::storedEntries(), 0u);
}

// A list whose runs stand in another order than the store's (a loop's label
// made after the condition it goes ahead of) gives every position back when
// it is dropped at the store's end, and so does a list that took such lists
// in turn (a trial holding nested loops), whether it is dropped or read and
// then let go of; the entries keep the list's order. A list dropped beneath
// one still held leaves its positions taken, as any does, till no list
// holds any.
TEST(AsmListTest, AListInAnotherOrderThanTheStoresGivesEverythingBack) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  // The condition first, then the label that goes ahead of it and the body
  // behind it: runs at positions [1, 3), [0, 1), [3, 303), numbered in the
  // list's order.
  const auto loop = [](int first) {
    AsmList condition = numbered(first + 1, 1);
    AsmList list = numbered(first, 1);
    list.splice(std::move(condition));
    list.splice(numbered(first + 2, 300));
    return list;
  };
  const auto nested = [&](int loops) {
    AsmList outer = numbered(0, 2);
    for (int i = 1; i <= loops; ++i) {
      AsmList inner = loop(1000 * i);
      AsmList label = numbered(1000 * i - 1, 1);
      label.splice(std::move(inner));
      outer.splice(std::move(label));
    }
    return outer;
  };
  AsmList kept = numbered(-5, 5);
  for (const int loops : {1, 3}) {
    SCOPED_TRACE(loops);
    {
      AsmList dropped = nested(loops);
      EXPECT_GT(AsmList::storedEntries(), 5u + 303u * static_cast<std::size_t>(loops));
    }
    EXPECT_EQ(AsmList::storedEntries(), 5u);
    {
      const AsmList read = nested(loops);
      std::vector<int> expected = {0, 1};
      for (int i = 1; i <= loops; ++i) {
        for (int id = 1000 * i - 1; id < 1000 * i + 302; ++id) expected.push_back(id);
      }
      EXPECT_EQ(ids(read), expected);
    }
    EXPECT_EQ(AsmList::storedEntries(), 5u);
  }
  {
    AsmList beneath = loop(0);
    const AsmList above = numbered(500, 1);
    beneath = AsmList();
    EXPECT_EQ(AsmList::storedEntries(), 5u + 302u + 1u);
  }
  EXPECT_EQ(AsmList::storedEntries(), 5u + 302u);  // till no list holds any
  kept = AsmList();
  EXPECT_EQ(AsmList::storedEntries(), 0u);
}

// A list refused memory at any step of its building (a run's room, a chunk
// of the store, the own vector) leaves the thread's store whole: once the
// lists are gone every position is free, and the same lists built again
// come out as they would have. A position taken and held by no run would
// never be emptied, and the store makes its next entries over free ones.
TEST(AsmListTest, ListsRefusedMemoryLeaveTheStoreWhole) {
  struct Refused {};
  const auto build = [] {
    auto node = std::make_shared<Node>(Node::NodeType::play, 0, 1);
    AsmList outer = numbered(0, 3);
    std::vector<AsmList> inner;
    for (int i = 0; i < 6; ++i) {
      AsmList between = numbered(100 * i, 2);  // lies between the runs of outer
      AsmList::Asm placeholder(0);
      placeholder.id = 100 * i + 99;
      placeholder.node = node;
      outer.append(std::move(placeholder));
      outer.splice(numbered(100 * i + 50, 300));
      inner.push_back(std::move(between));
    }
    AsmList read = numbered(900, 2);
    read.entries();  // its own entries now
    read.splice(std::move(outer));
    for (AsmList& list : inner) read.splice(std::move(list));
    return ids(read);
  };
  const std::vector<int> expected = build();
  std::uint64_t blocks = 0;
  {
    const HeapCounter::FailureTrial counting(0);
    build();
    blocks = HeapCounter::FailureTrial::blocksAsked();
  }
  ASSERT_GT(blocks, 10u);
  HeapCounter::setCeiling({HeapCounter::noCeiling - 1, [](void*, std::size_t) { throw Refused{}; }, nullptr});
  for (std::uint64_t k = 1; k <= blocks; ++k) {
    SCOPED_TRACE(k);
    {
      const HeapCounter::FailureTrial trial(k);
      EXPECT_THROW(build(), Refused);
    }
    EXPECT_EQ(AsmList::storedEntries(), 0u);
    EXPECT_EQ(build(), expected);
  }
  HeapCounter::setCeiling({});
}

// The pieces show the own entries and then the stored ones where they lie,
// cut where a run crosses into the next chunk: an edit through them is the
// list's own, nothing is gathered, and entries moved out through them are
// given back with the list.
TEST(AsmListTest, PiecesShowEntriesInPlace) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  {
    AsmList empty;
    EXPECT_TRUE(empty.pieces().empty());

    AsmList list = numbered(0, 2);
    list.entries();  // read: the two are its own now
    list.splice(numbered(2, 300));
    AsmList between = numbered(1000, 10);  // the next run lies apart
    list.splice(numbered(302, 3));
    const std::size_t stored = AsmList::storedEntries();

    std::vector<int> seen;
    std::vector<std::size_t> lengths;
    for (std::span<AsmList::Asm> piece : list.pieces()) {
      lengths.push_back(piece.size());
      for (AsmList::Asm& entry : piece) {
        seen.push_back(entry.id);
        entry.line = entry.id;
      }
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{2, 256, 44, 3}));
    EXPECT_EQ(AsmList::storedEntries(), stored);
    std::vector<int> expected;
    for (int i = 0; i < 305; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);

    auto node = std::make_shared<Node>(Node::NodeType::play, 0, 1);
    list.pieces().back().back().node = node;
    std::vector<AsmList::Asm> out;
    for (std::span<AsmList::Asm> piece : list.pieces()) {
      for (AsmList::Asm& entry : piece) out.push_back(std::move(entry));
    }
    EXPECT_EQ(out[200].line, 200);
    EXPECT_EQ(node.use_count(), 2);
    list = AsmList();
    EXPECT_EQ(AsmList::storedEntries(), stored - 3);  // the run before `between` stays taken
  }
  EXPECT_EQ(AsmList::storedEntries(), 0u);
}

// The store keeps room for an ordinary compile between compiles, but not
// all that one very large list took. Entries are then made again both over
// the kept positions and in new room beyond them, each holding what it was
// given.
TEST(AsmListTest, StoreGivesBackRoomBeyondWhatItKeeps) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  {
    AsmList large = numbered(0, 100000);
    EXPECT_GE(AsmList::storeCapacity(), 100000u);
  }
  EXPECT_EQ(AsmList::storedEntries(), 0u);
  EXPECT_LE(AsmList::storeCapacity(), 65536u);
  EXPECT_GT(AsmList::storeCapacity(), 0u);

  auto node = std::make_shared<Node>(Node::NodeType::play, 0, 1);
  {
    AsmList again;
    for (int i = 0; i < 70000; ++i) {
      AsmList::Asm entry(record(Assembler::LABEL), 0);
      entry.instruction.label = "l" + std::to_string(i);
      if (i % 1000 == 0) entry.node = node;
      again.append(std::move(entry));
    }
    EXPECT_EQ(node.use_count(), 71);
    for (const std::size_t at : {std::size_t{0}, std::size_t{65535}, std::size_t{65536}, std::size_t{69999}}) {
      EXPECT_EQ(again[at].instruction.label, "l" + std::to_string(at));
    }
  }
  EXPECT_EQ(node.use_count(), 1);
  EXPECT_EQ(AsmList::storedEntries(), 0u);
}

// An entry appended empty is filled in its place. Where it takes the
// position of an entry that held a record (read out of its list, or dropped
// with it), nothing of that record is left; a list that holds its entries
// itself makes it there.
TEST(AsmListTest, AppendEmptyMakesAFreshEntryWhereverItGoes) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  Assembler full = record(Assembler::ADDI, AsmRegister(3), AsmRegister(4));
  full.acc = AsmRegister(5);
  full.immediates.push_back(Immediate(7));
  full.label = "l";
  {
    AsmList read;
    read.append(AsmList::Asm(full, 1));
    AsmList dropped;
    dropped.append(AsmList::Asm(full, 1));
    read.entries();  // moved out of the store, below its top
  }
  for (const bool own : {false, true}) {
    AsmList list;
    if (own) {
      list.append(AsmList::Asm(0));
      list.entries();
    }
    for (int i = 0; i < 2; ++i) {
      const int next = AsmList::Asm::createUniqueID() + 1;
      AsmList::Asm& entry = list.appendEmpty(9);
      EXPECT_EQ(entry.id, next);
      EXPECT_EQ(entry.line, 9);
      EXPECT_FALSE(entry.optDisabled);
      EXPECT_EQ(entry.node, nullptr);
      EXPECT_EQ(entry.instruction.command, Assembler::EMPTY);
      EXPECT_FALSE(entry.instruction.src.isValid() || entry.instruction.dst.isValid() ||
                   entry.instruction.acc.isValid());
      EXPECT_TRUE(entry.instruction.immediates.empty());
      EXPECT_TRUE(entry.instruction.label.empty());
      entry.instruction.command = Assembler::NOP;
    }
    EXPECT_EQ(list.size(), own ? 3u : 2u);
    EXPECT_EQ(list.entries().back().instruction.command, Assembler::NOP);
  }
  EXPECT_EQ(AsmList::storedEntries(), 0u);
}

// A reserved place draws no number, so the entries appended behind it
// number on as if it were not there; the entry put in it later keeps its
// own number. In the store and in a list's own vector alike.
TEST(AsmListTest, ReservedPlaceIsFilledLaterWithoutANumber) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  for (const bool own : {false, true}) {
    AsmList list;
    if (own) {
      list.append(AsmList::Asm(0));
      list.entries();
    }
    const int next = AsmList::Asm::createUniqueID() + 1;
    const AsmList::Slot slot = list.reserveSlot();
    list.appendEmpty(1);
    list.appendEmpty(2);
    AsmList::Asm label(record(Assembler::LABEL), 5);
    label.instruction.label = "end";
    const int labelId = label.id;
    list.fill(slot, std::move(label));

    const std::vector<AsmList::Asm>& entries = list.entries();
    const std::size_t at = own ? 1 : 0;
    ASSERT_EQ(entries.size(), at + 3);
    EXPECT_EQ(labelId, next + 2);
    EXPECT_EQ(entries[at].id, labelId);
    EXPECT_EQ(entries[at].instruction.label, "end");
    EXPECT_EQ(entries[at + 1].id, next);
    EXPECT_EQ(entries[at + 2].id, next + 1);
  }
  EXPECT_EQ(AsmList::storedEntries(), 0u);
}

// A list whose entries were all moved out of its pieces gives its
// positions back as they are, its own entries too, and is empty.
TEST(AsmListTest, ListMovedOutOfItsPiecesIsReleased) {
  ASSERT_EQ(AsmList::storedEntries(), 0u);
  auto node = std::make_shared<Node>(Node::NodeType::play, 0, 1);
  std::vector<AsmList::Asm> out;
  {
    AsmList list;
    list.append(AsmList::Asm(record(Assembler::NOP), 0));
    list.entries();  // one entry of its own
    for (int i = 0; i < 300; ++i) list.appendEmpty(i).node = node;
    for (std::span<AsmList::Asm> piece : list.pieces()) {
      for (AsmList::Asm& entry : piece) out.push_back(std::move(entry));
    }
    list.releaseMovedOut();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.pieces().empty());
    EXPECT_EQ(AsmList::storedEntries(), 0u);
  }
  EXPECT_EQ(out.size(), 301u);
  EXPECT_EQ(node.use_count(), 301);
  out.clear();
  EXPECT_EQ(node.use_count(), 1);
}

TEST(AsmListTest, MessageEntriesAreNeverOptimised) {
  for (auto command : {Assembler::MSG, Assembler::COMMENT, Assembler::ERR}) {
    EXPECT_TRUE(AsmList::Asm(record(command), 0).optDisabled) << command;
  }
  EXPECT_FALSE(AsmList::Asm(record(Assembler::NOP), 0).optDisabled);
  EXPECT_FALSE(AsmList::Asm(0).optDisabled);
}

TEST(AsmListTest, Listing) {
  AsmList::Asm::resetUniqueID();
  AsmList::Asm addi(record(Assembler::ADDI, 3, 1), 1234);
  addi.instruction.immediates = {7};
  AsmList::Asm empty(7);
  AsmList::Asm placeholder(8);
  placeholder.node = std::make_shared<Node>(Node::NodeType::play, placeholder.id, 1);
  const AsmList list{addi, empty, placeholder};

  struct Case {
    bool showPlaceholders, withLineAndId;
    std::string text;
  };
  const Case cases[] = {
      {false, false, "\taddi R3, R1, 7\n\n\n"},
      {true, false, "\taddi R3, R1, 7\n// <empty command>\n// placeholder: Node (asm id 2, type play)\n"},
      {false, true, "1234 (  0): \taddi R3, R1, 7\n  7 (  1): \n  8 (  2): \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    std::ostringstream out;
    list.print(c.showPlaceholders, out, c.withLineAndId);
    EXPECT_EQ(out.str(), c.text);
  }
  std::ostringstream out;
  AsmList().print(true, out, true);
  EXPECT_EQ(out.str(), "");
}

TEST(AsmListTest, MaxRegister) {
  EXPECT_EQ(AsmList().maxRegister(), 0);
  EXPECT_EQ(AsmList{AsmList::Asm(record(Assembler::ADDI, 0, 0), 0)}.maxRegister(), 0);
  const AsmList list{AsmList::Asm(record(Assembler::ADDI, 3, 9), 0),
                     AsmList::Asm(record(Assembler::ADDI, 4, 1), 0)};
  EXPECT_EQ(list.maxRegister(), 9);
  const AsmList marked{AsmList::Asm(record(Assembler::ADDI, AsmRegister::magicSkipRegister()), 0)};
  EXPECT_EQ(marked.maxRegister(), 2147483647);
}

// One line per entry. The flag's marker stands before a comment; msg, err and
// comment entries never carry it; an empty entry without node writes nothing.
// Nodes name their placeholder by its index among labels, instructions and
// placeholders, the entries that draw a number when the text is read back.
TEST(AsmListTest, SerializeWritesOneLinePerEntry) {
  EXPECT_EQ(AsmList().serialize(), "");
  AsmList::Asm::resetUniqueID();
  Assembler label = record(Assembler::LABEL);
  label.label = "start";
  AsmList::Asm flagged(record(Assembler::ADDI, 3, 1), 0);
  flagged.instruction.immediates = {7};
  flagged.optDisabled = true;
  AsmList::Asm commented = flagged;
  commented.instruction.comment = "12: x = 7";
  Assembler msg = record(Assembler::MSG);
  msg.immediates = {std::string("hello")};
  Assembler comment = record(Assembler::COMMENT);
  comment.comment = "note";
  AsmList::Asm placeholder(0);
  placeholder.node = std::make_shared<Node>(Node::NodeType::play, placeholder.id, 1);
  const AsmList list{AsmList::Asm(label, 0), flagged, commented, AsmList::Asm(msg, 0),
                     AsmList::Asm(comment, 0), AsmList::Asm(record(Assembler::ERR), 0),
                     AsmList::Asm(0), placeholder};

  const std::string text = list.serialize();
  const std::string head =
      "start:\n"
      "\taddi R3, R1, 7 #disableOpt\n"
      "\taddi R3, R1, 7 #disableOpt// 12: x = 7\n"
      "\tmsg hello\n"
      "\t                        // note\n"
      "\terr\n"
      "placeholder # {\"nodeId\":";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find(",\"asmId\":3,"), std::string::npos) << text;  // start, addi, addi, it
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(list[1].serializeNodeToJsonString({}), "null");
}
}  // namespace
}  // namespace vexor
