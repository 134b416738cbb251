// Register allocation and constant splitting on random programs of the shape
// the code generator makes: values and constants (small ones in one load,
// large ones in an addi/addiu pair) defined early and read far later, loops
// closed by a back branch, blocks skipped by a forward branch. Every program
// runs before and after allocation; each instruction it executes must read
// the same values both times, which fails as soon as two values live at the
// same point share a core register or a split copy loads the wrong constant.
#include "asm/AsmOptimize.h"

#include "AsmOptimizeTestSupport.h"
#include "ir/CompileCounters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor {
namespace {

using namespace vexor::testing;

constexpr int kCoreRegisters = 16;  // R0 and the 15 that hold values

// One random program, built front to back. A register is read only where
// every path has written it, as generated code does.
class ProgramGenerator {
 public:
  explicit ProgramGenerator(unsigned seed) : random_(seed) {}

  AsmList make() {
    const int early = below(26);  // values defined up front, read anywhere later
    for (int i = 0; i < early; ++i) define();
    block(0, 10 + below(30));
    for (int r : defined_) {
      if (chance(3)) list_.append(st(r));
    }
    list_.append(end());
    return list_;
  }

  int registersUsed() const { return nextRegister_; }

 private:
  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool chance(int oneIn) { return below(oneIn) == 0; }
  int anyDefined() { return defined_[static_cast<std::size_t>(below(static_cast<int>(defined_.size())))]; }
  int fresh() { return nextRegister_++; }
  std::string newLabel() { return "L" + std::to_string(nextLabel_++); }

  // A constant (small, or large in two halves) or a value read from outside.
  void define() {
    const int r = fresh();
    switch (below(3)) {
      case 0: list_.append(addi(r, 0, below(1000))); break;
      case 1:
        list_.append(addi(r, 0, below(0x10000)));
        list_.append(addiu(r, r, 1 + below(0xFFFF)));
        break;
      default: list_.append(entry(Assembler::LD, r, {}, {Immediate(32u)})); break;
    }
    defined_.push_back(r);
  }

  void statement(int depth) {
    const int pick = below(10);
    if (pick <= 1 || defined_.empty()) {
      define();
    } else if (pick == 2) {
      const int r = fresh();  // a value computed from another
      list_.append(addi(r, anyDefined(), below(50)));
      defined_.push_back(r);
    } else if (pick == 3 && !variables_.empty()) {
      const int r = *std::next(variables_.begin(), below(static_cast<int>(variables_.size())));
      list_.append(addi(r, r, 1 + below(9)));  // a variable updated in place
    } else if (pick <= 5) {
      list_.append(st(anyDefined()));
    } else if (pick == 6 && depth < 3) {
      loop(depth);
    } else if (pick == 7 && depth < 3) {
      skippedBlock(depth);
    } else if (pick == 8) {
      const int r = fresh();
      list_.append(addi(r, anyDefined(), 0));
      variables_.insert(r);
      defined_.push_back(r);
    } else {
      list_.append(nop());
    }
  }

  void block(int depth, int length) {
    for (int i = 0; i < length; ++i) statement(depth);
  }

  // Runs its body one to three times; what the body defines stays defined.
  void loop(int depth) {
    const int counter = fresh();
    const std::string top = newLabel();
    list_.append(addi(counter, 0, 1 + below(3)));
    list_.append(label(top));
    block(depth + 1, 1 + below(12));
    list_.append(addi(counter, counter, -1));
    list_.append(branch(Assembler::BRNZ, counter, top));
  }

  // What the block defines is not defined behind it: the branch may skip it.
  void skippedBlock(int depth) {
    const std::string behind = newLabel();
    list_.append(branch(chance(2) ? Assembler::BRZ : Assembler::BRNZ, anyDefined(), behind));
    const std::size_t definedBefore = defined_.size();
    const std::set<int> variablesBefore = variables_;
    block(depth + 1, 1 + below(12));
    defined_.resize(definedBefore);
    variables_ = variablesBefore;
    list_.append(label(behind));
  }

