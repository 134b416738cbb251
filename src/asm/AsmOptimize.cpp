#include "asm/AsmOptimize.h"

#include "asm/ConstantSplitter.h"
#include "asm/RangeMaximum.h"
#include "asm/RegisterTable.h"
#include "asm/RegisterUse.h"
#include "asm/WindowMinimum.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/NameIndex.h"
#include "ir/CompileCounters.h"
#include "ir/NumberedTable.h"
#include "ir/Node.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {
namespace {

using Asm = AsmList::Asm;
using optimize::erase;
using optimize::RegisterTable;
using optimize::isReal;
using optimize::isWritten;
using optimize::zeroRegister;

bool isBranch(Assembler::Command command) {
  switch (command) {
    case Assembler::BRZ:
    case Assembler::BRNZ:
    case Assembler::BRGZ:
    case Assembler::JMP:
      return true;
    default:
      return false;
  }
}

bool writesARegister(Assembler::Command command) {
  const int use = Assembler::getCmdType(command);
  return use == 2 || use == 3 || use == 7;
}

// Whether r is a register other than R0 (absent ones are negative).
bool isAboveZero(AsmRegister r) { return int(r) > 0; }

bool isIntZero(const Immediate& immediate) { return immediate.isInt() && int(immediate) == 0; }

// E when the entry after i is the copy addi E, D, 0 of entry i's destination
// D; none otherwise. Inlined: the scan asks it at most first writes.
[[gnu::always_inline]] inline std::optional<AsmRegister> copiedInto(std::span<const Asm> list,
                                                                    std::size_t i) {
  if (i + 1 >= list.size()) return std::nullopt;
  const AsmRegister d = list[i].instruction.dst;
  const auto& copy = list[i + 1].instruction;
  if (!d.isValid() || copy.command != Assembler::ADDI || copy.src != d ||
      copy.immediates.empty() || !isIntZero(copy.immediates[0])) {
    return std::nullopt;
  }
  return copy.dst;
}

// addi Rd, R0, 0, which a following addiu Rd, Rd, h may complete.
bool isZeroing(const Asm& entry) {
  const auto& in = entry.instruction;
  return in.command == Assembler::ADDI && !entry.optDisabled && in.src == zeroRegister &&
         in.immediates.size() == 1 && isIntZero(in.immediates[0]);
}

// The zeroing load at p and an addiu Rd, Rd, h right behind it become the
// single addiu Rd, R0, h; the erased load keeps its fields for the register
// split. True when they merged.
bool mergeZeroingPair(std::span<Asm> entries, std::size_t p) {
  if (p + 1 == entries.size()) return false;
  auto& second = entries[p + 1].instruction;
  const AsmRegister d = entries[p].instruction.dst;
  if (second.command != Assembler::ADDIU || second.src != second.dst || second.dst != d) {
    return false;
  }
  erase(entries[p]);
  second.src = zeroRegister;
  return true;
}

// Entry i writes E directly; the copy after it goes.
void foldCopy(std::span<Asm> list, std::size_t i, AsmRegister e) {
  list[i].instruction.dst = e;
  erase(list[i + 1]);
}

// A set of list positions that answers "the largest member up to x" in a few
// word operations: a bit per position, and above it levels of a bit per
// non-empty word of the level below, up to a single word.
class PositionSet {
 public:
  explicit PositionSet(std::size_t size) {
    std::size_t words = size / 64 + 1;
    while (true) {
      levels_.emplace_back(words, 0);
      if (words == 1) break;
      words = words / 64 + 1;
    }
  }

  void clear() {
    for (auto& level : levels_) std::fill(level.begin(), level.end(), 0);
  }

  // A word that held members already is marked in the levels above.
  void insert(std::size_t position) {
    for (auto& level : levels_) {
      std::uint64_t& word = level[position / 64];
      const bool marked = word != 0;
      word |= std::uint64_t{1} << (position % 64);
      if (marked) return;
      position /= 64;
    }
  }

  // The largest member at or below x; none when there is none.
  std::optional<std::size_t> previous(std::size_t x) const {
    std::size_t level = 0;
    while (true) {
      const std::uint64_t below = levels_[level][x / 64] & (~std::uint64_t{0} >> (63 - x % 64));
      if (below != 0) {
        x = x / 64 * 64 + highestBit(below);
        break;
      }
      if (x < 64 || level + 1 == levels_.size()) return std::nullopt;
      x = x / 64 - 1;
      ++level;
    }
    while (level-- > 0) x = x * 64 + highestBit(levels_[level][x]);
    return x;
  }

 private:
  static std::size_t highestBit(std::uint64_t word) {
    return static_cast<std::size_t>(63 - std::countl_zero(word));
  }

  std::vector<std::vector<std::uint64_t>> levels_;
};

// Marked positions, asked whether any lies in a stretch: a bit per position
// and a count of the marks before each word of bits. Made from the marks
// alone, without a step per position of the list; a stretch is answered
// from its two end words and, between them, a difference of two counts.
class MarkedPositions {
 public:
  explicit MarkedPositions(std::size_t size) : bits_(size / 64 + 1, 0), before_(size / 64 + 1) {}

  void mark(std::size_t position) { bits_[position / 64] |= std::uint64_t{1} << (position % 64); }

  // After the last mark.
  void count() {
    int total = 0;
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      before_[w] = total;
      total += std::popcount(bits_[w]);
    }
  }

