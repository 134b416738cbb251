#include "asm/AsmOptimize.h"

#include "asm/ConstantSplitter.h"
#include "asm/RangeMaximum.h"
#include "asm/RegisterUse.h"
#include "asm/WindowMinimum.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/Node.h"
#include "ir/NumberedTable.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vexor {
namespace {

using Asm = AsmList::Asm;
using optimize::erase;
using optimize::isReal;
using optimize::isWritten;
using optimize::zeroRegister;

bool isBranch(Assembler::Command command) {
  return command == Assembler::BRZ || command == Assembler::BRNZ ||
         command == Assembler::BRGZ || command == Assembler::JMP;
}

bool writesARegister(Assembler::Command command) {
  const int use = Assembler::getCmdType(command);
  return use == 2 || use == 3 || use == 7;
}

bool isIntZero(const Immediate& immediate) { return immediate == Immediate(int{0}); }

// E when the entry after i is the copy addi E, D, 0 of entry i's destination
// D; none otherwise.
std::optional<AsmRegister> copiedInto(const AsmList& list, std::size_t i) {
  if (i + 1 >= list.size()) return std::nullopt;
  const AsmRegister d = list[i].instruction.dst;
  const auto& copy = list[i + 1].instruction;
  if (!d.isValid() || copy.command != Assembler::ADDI || copy.src != d ||
      copy.immediates.empty() || !isIntZero(copy.immediates[0])) {
    return std::nullopt;
  }
  return copy.dst;
}

// Entry i writes E directly; the copy after it goes.
void foldCopy(AsmList& list, std::size_t i, AsmRegister e) {
  list[i].instruction.dst = e;
  erase(list[i + 1]);
}

// How many register numbers the tables of a pass hold flat: up to the highest
// one the list names, but never far more than the list could use, so that a
// stray large number read from text costs a hash entry, not memory.
std::size_t flatRegisterBound(const AsmList& list) {
  const std::size_t limit = 4 * list.size() + 1024;
  std::size_t bound = 0;
  for (const Asm& entry : list) {
    const auto& in = entry.instruction;
    for (const AsmRegister reg : {in.src, in.dst, in.acc}) {
      if (reg.isValid() && static_cast<std::size_t>(int(reg)) < limit) {
        bound = std::max(bound, static_cast<std::size_t>(int(reg)) + 1);
      }
    }
  }
  return bound;
}

// The live ranges packed into one core register: first -> last position.
// They never touch, since every placement compares strictly.
using LiveRanges = std::map<int, int>;

// Places the range [wFirst, wLast] beside v's ranges when it lies after,
// before or in a gap between them, all comparisons strict; false when it fits
// nowhere. A fitting gap can only be the one in front of the first range that
// starts after wLast.
bool placeRange(LiveRanges& ranges, int wFirst, int wLast) {
  if (ranges.empty() || wFirst > ranges.rbegin()->second || wLast < ranges.begin()->first) {
    ranges.emplace(wFirst, wLast);
    return true;
  }
  const auto next = ranges.upper_bound(wLast);
  if (next == ranges.begin() || next == ranges.end() || std::prev(next)->second >= wFirst) {
    return false;
  }
  ranges.emplace(wFirst, wLast);
  return true;
}

}  // namespace

AsmOptimize::AsmOptimize(int registerCount, std::uint64_t options,
                         LineMessageCallback errorCallback, LineMessageCallback infoCallback,
                         std::weak_ptr<CancelCallback> cancelCallback)
    : registerCount(registerCount),
      options(options),
      errorCallback(std::move(errorCallback)),
      infoCallback(std::move(infoCallback)),
      cancelCallback(std::move(cancelCallback)) {}

AsmList AsmOptimize::optimizePreWaveform(AsmList input) {
  list = std::move(input);
  if (options & optDeadCode) deadCodeElimination();
  return std::move(list);
}