  std::mt19937 random_;
  AsmList list_;
  int nextRegister_ = 20;  // numbers as the code generator hands them out
  int nextLabel_ = 0;
  std::vector<int> defined_;
  std::set<int> variables_;  // written more than once, never split
};

// What one executed instruction read: its entry id and the values.
struct Read {
  int id;
  std::vector<std::uint32_t> values;
  bool operator==(const Read&) const = default;
};

// Runs the list (registers start at 0, loads read 1000, 1007, ...) and
// returns the reads of the instructions whose ids are in `traced`.
std::vector<Read> execute(const AsmList& list, const std::set<int>& traced) {
  std::map<std::string, std::size_t> labels;
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (list[p].instruction.command == Assembler::LABEL) labels[std::string(list[p].instruction.label)] = p;
  }
  std::unordered_map<int, std::uint32_t> registers;
  auto value = [&](AsmRegister r) { return int(r) == 0 ? 0u : registers[int(r)]; };
  std::uint32_t input = 1000;
  std::vector<Read> reads;
  for (std::size_t p = 0, steps = 0; p < list.size() && steps < 100000; ++steps) {
    const auto& e = list[p];
    const auto& in = e.instruction;
    std::size_t next = p + 1;
    std::vector<std::uint32_t> seen;
    switch (in.command) {
      case Assembler::ADDI:
        seen = {value(in.src)};
        registers[int(in.dst)] = seen[0] + static_cast<std::uint32_t>(int(in.immediates.at(0)));
        break;
      case Assembler::ADDIU:
        seen = {value(in.src)};
        registers[int(in.dst)] = seen[0] + (static_cast<std::uint32_t>(int(in.immediates.at(0))) << 16);
        break;
      case Assembler::LD: registers[int(in.dst)] = (input += 7); break;
      case Assembler::ST: seen = {value(in.src)}; break;
      case Assembler::BRZ:
      case Assembler::BRNZ:
        seen = {value(in.src)};
        if ((seen[0] == 0) == (in.command == Assembler::BRZ)) next = labels.at(std::string(in.label));
        break;
      case Assembler::END: next = list.size(); break;
      default: break;
    }
    if (traced.count(e.id) != 0) reads.push_back({e.id, seen});
    p = next;
  }
  return reads;
}

// The ids of the instructions whose reads are compared: all but constant
// loads, which a split may erase (their values are seen where they are used).
std::set<int> tracedIds(const AsmList& list) {
  std::set<int> ids;
  for (const auto& e : list) {
    const auto& in = e.instruction;
    const bool constantLoad = (in.command == Assembler::ADDI && int(in.src) == 0) ||
                              (in.command == Assembler::ADDIU && in.src == in.dst);
    if (!constantLoad) ids.insert(e.id);
  }
  return ids;
}

int highestRegister(const AsmList& list) {
  int highest = 0;
  for (int r : registersOf(list)) highest = std::max(highest, r);
  return highest;
}

TEST(AsmOptimizePropertyTest, AllocationKeepsEveryReadOfRandomPrograms) {
  int allocated = 0, split = 0, refused = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    AsmList::Asm::resetUniqueID();
    ProgramGenerator generator(seed);
    const AsmList program = generator.make();
    CompileCounters::regNumber = generator.registersUsed();
    AsmOptimize optimizer(kCoreRegisters, AsmOptimize::optRegisters, {}, {}, {});
    AsmList result;
    try {
      result = optimizer.optimizePostWaveform(program);
    } catch (const OptimizeException&) {
      ++refused;  // too many values live even after splitting: an orderly refusal
      continue;
    }
    ASSERT_LT(highestRegister(result), kCoreRegisters) << "seed " << seed;
    const std::set<int> traced = tracedIds(program);
    ASSERT_EQ(execute(result, traced), execute(program, traced)) << "seed " << seed;
    ++allocated;
    split += result.size() > program.size() ? 1 : 0;
  }
  // The programs reach every road: plain allocation, allocation after
  // splitting, and refusal.
  EXPECT_GT(allocated - split, 50);
  EXPECT_GT(split, 20);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace vexor