  // Whether a position from `from` to `to`, both included, is marked.
  bool anyWithin(std::size_t from, std::size_t to) const {
    const std::size_t first = from / 64;
    const std::size_t last = to / 64;
    const std::uint64_t fromUp = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t toDown = ~std::uint64_t{0} >> (63 - to % 64);
    if (first == last) return (bits_[first] & fromUp & toDown) != 0;
    return (bits_[first] & fromUp) != 0 || (bits_[last] & toDown) != 0 ||
           before_[last] > before_[first + 1];
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<int> before_;  // marks in the words before, by word
};

// The live ranges packed into one core register. They never touch, since
// every placement compares strictly.
class CoreRegister {
 public:
  explicit CoreRegister(std::size_t listSize)
      : starts_(listSize), lastFrom_(std::make_unique_for_overwrite<int[]>(listSize)) {}

  void clear() {
    if (lowest_ <= highest_) starts_.clear();
    lowest_ = std::numeric_limits<int>::max();
    highest_ = -1;
    recent_ = {0, -1};
  }

  // Places the range [first, last] beside the others when it lies after,
  // before or in a gap between them, all comparisons strict; false when it
  // fits nowhere. A fitting gap can only be the one behind the last range
  // that starts at or before `last`. The ranges tried one after the other
  // mostly lie close together, so one that overlaps the range placed last
  // is turned down before the search.
  bool place(int first, int last) {
    if (lowest_ <= highest_ && first <= highest_ && last >= lowest_) {
      if (first <= recent_.second && last >= recent_.first) return false;
      const auto before = starts_.previous(static_cast<std::size_t>(last));
      if (!before || lastFrom_[*before] >= first) return false;
    }
    starts_.insert(static_cast<std::size_t>(first));
    lastFrom_[static_cast<std::size_t>(first)] = last;
    lowest_ = std::min(lowest_, first);
    highest_ = std::max(highest_, last);
    recent_ = {first, last};
    return true;
  }

 private:
  PositionSet starts_;
  std::unique_ptr<int[]> lastFrom_;  // by start; set only where starts_ holds it
  int lowest_ = std::numeric_limits<int>::max();  // first position of any range
  int highest_ = -1;                              // last position of any range
  std::pair<int, int> recent_{0, -1};             // the range placed last; none when empty
};

// The targets of the branches passed so far, asked whether one names a
// label: the last few first, then an index by name made of every target
// passed, each indexed once however many lookups follow. The lookup stays
// out of line, so that the walk passing the branches keeps its registers.
class BranchTargets {
 public:
  void pass(std::string_view target) { passed_.push_back(target); }

  [[gnu::noinline]] bool names(std::string_view name) {
    for (std::size_t k = passed_.size(); k > indexed_ && k + recent > passed_.size(); --k) {
      if (passed_[k - 1] == name) return true;
    }
    for (; indexed_ < passed_.size(); ++indexed_) {
      const std::string_view target = passed_[indexed_];
      const NameIndex::Hash hash = NameIndex::hashOf(target);
      if (index_.find(hash, [&](std::size_t n) { return names_[n] == target; }) == NameIndex::none) {
        index_.add(hash, names_.size());
        names_.push_back(target);
      }
    }
    return index_.find(NameIndex::hashOf(name), [&](std::size_t n) { return names_[n] == name; }) !=
           NameIndex::none;
  }

 private:
  static constexpr std::size_t recent = 4;
  std::vector<std::string_view> passed_;  // in order
  std::size_t indexed_ = 0;               // how many of them the index holds
  NameIndex index_;
  std::vector<std::string_view> names_;  // the targets indexed, by index
};

// Numbers label names in the order they are first met. Every label the
// compiler makes ends in the compilation's label counter, drawn once per
// label, so a name is looked up by that trailing number in a flat table and
// compared once there, not hashed. A name without such a number, beyond the
// counter, or whose number another name already holds (a list read back
// from text may name labels freely) goes to a hashed index instead.
class LabelNameNumbering {
 public:
  LabelNameNumbering(std::size_t listSize, std::size_t labelCount)
      : byCounter_(std::min(static_cast<std::size_t>(std::max(CompileCounters::labelIndex, 0)),
                            4 * listSize + 1024),
                   none) {
    names_.reserve(labelCount);
  }

  int numberOf(std::string_view name) {
    const std::size_t key = trailingNumber(name);
    if (key < byCounter_.size()) {
      int& held = byCounter_[key];
      if (held == none) return held = add(name);
      if (names_[static_cast<std::size_t>(held)] == name) return held;
    }
    return numberInIndex(name);
  }

  int count() const { return static_cast<int>(names_.size()); }

 private:
  static constexpr int none = -1;

  // The value of the name's last digits, at most nine of them; beyond any
  // table when it ends in none.
  static std::size_t trailingNumber(std::string_view name) {
    std::size_t value = 0;
    std::size_t scale = 1;
    std::size_t k = name.size();
    for (int digits = 0; digits < 9 && k > 0; ++digits, scale *= 10) {
      const unsigned digit = static_cast<unsigned char>(name[k - 1]) - unsigned{'0'};
      if (digit > 9) break;
      value += digit * scale;
      --k;
    }
    return k == name.size() ? std::numeric_limits<std::size_t>::max() : value;
  }

  int numberInIndex(std::string_view name) {
    const NameIndex::Hash hash = NameIndex::hashOf(name);
    const std::size_t found =
        index_.find(hash, [&](std::size_t n) { return names_[inIndex_[n]] == name; });
    if (found != NameIndex::none) return static_cast<int>(inIndex_[found]);
    index_.add(hash, inIndex_.size());
    inIndex_.push_back(names_.size());
    return add(name);
  }

  int add(std::string_view name) {
    names_.push_back(name);
    return static_cast<int>(names_.size() - 1);
  }