AsmList AsmOptimize::optimizePostWaveform(AsmList input) {
  list = std::move(input);
  if (options & optJumpToNext) removeOneStepJumps();
  if (options & optLabels) {
    removeUnusedLabels();
    mergeAdjacentLabels();
  }
  if (options & optZeroing) mergeRegisterZeroing();
  if (options & optRegisters) allocateWithFallback();
  reportUserMessages();
  return std::move(list);
}

// ---------------------------------------------------------------------------
// First stage

// Erases everything between an unconditional branch and the next label that
// an earlier branch names; the unlinked placeholders leave the flow tree too.
// Entries in front of the current one are final, so the targets of the
// branches kept so far are exactly the names an earlier branch calls.
void AsmOptimize::deadCodeElimination() {
  // Views of the branches' targets: erasing changes only commands.
  std::unordered_set<std::string_view> calledSoFar;
  bool dead = false;
  for (std::size_t p = 0; p < list.size(); ++p) {
    Asm& entry = list[p];
    const auto& in = entry.instruction;
    if (!dead) {
      if (isBranch(in.command)) calledSoFar.insert(in.label);
      dead = in.command == Assembler::JMP ||
             (in.command == Assembler::BRZ && in.src == zeroRegister);
      continue;
    }
    if (in.command == Assembler::LABEL) {
      if (calledSoFar.contains(in.label)) dead = false;
      continue;
    }
    erase(entry);
    if (entry.node) Node::remove(entry.node);
  }
}

// ---------------------------------------------------------------------------
// Second stage: branches and labels

// A branch whose target is among the labels directly behind it (empty
// entries and comments skipped) only falls through: erase it.
void AsmOptimize::removeOneStepJumps() {
  for (std::size_t p = 0; p < list.size(); ++p) {
    const Asm& branch = list[p];
    if (!isBranch(branch.instruction.command) || branch.optDisabled) continue;
    for (std::size_t k = p + 1; k < list.size(); ++k) {
      const auto& in = list[k].instruction;
      if (in.command != Assembler::EMPTY && in.command != Assembler::COMMENT &&
          in.command != Assembler::LABEL) {
        break;
      }
      if (in.command == Assembler::LABEL && in.label == branch.instruction.label) {
        erase(list[p]);
        break;
      }
    }
  }
}

void AsmOptimize::removeUnusedLabels() {
  // Views of the branches' targets: only label entries change below.
  std::unordered_set<std::string_view> targets;
  for (const auto& entry : list) {
    if (isBranch(entry.instruction.command)) targets.insert(entry.instruction.label);
  }
  for (auto& entry : list) {
    auto& in = entry.instruction;
    if (in.command == Assembler::LABEL && !targets.contains(in.label)) {
      erase(entry);
      in.label.clear();
    }
  }
}

// Labels directly behind a label (nothing, not even an empty entry, between
// them) are folded into the first: their branches retarget, they are erased.
// Branches are grouped by their current target; a retarget moves the smaller
// group into the larger one, so long label runs stay near-linear.
void AsmOptimize::mergeAdjacentLabels() {
  std::unordered_map<std::string, std::vector<std::size_t>> branchesTo;
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (isBranch(list[p].instruction.command)) branchesTo[list[p].instruction.label].push_back(p);
  }
  auto retarget = [&branchesTo](const std::string& from, const std::string& to) {
    const auto found = branchesTo.find(from);
    if (from == to || found == branchesTo.end()) return;
    std::vector<std::size_t> moved = std::move(found->second);
    branchesTo.erase(found);
    std::vector<std::size_t>& into = branchesTo[to];
    if (into.size() < moved.size()) std::swap(into, moved);
    into.insert(into.end(), moved.begin(), moved.end());
  };
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (list[p].instruction.command != Assembler::LABEL) continue;
    const std::string first = list[p].instruction.label;
    for (std::size_t k = p + 1; k < list.size() && list[k].instruction.command == Assembler::LABEL;
         ++k) {
      auto& follower = list[k].instruction;
      retarget(follower.label, first);
      erase(list[k]);
      follower.label.clear();
    }
  }
  for (const auto& [target, positions] : branchesTo) {
    for (std::size_t p : positions) list[p].instruction.label = target;
  }
}