  std::vector<int> byCounter_;          // name number by trailing number
  std::vector<std::string_view> names_;  // by number
  NameIndex index_;                     // the other names
  std::vector<std::size_t> inIndex_;    // their numbers, by index position
};

}  // namespace

AsmOptimize::AsmOptimize(int registerCount, std::uint64_t options,
                         LineMessageCallback errorCallback, LineMessageCallback infoCallback,
                         std::weak_ptr<CancelCallback> cancelCallback)
    : registerCount(registerCount),
      options(options),
      errorCallback(std::move(errorCallback)),
      infoCallback(std::move(infoCallback)),
      cancelCallback(std::move(cancelCallback)) {}

// The last position of each kind of use per register, taken before the scan
// changes anything. The scan only changes the entry it stands on and the one
// after it, so everything behind is still as recorded, and "is there a use
// from position s on" is "is the last one at s or later": one pass over the
// list instead of one walk to its end per written register.
struct AsmOptimize::LaterUses {
  // Positions as int: a list never holds 2^31 entries.
  struct Last {
    int keep = -1;   // a branch tests it, or it is an accumulator
    int read = -1;   // the source of any other entry
    int write = -1;  // a destination
    int named = -1;  // source or accumulator of any entry, erased ones included
    bool examined = false;  // its first write was looked at
  };
  RegisterTable<Last> last;

  // Empty, for a walk that notes the entries itself.
  explicit LaterUses(std::size_t listSize) : last(listSize, Last{}) {}
  explicit LaterUses(const AsmList& list) : LaterUses(list.size()) {
    int p = 0;
    for (const Asm& entry : list.entries()) note(entry.instruction, p++);
  }

  // The entry at p, noted as it stands, behind every entry noted before.
  void note(const Assembler& in, int p) {
    const bool erased = in.command == Assembler::EMPTY;
    if (in.src.isValid()) {
      Last& src = last[int(in.src)];
      src.named = p;
      if (!erased) (isBranch(in.command) ? src.keep : src.read) = p;
    }
    if (in.acc.isValid()) {
      Last& acc = last[int(in.acc)];
      acc.named = p;
      if (!erased) acc.keep = p;
    }
    if (!erased && in.dst.isValid()) last[int(in.dst)].write = p;
  }

  // A real entry other than a branch at p, behind every entry noted
  // before.
  void noteReal(const Assembler& in, int p) {
    if (in.src.isValid()) {
      Last& src = last[int(in.src)];
      src.named = p;
      src.read = p;
    }
    if (in.acc.isValid()) {
      Last& acc = last[int(in.acc)];
      acc.named = p;
      acc.keep = p;
    }
    if (in.dst.isValid()) last[int(in.dst)].write = p;
  }

  // An erased entry, or a label or branch the label passes may still erase:
  // only what holds either way is noted now, for the latter the rest by
  // noteKept once the passes are done.
  void noteNames(const Assembler& in, int p) {
    if (in.src.isValid()) last[int(in.src)].named = p;
    if (in.acc.isValid()) last[int(in.acc)].named = p;
  }

  // A label or branch at p that the label passes kept, noted after entries
  // behind it were.
  void noteKept(const Assembler& in, int p) {
    if (in.src.isValid()) {
      Last& src = last[int(in.src)];
      int& use = isBranch(in.command) ? src.keep : src.read;
      use = std::max(use, p);
    }
    if (in.acc.isValid()) {
      Last& acc = last[int(in.acc)];
      acc.keep = std::max(acc.keep, p);
    }
    if (in.dst.isValid()) {
      Last& dst = last[int(in.dst)];
      dst.write = std::max(dst.write, p);
    }
  }

  // getNextActionForReg(from, r) on the list as recorded.
  int nextAction(AsmRegister r, std::size_t from) const {
    auto atOrAfter = [from](int p) { return p >= static_cast<int>(from); };
    const Last& uses = last.get(int(r));
    if (atOrAfter(uses.keep) || (atOrAfter(uses.read) && atOrAfter(uses.write))) return actionKeep;
    if (atOrAfter(uses.read)) return actionRead;
    return atOrAfter(uses.write) ? actionRewritten : actionNone;
  }

  // The register the entry writes when this is the first write of it the
  // scan examines (marked examined then); none otherwise. Writes to R0 or to
  // no register at all are left alone. The cheap tests go first: most
  // entries write nothing, or a register already examined.
  AsmRegister firstWrite(const Assembler& in) {
    const AsmRegister written = isAboveZero(in.dst) ? in.dst : in.acc;
    if (!isAboveZero(written)) return AsmRegister();
    bool& examined = last[int(written)].examined;
    if (examined || !writesARegister(in.command)) return AsmRegister();
    examined = true;
    return written;
  }

  // Whether an entry from `from` on has r in src or acc.
  bool namedFrom(AsmRegister r, std::size_t from) const {
    return r.isValid() && last.get(int(r)).named >= static_cast<int>(from);
  }
};

// The label names of the list by number, so that a pass compares and
// indexes names by number instead of hashing the text at every step, and
// where the labels, the branches and the messages stand; and, since no
// label pass touches them, where the zeroing loads stand.
struct AsmOptimize::LabelNumbers {
  // Per position: its name's number, set at labels and branches only and
  // read nowhere else, so the rest of the list's length is left unset.
  std::unique_ptr<int[]> number;
  std::vector<int> labels;    // positions of the label entries, ascending
  std::vector<int> branches;  // positions of the branch entries, ascending
  std::vector<int> messages;  // positions of the msg and err entries, ascending
  std::vector<int> zeroings;  // positions of the zeroing loads, ascending
  int count = 0;              // names numbered

  explicit LabelNumbers(const AsmList& list)
      : number(std::make_unique_for_overwrite<int[]>(list.size())) {
    const std::vector<Asm>& entries = list.entries();
    for (std::size_t p = 0, size = entries.size(); p < size; ++p) {
      const Asm& entry = entries[p];
      switch (entry.instruction.command) {
        case Assembler::LABEL:
          labels.push_back(static_cast<int>(p));
          break;
        case Assembler::BRZ:
        case Assembler::BRNZ:
        case Assembler::BRGZ:
        case Assembler::JMP:
          branches.push_back(static_cast<int>(p));
          break;
        case Assembler::MSG:
        case Assembler::ERR:
          messages.push_back(static_cast<int>(p));
          break;
        case Assembler::ADDI:
          if (isZeroing(entry)) zeroings.push_back(static_cast<int>(p));
          break;
        default:
          break;
      }
    }
    numberNames(entries);
  }

  // The same, and in the same walk the zeroing pairs merged and every
  // entry's register uses noted in `later` as the merge leaves them. Neither
  // depends on the label passes, which change labels and branches alone:
  // of those only the names are noted here, and the rest once the passes
  // are done (noteKeptUses). The zeroings are left empty: merged.
  LabelNumbers(std::span<Asm> entries, LaterUses& later)
      : number(std::make_unique_for_overwrite<int[]>(entries.size())) {
    for (std::size_t p = 0, size = entries.size(); p < size; ++p) {
      Asm& entry = entries[p];
      const Assembler& in = entry.instruction;
      const int at = static_cast<int>(p);
      switch (in.command) {
        case Assembler::EMPTY:
          later.noteNames(in, at);
          continue;
        case Assembler::LABEL:
          labels.push_back(at);
          later.noteNames(in, at);
          continue;
        case Assembler::BRZ:
        case Assembler::BRNZ:
        case Assembler::BRGZ:
        case Assembler::JMP:
          branches.push_back(at);
          later.noteNames(in, at);
          continue;
        case Assembler::MSG:
        case Assembler::ERR:
          messages.push_back(at);
          break;
        case Assembler::ADDI:
          if (isZeroing(entry) && mergeZeroingPair(entries, p)) {
            later.noteNames(in, at);
            continue;
          }
          break;
        default:
          break;
      }
      later.noteReal(in, at);
    }
    numberNames(entries);
  }

  // The uses of the labels and branches the label passes kept.
  void noteKeptUses(const std::vector<Asm>& entries, LaterUses& later) const {
    for (const std::vector<int>* positions : {&labels, &branches}) {
      for (int p : *positions) later.noteKept(entries[static_cast<std::size_t>(p)].instruction, p);
    }
  }

  int of(int position) const { return number[static_cast<std::size_t>(position)]; }

  // Forget the labels or the branches a pass erased; each pass erases only
  // one kind.
  void dropErasedLabels(const std::vector<Asm>& entries) {
    std::erase_if(labels, [&entries](int p) {
      return entries[static_cast<std::size_t>(p)].instruction.command != Assembler::LABEL;
    });
  }
  void dropErasedBranches(const std::vector<Asm>& entries) {
    std::erase_if(branches, [&entries](int p) {
      return !isBranch(entries[static_cast<std::size_t>(p)].instruction.command);
    });
  }

 private:
  void numberNames(std::span<const Asm> entries) {
    LabelNameNumbering numbering(entries.size(), labels.size());
    for (const std::vector<int>* positions : {&labels, &branches}) {
      for (int p : *positions) {
        const auto at = static_cast<std::size_t>(p);
        number[at] = numbering.numberOf(entries[at].instruction.label);
      }
    }
    count = numbering.count();
  }
};

AsmList AsmOptimize::optimizePreWaveform(AsmList input) {
  list = std::move(input);
  if (options & optDeadCode) deadCodeElimination();
  return std::move(list);
}

AsmList AsmOptimize::optimizePostWaveform(AsmList input) {
  list = std::move(input);
  if (options & (optJumpToNext | optLabels | optRegisters)) {
    // The passes up to the allocation change which entries are labels and
    // branches and the names branches target, but never move an entry: one
    // numbering, kept up to date by each, serves them all.
    // With the register scan to come, the numbering's walk also takes the
    // zeroing merge and the register uses the scan asks about.
    std::optional<LaterUses> later;
    if ((options & optZeroing) && (options & optRegisters)) later.emplace(list.size());
    LabelNumbers labels =
        later ? LabelNumbers(list.entries(), *later) : LabelNumbers(std::as_const(list));
    if (options & optJumpToNext) removeOneStepJumps(labels);
    if (options & optLabels) {
      removeUnusedLabels(labels);
      mergeAdjacentLabels(labels);
    }
    if ((options & optZeroing) && !later) mergeRegisterZeroing(&labels.zeroings);
    if (later) labels.noteKeptUses(list.entries(), *later);
    // Splitting constants rebuilds the list, and the messages move with it.
    const bool moved = (options & optRegisters) && allocateWithFallback(labels, later ? &*later : nullptr);
    reportUserMessages(moved ? nullptr : &labels.messages);
    return std::move(list);
  }
  if (options & optZeroing) mergeRegisterZeroing(nullptr);
  reportUserMessages(nullptr);
  return std::move(list);
}

// ---------------------------------------------------------------------------
// First stage