// addi Rd, R0, 0 directly followed by addiu Rd, Rd, h becomes the single
// addiu Rd, R0, h; the erased addi keeps its fields for the register split.
void AsmOptimize::mergeRegisterZeroing() {
  for (std::size_t p = 0; p + 1 < list.size(); ++p) {
    const Asm& zeroing = list[p];
    const auto& first = zeroing.instruction;
    auto& second = list[p + 1].instruction;
    if (zeroing.optDisabled || first.command != Assembler::ADDI || first.src != zeroRegister ||
        first.immediates.size() != 1 || !isIntZero(first.immediates[0])) {
      continue;
    }
    if (second.command == Assembler::ADDIU && second.src == second.dst && second.dst == first.dst) {
      erase(list[p]);
      second.src = zeroRegister;
    }
  }
}

// Reports err and msg entries with their source lines; they are erased
// afterwards unless every pass is switched off.
void AsmOptimize::reportUserMessages() {
  for (auto& entry : list) {
    const auto& in = entry.instruction;
    if (in.command != Assembler::ERR && in.command != Assembler::MSG) continue;
    const std::string text = in.immediates.empty() ? std::string() : toString(in.immediates[0]);
    const auto& callback = in.command == Assembler::ERR ? errorCallback : infoCallback;
    if (callback) callback(text, entry.line);
    if (options != 0) erase(entry);
  }
}

// ---------------------------------------------------------------------------
// Register passes

// One allocation attempt; when the registers run short, a second one on the
// list from before the attempt with far-used constants split. A second
// failure leaves the stage. The first attempt is planned before it renames
// anything, so a failed one leaves the list as it was.
void AsmOptimize::allocateWithFallback() {
  const unsigned long count = removeUnusedRegs();
  Packing first = planAllocation(count);
  if (!first.failed) {
    applyRenames(first);
    return;
  }
  registerAllocation(splitConstRegisters(count));
}

bool AsmOptimize::cancelled(const std::shared_ptr<CancelCallback>& callback) const {
  return callback && callback->isCancelled();
}

// The last position of each kind of use per register, taken before the scan
// changes anything. The scan only changes the entry it stands on and the one
// after it, so everything behind is still as recorded, and "is there a use
// from position s on" is "is the last one at s or later": one pass over the
// list instead of one walk to its end per written register.
struct AsmOptimize::LaterUses {
  struct Last {
    long keep = -1;   // a branch tests it, or it is an accumulator
    long read = -1;   // the source of any other entry
    long write = -1;  // a destination
    long named = -1;  // source or accumulator of any entry, erased ones included
  };
  NumberedTable<Last> last;

  LaterUses(const AsmList& list, std::size_t flatBound) : last(flatBound, Last{}) {
    for (std::size_t j = 0; j < list.size(); ++j) {
      const auto& in = list[j].instruction;
      const long p = static_cast<long>(j);
      if (in.src.isValid()) last[int(in.src)].named = p;
      if (in.acc.isValid()) last[int(in.acc)].named = p;
      if (in.command == Assembler::EMPTY) continue;
      if (in.src.isValid()) {
        Last& src = last[int(in.src)];
        (isBranch(in.command) ? src.keep : src.read) = p;
      }
      if (in.dst.isValid()) last[int(in.dst)].write = p;
      if (in.acc.isValid()) last[int(in.acc)].keep = p;
    }
  }

  // getNextActionForReg(from, r) on the list as recorded.
  int nextAction(AsmRegister r, std::size_t from) const {
    auto atOrAfter = [from](long p) { return p >= static_cast<long>(from); };
    const Last& uses = last.get(int(r));
    if (atOrAfter(uses.keep) || (atOrAfter(uses.read) && atOrAfter(uses.write))) return actionKeep;
    if (atOrAfter(uses.read)) return actionRead;
    return atOrAfter(uses.write) ? actionRewritten : actionNone;
  }

  // Whether an entry from `from` on has r in src or acc.
  bool namedFrom(AsmRegister r, std::size_t from) const {
    return r.isValid() && last.get(int(r)).named >= static_cast<long>(from);
  }
};

unsigned long AsmOptimize::removeUnusedRegs() {
  const auto cancel = cancelCallback.lock();
  const std::size_t flatBound = flatRegisterBound(list);
  const LaterUses later(list, flatBound);
  NumberedTable<char> examined(flatBound, 0);
  int highest = 0;
  auto raise = [&highest](const Asm& entry) {
    const AsmRegister top = entry.instruction.highestRegisterNumber();
    if (top.isValid()) highest = std::max(highest, int(top));
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (cancelled(cancel)) break;
    if (!isReal(list[i])) continue;
    raise(list[i]);
    if (options & optZeroing) {
      dropUnusedWrite(i, examined, later);
      // A folded copy moves its destination here and erases the entry that
      // held it, so count the entry again.
      if (isReal(list[i])) raise(list[i]);
    }
  }
  return static_cast<unsigned long>(highest);
}

// Examines the first write of each register: a value nobody reads loses its
// write, a value only copied onward is folded into the copy.
void AsmOptimize::dropUnusedWrite(std::size_t i, NumberedTable<char>& examined,
                                  const LaterUses& later) {
  auto& in = list[i].instruction;
  if (!writesARegister(in.command)) return;
  const AsmRegister written = (in.dst.isValid() && in.dst != zeroRegister) ? in.dst : in.acc;
  // Writes to R0 or to no register at all are left alone.
  if (!written.isValid() || written == zeroRegister) return;
  char& seen = examined[int(written)];
  if (seen) return;
  seen = 1;
  const int action =
      i + 1 == list.size() ? static_cast<int>(actionNone) : later.nextAction(written, i + 1);
  if (action == actionRead) {
    const auto copy = copiedInto(list, i);
    if (copy && !later.namedFrom(in.dst, i + 2)) foldCopy(list, i, *copy);
  } else if (action == actionNone || action == actionRewritten) {
    erase(list[i]);
    in.dst = AsmRegister();
  }
}

int AsmOptimize::getNextActionForReg(std::size_t position, AsmRegister r) const {
  bool read = false;
  bool rewritten = false;
  for (std::size_t j = position; j < list.size(); ++j) {
    const auto& in = list[j].instruction;
    if (in.command == Assembler::EMPTY) continue;
    if (in.src == r) {
      if (isBranch(in.command)) return actionKeep;
      read = true;
    }
    if (in.dst == r) rewritten = true;
    if (in.acc == r || (read && rewritten)) return actionKeep;
  }
  if (read) return actionRead;
  return rewritten ? actionRewritten : actionNone;
}

void AsmOptimize::simplifyAssign(std::size_t i) {
  const auto copy = copiedInto(list, i);
  if (!copy) return;
  const AsmRegister d = list[i].instruction.dst;
  for (std::size_t j = i + 2; j < list.size(); ++j) {
    const auto& in = list[j].instruction;
    if (in.src == d || in.acc == d) return;
  }
  foldCopy(list, i, *copy);
}

void AsmOptimize::registerUpdate(const std::vector<int>& positions, AsmRegister from,
                                 AsmRegister to) {
  for (int p : positions) {
    if (p == -1) continue;
    auto& in = list.entries().at(static_cast<std::size_t>(p)).instruction;
    for (AsmRegister* slot : {&in.src, &in.dst, &in.acc}) {
      if (*slot == from) *slot = to;
    }
  }
}

// ---------------------------------------------------------------------------
// Allocation