// Erases everything between an unconditional branch and the next label that
// an earlier branch names; the unlinked placeholders leave the flow tree too.
// Entries in front of the current one are final, so the targets of the
// branches kept so far are exactly the names an earlier branch calls. Only
// the labels met in dead code are ever looked up: most labels stand in live
// code and need no name at all.
//
// Such a label is nearly always the target of one of the last few branches
// (the else of an if, jumped over by its then part), which BranchTargets
// compares first.
void AsmOptimize::deadCodeElimination() {
  BranchTargets called;
  // The entries are edited where they lie: the planner moves them out of
  // there once, into the final list.
  bool dead = false;
  for (std::span<Asm> piece : list.pieces()) {
    for (Asm& entry : piece) {
      const auto& in = entry.instruction;
      if (!dead) {
        if (isBranch(in.command)) called.pass(in.label);
        dead = in.command == Assembler::JMP ||
               (in.command == Assembler::BRZ && in.src == zeroRegister);
        continue;
      }
      if (in.command == Assembler::LABEL) {
        if (called.names(in.label)) dead = false;
        continue;
      }
      erase(entry);
      if (entry.node) Node::remove(entry.node);
    }
  }
}

// ---------------------------------------------------------------------------
// Second stage: branches and labels

// A branch whose target is among the labels directly behind it (empty
// entries and comments skipped) only falls through: erase it.
void AsmOptimize::removeOneStepJumps(LabelNumbers& labels) {
  std::vector<Asm>& entries = list.entries();
  for (int p : labels.branches) {
    Asm& branch = entries[static_cast<std::size_t>(p)];
    if (branch.optDisabled) continue;
    for (std::size_t k = static_cast<std::size_t>(p) + 1, size = entries.size(); k < size; ++k) {
      if (isReal(entries[k])) break;
      if (entries[k].instruction.command == Assembler::LABEL &&
          labels.of(static_cast<int>(k)) == labels.of(p)) {
        erase(branch);
        break;
      }
    }
  }
  labels.dropErasedBranches(entries);
}

void AsmOptimize::removeUnusedLabels(LabelNumbers& labels) {
  std::vector<char> targeted(static_cast<std::size_t>(labels.count), 0);
  for (int p : labels.branches) targeted[static_cast<std::size_t>(labels.of(p))] = 1;
  for (int p : labels.labels) {
    if (targeted[static_cast<std::size_t>(labels.of(p))]) continue;
    auto& entry = list[static_cast<std::size_t>(p)];
    erase(entry);
    entry.instruction.label.clear();
  }
  labels.dropErasedLabels(list.entries());
}

// Labels directly behind a label (nothing, not even an empty entry, between
// them) are folded into the first: their branches retarget, they are erased.
//
// Branches are grouped by their current target name; a retarget moves the
// group of the follower's name into the group of the first's name. The
// groups are the sets of a union-find over the names' numbers, each set held
// by the name it currently goes by, so a retarget costs next to nothing
// however long the label runs are.
void AsmOptimize::mergeAdjacentLabels(LabelNumbers& labels) {
  constexpr int none = -1;
  const auto names = static_cast<std::size_t>(labels.count);
  // Per name number: the set that goes by this name (none when no branch
  // targets it); per set, which is named after its first member: the set it
  // joined, and the name it goes by while it is a root.
  std::vector<int> heldBy(names, none);
  std::vector<int> joined(names);
  std::vector<int> goesBy(names);
  for (std::size_t n = 0; n < names; ++n) joined[n] = goesBy[n] = static_cast<int>(n);
  for (int p : labels.branches) heldBy[static_cast<std::size_t>(labels.of(p))] = labels.of(p);
  // Where a label of each name that branches were moved to stands.
  std::vector<int> namedAt(names, none);

  auto retarget = [&](int from, int to, int toPosition) {
    const int set = heldBy[static_cast<std::size_t>(from)];
    if (from == to || set == none) return;
    heldBy[static_cast<std::size_t>(from)] = none;
    namedAt[static_cast<std::size_t>(to)] = toPosition;
    int& into = heldBy[static_cast<std::size_t>(to)];
    if (into == none) {
      into = set;
      goesBy[static_cast<std::size_t>(set)] = to;
    } else {
      joined[static_cast<std::size_t>(set)] = into;
    }
  };
  auto root = [&joined](int set) {
    int top = set;
    while (joined[static_cast<std::size_t>(top)] != top) top = joined[static_cast<std::size_t>(top)];
    while (set != top) set = std::exchange(joined[static_cast<std::size_t>(set)], top);
    return top;
  };

  const std::vector<int>& at = labels.labels;
  for (std::size_t i = 0; i < at.size();) {
    const int first = at[i];
    std::size_t k = i + 1;
    for (; k < at.size() && at[k] == at[k - 1] + 1; ++k) {
      auto& follower = list[static_cast<std::size_t>(at[k])];
      retarget(labels.of(at[k]), labels.of(first), first);
      erase(follower);
      follower.instruction.label.clear();
    }
    i = k;
  }
  for (int p : labels.branches) {
    const int name = labels.of(p);
    const int target = goesBy[static_cast<std::size_t>(root(name))];
    if (target == name) continue;
    list[static_cast<std::size_t>(p)].instruction.label =
        list[static_cast<std::size_t>(namedAt[static_cast<std::size_t>(target)])].instruction.label;
    labels.number[static_cast<std::size_t>(p)] = target;
  }
  labels.dropErasedLabels(list.entries());
}

// addi Rd, R0, 0 directly followed by addiu Rd, Rd, h becomes the single
// addiu Rd, R0, h; the erased addi keeps its fields for the register split.
// `positions` are where the zeroing loads stand when known; without, the
// list is searched for them.
void AsmOptimize::mergeRegisterZeroing(const std::vector<int>* positions) {
  std::vector<Asm>& entries = list.entries();
  auto merge = [&entries](std::size_t p) { mergeZeroingPair(entries, p); };
  if (positions) {
    for (int p : *positions) merge(static_cast<std::size_t>(p));
  } else {
    for (std::size_t p = 0, size = entries.size(); p < size; ++p) {
      if (isZeroing(entries[p])) merge(p);
    }
  }
}

// Reports err and msg entries with their source lines; they are erased
// afterwards unless every pass is switched off. `positions` are where they
// stand when known; without, the list is searched for them.
void AsmOptimize::reportUserMessages(const std::vector<int>* positions) {
  auto report = [this](Asm& entry) {
    const auto& in = entry.instruction;
    if (in.command != Assembler::ERR && in.command != Assembler::MSG) return;
    const std::string text = in.immediates.empty() ? std::string() : toString(in.immediates[0]);
    const auto& callback = in.command == Assembler::ERR ? errorCallback : infoCallback;
    if (callback) callback(text, entry.line);
    if (options != 0) erase(entry);
  };
  if (positions) {
    for (int p : *positions) report(list[static_cast<std::size_t>(p)]);
  } else {
    for (Asm& entry : list) report(entry);
  }
}

// ---------------------------------------------------------------------------
// Register passes

// One allocation attempt; when the registers run short, a second one on the
// list from before the attempt with far-used constants split. A second
// failure leaves the stage. The first attempt is planned before it renames
// anything, so a failed one leaves the list as it was.
bool AsmOptimize::allocateWithFallback(const LabelNumbers& labels, LaterUses* later) {
  LiveRanges ranges;
  scanRegisters(&ranges, later);
  // The packing needs no register above those the live ranges name.
  const unsigned long count = ranges.empty() ? 0 : static_cast<unsigned long>(ranges.back().reg);
  Packing first = planAllocation(count, labels, std::move(ranges));
  if (!first.failed) {
    applyRenames(first);
    return false;
  }
  registerAllocation(splitConstRegisters(count));
  return true;
}

unsigned long AsmOptimize::removeUnusedRegs() { return scanRegisters(nullptr); }

// The first and last position of the real entries naming each register
// (R0 never).
class AsmOptimize::RangeEnds {
 public:
  explicit RangeEnds(const AsmList& list) : ends_(list.size(), {-1, -1}) {}

  void note(const Assembler& in, int position) {
    note(in.dst, position);
    note(in.src, position);
    note(in.acc, position);
  }

  LiveRanges ranges() const {
    LiveRanges ranges;
    ranges.reserve(named_);
    ends_.forEach([&ranges](int reg, const std::pair<int, int>& range) {
      if (range.first >= 0) ranges.push_back({reg, range.first, range.second});
    });
    return ranges;
  }

 private:
  void note(AsmRegister r, int position) {
    if (!isAboveZero(r)) return;
    auto& [first, last] = ends_[int(r)];
    if (first < 0) {
      first = position;
      ++named_;
    }
    last = position;
  }

  RegisterTable<std::pair<int, int>> ends_;
  std::size_t named_ = 0;  // registers noted
};

// An entry is final once the scan has passed it (the scan changes only the
// entry it stands on and the copy behind it), so the live ranges of the
// list it leaves are noted as it goes instead of in a walk of their own.
// Their registers are all the allocation asks for: with them, the highest
// register is not kept.
unsigned long AsmOptimize::scanRegisters(LiveRanges* ranges, LaterUses* later) {
  if (!ranges) {
    // Invalid registers are negative, so they never raise the highest.
    int highest = 0;
    auto raise = [&highest](const Assembler& in, std::size_t) {
      highest = std::max({highest, int(in.src), int(in.dst), int(in.acc)});
    };
    scanWrites(raise, raise, later);
    return static_cast<unsigned long>(highest);
  }
  RangeEnds ends(list);
  scanWrites([](const Assembler&, std::size_t) {},
             [&ends](const Assembler& in, std::size_t i) { ends.note(in, static_cast<int>(i)); },
             later);
  *ranges = ends.ranges();
  return 0;
}

// The scan proper: `before` sees each real entry as the scan reaches it,
// `after` each one still real once its write was examined. Made once for
// each use, so that the walk tests nothing for the use it serves.
template <typename Before, typename After>
void AsmOptimize::scanWrites(Before before, After after, LaterUses* noted) {
  const auto cancel = cancelCallback.lock();
  const bool zeroing = (options & optZeroing) != 0;
  // Only the zeroing option examines writes.
  std::optional<LaterUses> own;
  LaterUses* later = noted;
  if (zeroing && !later) later = &own.emplace(list);
  // Held as a bare span: nothing the walk calls can move the entries, and
  // the vector itself would be read again after every call.
  const std::span<Asm> entries(list.entries());
  for (std::size_t i = 0, size = entries.size(); i < size; ++i) {
    const Asm& entry = entries[i];
    if (cancelled(cancel)) break;
    if (!isReal(entry)) continue;
    before(entry.instruction, i);
    if (zeroing) {
      if (const AsmRegister written = later->firstWrite(entry.instruction); written.isValid()) {
        dropUnusedWrite(entries, i, written, *later);
        // A folded copy moves its destination here and erases the entry that
        // held it.
        if (!isReal(entry)) continue;
      }
    }
    after(entry.instruction, i);
  }
}