void AsmOptimize::registerAllocation(unsigned long count) {
  Packing packing = planAllocation(count);
  applyRenames(packing);
  if (packing.failed) {
    VX_THROW(OptimizeException(errMsg[ErrorMessageT::outOfRegisters], packing.failedLine));
  }
}

// The packing of registers 1..count without touching the list: which
// register moves onto which core register, and whether some register is
// left over (the allocation fails) or the cancel callback stopped it.
AsmOptimize::Packing AsmOptimize::planAllocation(unsigned long count) const {
  UseTable uses = buildUseTable();
  // Registers above `count` would otherwise pass through unmapped.
  if (!uses.empty()) count = std::max(count, static_cast<unsigned long>(uses.back().first));
  extendOverBranches(uses, count);
  Packing packing;
  if (!packRegisters(uses, count, packing)) return packing;  // cancelled
  for (const auto& [reg, positions] : uses) {
    if (reg < registerCount || positions.empty()) continue;
    if (cancelled(cancelCallback.lock())) return packing;
    packing.failed = true;
    packing.failedLine = list.entries().at(static_cast<std::size_t>(positions.front())).line;
    return packing;
  }
  return packing;
}

// Renames each packed register in its entries, in the order of packing.
void AsmOptimize::applyRenames(const Packing& packing) {
  for (const auto& rename : packing.renames) registerUpdate(rename.positions, rename.from, rename.to);
}

// Every register named by a real entry, with the positions naming it (an
// entry once per register; R0 never).
AsmOptimize::UseTable AsmOptimize::buildUseTable() const {
  constexpr std::size_t noRow = static_cast<std::size_t>(-1);
  UseTable uses;
  NumberedTable<std::size_t> row(flatRegisterBound(list), noRow);
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (!isReal(list[p])) continue;
    const auto& in = list[p].instruction;
    const int position = static_cast<int>(p);
    auto add = [&uses, &row, position](AsmRegister r) {
      if (!r.isValid() || r == zeroRegister) return;
      std::size_t& index = row[int(r)];
      if (index == noRow) {
        index = uses.size();
        // Most registers are written once and read a few times: one
        // allocation holds their uses.
        uses.emplace_back(int(r), std::vector<int>()).second.reserve(4);
      }
      uses[index].second.push_back(position);
    };
    add(in.dst);
    if (in.src != in.dst) add(in.src);
    if (in.acc != in.dst && in.acc != in.src) add(in.acc);
  }
  std::sort(uses.begin(), uses.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return uses;
}