// Examines the first write of a register: a value nobody reads loses its
// write, a value only copied onward is folded into the copy.
inline void AsmOptimize::dropUnusedWrite(std::span<Asm> entries, std::size_t i,
                                         AsmRegister written, LaterUses& later) {
  auto& in = entries[i].instruction;
  const int action =
      i + 1 == entries.size() ? static_cast<int>(actionNone) : later.nextAction(written, i + 1);
  if (action == actionRead) {
    const auto copy = copiedInto(entries, i);
    if (copy && !later.namedFrom(in.dst, i + 2)) foldCopy(entries, i, *copy);
  } else if (action == actionNone || action == actionRewritten) {
    erase(entries[i]);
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
  const auto copy = copiedInto(list.entries(), i);
  if (!copy) return;
  const AsmRegister d = list[i].instruction.dst;
  for (std::size_t j = i + 2; j < list.size(); ++j) {
    const auto& in = list[j].instruction;
    if (in.src == d || in.acc == d) return;
  }
  foldCopy(list.entries(), i, *copy);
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
  Packing packing = planAllocation(count, LabelNumbers(list), buildLiveRanges());
  applyRenames(packing);
  if (packing.failed) {
    VX_THROW(OptimizeException(errMsg[ErrorMessageT::outOfRegisters], packing.failedLine));
  }
}

// The packing of registers 1..count without touching the list: which
// register moves onto which core register, and whether some register is
// left over (the allocation fails) or the cancel callback stopped it.
AsmOptimize::Packing AsmOptimize::planAllocation(unsigned long count, const LabelNumbers& labels,
                                                 LiveRanges ranges) const {
  // Registers above `count` would otherwise pass through unmapped.
  if (!ranges.empty()) count = std::max(count, static_cast<unsigned long>(ranges.back().reg));
  extendOverBranches(ranges, count, labels);
  Packing packing;
  if (!packRegisters(ranges, count, packing)) return packing;  // cancelled
  for (const LiveRange& range : ranges) {
    if (range.reg < registerCount || range.packed) continue;
    if (cancelled(cancelCallback.lock())) return packing;
    packing.failed = true;
    packing.failedLine = list.entries().at(static_cast<std::size_t>(range.first)).line;
    return packing;
  }
  return packing;
}

// Renames each packed register in the real entries, which are exactly the
// entries its live range was taken from. No rename's target is renamed
// itself (a register moves only onto a lower one, and only once), so one
// pass over the list makes them all.
//
// The registers up to the highest renamed one map through a flat array, each
// onto itself unless renamed, so a slot costs one comparison and one load;
// an absent register or one above them is left as it is. Only a number
// beyond what a list of this length could use (a list read back from text
// may name any) is looked up in a table beside it.
void AsmOptimize::applyRenames(const Packing& packing) {
  if (packing.renames.empty()) return;
  int highest = 0;
  for (const Rename& rename : packing.renames) highest = std::max(highest, int(rename.from));
  const std::size_t flatSize =
      std::min(static_cast<std::size_t>(highest) + 1, 4 * list.size() + 1024);
  const auto flat = std::make_unique_for_overwrite<AsmRegister[]>(flatSize);
  for (std::size_t r = 0; r < flatSize; ++r) flat[r] = AsmRegister(static_cast<int>(r));
  NumberedTable<AsmRegister> far(0, 0, AsmRegister());
  bool anyFar = false;
  for (const Rename& rename : packing.renames) {
    const auto from = static_cast<std::size_t>(int(rename.from));
    if (from < flatSize) {
      flat[from] = rename.to;
    } else {
      far[int(rename.from)] = rename.to;
      anyFar = true;
    }
  }
  auto renameAll = [this](auto rename) {
    for (Asm& entry : list.entries()) {
      if (!isReal(entry)) continue;
      rename(entry.instruction.src);
      rename(entry.instruction.dst);
      rename(entry.instruction.acc);
    }
  };
  // Absent registers are huge as indices.
  auto flatOnly = [&flat, flatSize](AsmRegister& slot) {
    const auto index = static_cast<std::size_t>(int(slot));
    if (index < flatSize) slot = flat[index];
  };
  if (!anyFar) {
    renameAll(flatOnly);
    return;
  }
  renameAll([&flatOnly, flatSize, &far](AsmRegister& slot) {
    if (static_cast<std::size_t>(int(slot)) < flatSize || !slot.isValid()) {
      flatOnly(slot);
      return;
    }
    const AsmRegister to = far.get(int(slot));
    if (to.isValid()) slot = to;
  });
}

// Every register named by a real entry (R0 never), with the first and last
// position naming it.
AsmOptimize::LiveRanges AsmOptimize::buildLiveRanges() const {
  RangeEnds ends(list);
  const std::vector<Asm>& entries = list.entries();
  for (std::size_t p = 0, size = entries.size(); p < size; ++p) {
    if (isReal(entries[p])) ends.note(entries[p].instruction, static_cast<int>(p));
  }
  return ends.ranges();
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
void AsmOptimize::extendOverBranches(LiveRanges& ranges, unsigned long count,
                                     const LabelNumbers& labels) const {
  struct Extended {
    LiveRange* range;
    int before = std::numeric_limits<int>::max();
  };
  const std::size_t size = list.size();
  // The ranges that can extend; gathered only once some label extends any,
  // which most lists (code without loops or jumps into ranges) never ask.
  auto forEachExtendable = [&ranges, count](auto visit) {
    for (LiveRange& range : ranges) {
      if (range.reg < 1 || static_cast<unsigned long>(range.reg) > count) continue;
      if (range.first < range.last) visit(range);
    }
  };
  // The window search, made when the first window comes: it takes the
  // distinct ends of the ranges, ascending, marked by position and read off
  // in order; and most lists (code without loops) offer no window at all.
  // Beside it, by position, the index of each end among the distinct ones,
  // which the ranges are asked by.
  std::optional<WindowMinimum> earlierBranch;
  std::vector<int> firstIndexAt;
  std::vector<int> lastIndexAt;
  auto windows = [&]() -> WindowMinimum& {
    if (!earlierBranch) {
      std::vector<char> isEnd(size, 0);
      forEachExtendable([&isEnd](const LiveRange& range) {
        isEnd[static_cast<std::size_t>(range.first)] |= 1;
        isEnd[static_cast<std::size_t>(range.last)] |= 2;
      });
      std::vector<int> firsts;
      std::vector<int> lasts;
      firsts.reserve(ranges.size());
      lasts.reserve(ranges.size());
      firstIndexAt.resize(size);
      lastIndexAt.resize(size);
      for (std::size_t p = 0; p < size; ++p) {
        if (isEnd[p] & 1) {
          firstIndexAt[p] = static_cast<int>(firsts.size());
          firsts.push_back(static_cast<int>(p));
        }
        if (isEnd[p] & 2) {
          lastIndexAt[p] = static_cast<int>(lasts.size());
          lasts.push_back(static_cast<int>(p));
        }
      }
      earlierBranch.emplace(std::move(firsts), std::move(lasts));
    }
    return *earlierBranch;
  };
  // The ranges' starts, marked when the first window comes: most windows
  // hold no range's start, and the marks tell so without a search.
  std::optional<MarkedPositions> starts;
  auto startsWithin = [&starts, &forEachExtendable, size](int from, int to) {
    if (!starts) {
      starts.emplace(size);
      forEachExtendable(
          [&starts](const LiveRange& range) { starts->mark(static_cast<std::size_t>(range.first)); });
      starts->count();
    }
    return starts->anyWithin(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  };

  // The branches to each label name, ascending: counted per name, then laid
  // out name after name in one array.
  std::vector<int> branchesFrom(static_cast<std::size_t>(labels.count) + 1, 0);
  for (int p : labels.branches) ++branchesFrom[static_cast<std::size_t>(labels.of(p)) + 1];
  for (std::size_t n = 1; n < branchesFrom.size(); ++n) branchesFrom[n] += branchesFrom[n - 1];
  std::vector<int> branches(labels.branches.size());
  {
    std::vector<int> next(branchesFrom.begin(), branchesFrom.end() - 1);
    for (int p : labels.branches) {
      branches[static_cast<std::size_t>(next[static_cast<std::size_t>(labels.of(p))]++)] = p;
    }
  }

  const int last = static_cast<int>(size) - 1;
  std::vector<int> laterLabels;
  std::vector<int> laterBranches;
  for (int q : labels.labels) {
    const auto number = static_cast<std::size_t>(labels.of(q));
    const auto from = branches.begin() + branchesFrom[number];
    const auto to = branches.begin() + branchesFrom[number + 1];
    if (from == to) continue;  // a label nobody jumps to extends nothing
    const int firstBranch = *from;
    if (firstBranch > q) {
      laterLabels.push_back(q);
      laterBranches.push_back(firstBranch);
      continue;
    }
    // Branches with an empty target never take a label out of a range.
    int before = firstBranch;
    int after = last + 1;
    if (!list[static_cast<std::size_t>(q)].instruction.label.empty()) {
      const auto next = std::lower_bound(from, to, q);
      before = *std::prev(next);
      if (next != to) after = *next;
    }
    if (startsWithin(before + 1, q)) {
      windows().add({before + 1, q, q + 1, std::min(after, last), firstBranch});
    }
  }

  // Code without loops and without jumps into a range extends nothing.
  if (!earlierBranch && laterLabels.empty()) return;
  std::vector<Extended> extended;
  extended.reserve(ranges.size());
  forEachExtendable([&extended](LiveRange& range) { extended.push_back({&range}); });
  if (earlierBranch) {
    for (Extended& e : extended) {
      earlierBranch->askAt(firstIndexAt[static_cast<std::size_t>(e.range->first)],
                           lastIndexAt[static_cast<std::size_t>(e.range->last)], &e.before);
    }
    earlierBranch->run();
  }
  const RangeMaximum latest(std::move(laterLabels), laterBranches);
  for (Extended& e : extended) {
    LiveRange& range = *e.range;
    const int after = latest.over(range.first, range.last - 1);
    if (e.before < range.first) range.first = e.before;
    if (after > range.last) range.last = after;
  }
}

// First fit in increasing register number: each core register v takes, in
// turn, every higher register whose range fits beside v's ranges. The renames
// go into `packing`; the list stays as it is. False when the cancel callback
// stopped it.
bool AsmOptimize::packRegisters(LiveRanges& ranges, unsigned long count, Packing& packing) const {
  const auto cancel = cancelCallback.lock();
  CoreRegister core(list.size());
  // The ranges not packed yet, ascending; each core register's scan keeps
  // only those it leaves, so later scans skip the packed ones.
  std::vector<LiveRange*> waiting;
  waiting.reserve(ranges.size());
  for (LiveRange& range : ranges) waiting.push_back(&range);
  packing.renames.reserve(ranges.size());
  for (int v = 1; v < registerCount && static_cast<unsigned long>(v) <= count; ++v) {
    if (cancelled(cancel)) return false;
    core.clear();
    std::size_t kept = 0;
    std::size_t w = 0;
    // Registers below v were packed or were core registers themselves.
    while (w < waiting.size() && waiting[w]->reg < v) ++w;
    if (w < waiting.size() && waiting[w]->reg == v) {
      core.place(waiting[w]->first, waiting[w]->last);
      ++w;
    }
    for (; w < waiting.size(); ++w) {
      LiveRange& range = *waiting[w];
      if (static_cast<unsigned long>(range.reg) <= count && core.place(range.first, range.last)) {
        packing.renames.push_back({AsmRegister(range.reg), AsmRegister(v)});
        range.packed = true;
      } else {
        waiting[kept++] = &range;
      }
    }
    waiting.resize(kept);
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