// A register live across a label that a branch from outside its range jumps
// to (a loop's back branch, a jump into the range) stays live up to that
// branch.
//
// For a range [first, last) a label counts when no branch inside the range
// names it; then the first branch to it anywhere extends the range when it
// lies outside. Only the two ends of a range matter to the packing, so per
// range this is the earliest such branch before it and the latest after it:
// - a label whose first branch lies behind it is named by no branch before
//   it, so it counts exactly when that branch lies at `last` or later, and it
//   extends when the branch lies after `last`: a range maximum;
// - a label whose first branch lies before it counts when neither its nearest
//   branch before it lies in the range nor its nearest one after it: a window
//   of (first, last) pairs, searched for all ranges at once.
void AsmOptimize::extendOverBranches(UseTable& uses, unsigned long count) const {
  struct Range {
    std::vector<int>* positions;
    int before = std::numeric_limits<int>::max();
  };
  std::vector<Range> ranges;
  std::vector<int> firsts;
  std::vector<int> lasts;
  for (auto& [reg, positions] : uses) {
    if (reg < 1 || static_cast<unsigned long>(reg) > count || positions.size() < 2) continue;
    if (positions.front() >= positions.back()) continue;
    ranges.push_back({&positions});
    firsts.push_back(positions.front());
    lasts.push_back(positions.back());
  }
  if (ranges.empty()) return;
  for (std::vector<int>* coordinates : {&firsts, &lasts}) {
    std::sort(coordinates->begin(), coordinates->end());
    coordinates->erase(std::unique(coordinates->begin(), coordinates->end()), coordinates->end());
  }

  const int size = static_cast<int>(list.size());
  std::unordered_map<std::string_view, std::vector<int>> branchesTo;
  for (int p = 0; p < size; ++p) {
    const auto& in = list[static_cast<std::size_t>(p)].instruction;
    if (isBranch(in.command)) branchesTo[in.label].push_back(p);
  }
  std::vector<int> laterLabels;
  std::vector<int> laterBranches;
  WindowMinimum earlierBranch(std::move(firsts), std::move(lasts));
  for (int q = 0; q < size; ++q) {
    const auto& in = list[static_cast<std::size_t>(q)].instruction;
    if (in.command != Assembler::LABEL) continue;
    const auto found = branchesTo.find(in.label);
    if (found == branchesTo.end()) continue;  // a label nobody jumps to extends nothing
    const std::vector<int>& branches = found->second;
    const int firstBranch = branches.front();
    if (firstBranch > q) {
      laterLabels.push_back(q);
      laterBranches.push_back(firstBranch);
      continue;
    }
    // Branches with an empty target never take a label out of a range.
    int before = firstBranch;
    int after = size;
    if (!in.label.empty()) {
      const auto next = std::lower_bound(branches.begin(), branches.end(), q);
      before = *std::prev(next);
      if (next != branches.end()) after = *next;
    }
    earlierBranch.add({before + 1, q, q + 1, std::min(after, size - 1), firstBranch});
  }

  for (Range& range : ranges) {
    earlierBranch.ask(range.positions->front(), range.positions->back(), &range.before);
  }
  earlierBranch.run();
  const RangeMaximum latest(std::move(laterLabels), laterBranches);
  for (Range& range : ranges) {
    std::vector<int>& positions = *range.positions;
    const int first = positions.front();
    const int last = positions.back();
    if (range.before < first) positions.insert(positions.begin(), range.before);
    const int after = latest.over(first, last - 1);
    if (after > last) positions.push_back(after);
  }
}

// First fit in increasing register number: each core register v takes, in
// turn, every higher register whose range fits beside v's ranges. The renames
// go into `packing`; the list stays as it is. False when the cancel callback
// stopped it.
bool AsmOptimize::packRegisters(UseTable& uses, unsigned long count, Packing& packing) const {
  const auto cancel = cancelCallback.lock();
  for (int v = 1; v < registerCount && static_cast<unsigned long>(v) <= count; ++v) {
    if (cancelled(cancel)) return false;
    auto w = std::lower_bound(uses.begin(), uses.end(), v,
                              [](const auto& row, int reg) { return row.first < reg; });
    LiveRanges ranges;
    if (w != uses.end() && w->first == v) {
      if (!w->second.empty()) ranges.emplace(w->second.front(), w->second.back());
      ++w;
    }
    for (; w != uses.end(); ++w) {
      if (static_cast<unsigned long>(w->first) > count) break;
      if (w->second.empty() || !placeRange(ranges, w->second.front(), w->second.back())) continue;
      packing.renames.push_back({std::move(w->second), w->first, v});
      w->second.clear();
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Splitting constant registers

unsigned long AsmOptimize::splitConstRegisters(unsigned long /*count*/) {
  ConstantSplitter::splitAll(list);
  return static_cast<unsigned long>(list.maxRegister());
}

void AsmOptimize::splitReg(AsmList& work, AsmRegister a, std::size_t load,
                           std::optional<std::size_t> partner) {
  ConstantSplitter::split(work, a, load, partner);
}

bool AsmOptimize::registerIsNeverWritten(const AsmList& work, AsmRegister r, std::size_t from,
                                         std::optional<std::size_t> except) {
  for (std::size_t j = from + 1; j < work.size(); ++j) {
    if (except && j == *except) continue;
    if (isWritten(work[j].instruction, r)) return false;
  }
  return true;
}

}  // namespace vexor
