#include "asm/AsmOptimize.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/CompileCounters.h"
#include "ir/Node.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vexor {
namespace {

using Asm = AsmList::Asm;

const AsmRegister zeroRegister(0);

// Uses of a constant this many real entries or more away from its load get
// a private copy of the load when registers run short.
constexpr int farUseDistance = 10;

// Reserve slot pairs in front of every real entry of the split work list.
// An entry reads at most two registers (src and acc), so two pairs let both
// be split without one load overwriting the other.
constexpr std::size_t reservePairs = 2;

bool isBranch(Assembler::Command command) {
  return command == Assembler::BRZ || command == Assembler::BRNZ ||
         command == Assembler::BRGZ || command == Assembler::JMP;
}

// Entries that stand for code: not empty, label or comment.
bool isReal(const Asm& entry) {
  const auto command = entry.instruction.command;
  return command != Assembler::EMPTY && command != Assembler::LABEL &&
         command != Assembler::COMMENT;
}

bool writesARegister(Assembler::Command command) {
  const int use = Assembler::getCmdType(command);
  return use == 2 || use == 3 || use == 7;
}

// The liveness rule of the register-use classes.
bool isRead(const Assembler& in, AsmRegister r) {
  if (!r.isValid()) return false;
  const int use = Assembler::getCmdType(in.command);
  return (in.src == r && (use == 1 || use == 3 || use == 7)) ||
         (in.acc == r && (use == 1 || use == 7));
}

bool isWritten(const Assembler& in, AsmRegister r) {
  if (!r.isValid()) return false;
  const int use = Assembler::getCmdType(in.command);
  return (in.dst == r && (use == 2 || use == 3 || use == 7)) || (in.acc == r && use == 7);
}

bool isIntZero(const Immediate& immediate) { return immediate == Immediate(int{0}); }

void erase(Asm& entry) { entry.instruction.command = Assembler::EMPTY; }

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

// A reserve slot of the split work list that no split has filled yet.
bool isFreeSlot(const Asm& entry) {
  return entry.instruction.command == Assembler::EMPTY &&
         entry.instruction.src == AsmRegister::magicSkipRegister();
}

// The highest register number of the work list, reserve markers left out.
template <typename Work>
int highestRegisterIn(const Work& work) {
  int highest = 0;
  for (std::size_t p = 0; p < work.size(); ++p) {
    const auto& in = work[p].instruction;
    for (AsmRegister r : {in.src, in.dst, in.acc}) {
      if (r.isValid() && r != AsmRegister::magicSkipRegister()) highest = std::max(highest, int(r));
    }
  }
  return highest;
}

// A fresh register from the compilation's counter, above `floor`. The counter
// is always above every register of a generated list; should it ever lag
// behind (a list read back from text), it is moved past `floor` so that no
// split register collides with one in use.
int freshRegister(int floor) {
  int number = CompileCounters::nextRegister();
  if (number <= floor) {
    CompileCounters::regNumber = floor + 1;
    number = CompileCounters::nextRegister();
  }
  return number;
}

// A list taken as it stands as the work list of a split.
class ListWork {
 public:
  explicit ListWork(AsmList& list) : list_(list) {}
  std::size_t size() const { return list_.size(); }
  const Asm& operator[](std::size_t p) const { return list_[p]; }
  Asm& mutableAt(std::size_t p) { return list_[p]; }
  void place(std::size_t p, Asm entry) { list_[p] = std::move(entry); }

 private:
  AsmList& list_;
};

// The work list of the split, made without copying the list: every real
// entry preceded by its reserve slots, empty entries carrying the marker
// register. The work list holds references: to the list's entries, to one
// shared free slot, or to the copies that filled a slot. Each real entry's
// reserve draws two entry numbers, as two fresh entries would; a filled slot
// draws its own.
class ReservedWork {
 public:
  explicit ReservedWork(AsmList& list) : list_(list) {
    std::size_t real = 0;
    for (const auto& entry : list) real += isReal(entry) ? 1 : 0;
    if (real == 0) {
      for (std::size_t i = 0; i < list.size(); ++i) refs_.push_back(static_cast<long>(i));
      return;
    }
    freeSlot_.emplace(list[0].line);  // draws the first of the reserve's numbers
    freeSlot_->instruction.src = AsmRegister::magicSkipRegister();
    for (std::size_t k = 1; k < 2 * real; ++k) Asm::createUniqueID();
    refs_.reserve(list.size() + 2 * reservePairs * real);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (isReal(list[i])) refs_.insert(refs_.end(), 2 * reservePairs, freeRef);
      refs_.push_back(static_cast<long>(i));
    }
  }

  std::size_t size() const { return refs_.size(); }
  const Asm& operator[](std::size_t p) const {
    const long ref = refs_[p];
    if (ref >= 0) return list_[static_cast<std::size_t>(ref)];
    return ref == freeRef ? *freeSlot_ : copies_[copyIndex(ref)];
  }
  Asm& mutableAt(std::size_t p) {
    if (refs_[p] == freeRef) place(p, *freeSlot_);
    const long ref = refs_[p];
    return ref >= 0 ? list_[static_cast<std::size_t>(ref)] : copies_[copyIndex(ref)];
  }
  void place(std::size_t p, Asm entry) {
    if (refs_[p] < freeRef) {
      copies_[copyIndex(refs_[p])] = std::move(entry);
      return;
    }
    copies_.push_back(std::move(entry));
    refs_[p] = freeRef - static_cast<long>(copies_.size());
  }

  // The list the work list stands for, free slots left out; the entries move
  // out of the list and the copies.
  AsmList result() {
    AsmList out;
    out.entries().reserve(list_.size() + copies_.size());
    for (std::size_t p = 0; p < refs_.size(); ++p) {
      if (refs_[p] == freeRef || isFreeSlot((*this)[p])) continue;
      out.entries().push_back(std::move(mutableAt(p)));
    }
    return out;
  }

 private:
  static constexpr long freeRef = -1;
  static std::size_t copyIndex(long ref) { return static_cast<std::size_t>(freeRef - ref - 1); }

  AsmList& list_;
  std::optional<Asm> freeSlot_;
  std::vector<long> refs_;   // list position, freeRef, or freeRef - 1 - copy number
  std::deque<Asm> copies_;   // stable: a split holds references while it fills slots
};

// The first free reserve pair in front of the work entry at `use`, farthest
// first; none when both are taken or the layout has no slots there.
template <typename Work>
std::optional<std::size_t> freePairBefore(const Work& work, std::size_t use) {
  for (std::size_t pair = reservePairs; pair > 0; --pair) {
    if (use < 2 * pair) continue;
    const std::size_t slot = use - 2 * pair;
    if (isFreeSlot(work[slot]) && isFreeSlot(work[slot + 1])) return slot;
  }
  return std::nullopt;
}

// Counts over positions with point updates: the count before a position and
// the position of the k-th counted one, both in O(log n).
class Counts {
 public:
  explicit Counts(std::size_t size) : tree_(size + 1, 0) {}
  void add(std::size_t position, int delta) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  int before(std::size_t end) const {
    int sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The position of the k-th counted one (k from 1); the size when none.
  std::size_t kth(int k) const {
    std::size_t position = 0;
    for (std::size_t step = std::bit_floor(tree_.size()); step > 0; step /= 2) {
      if (position + step < tree_.size() && tree_[position + step] < k) {
        position += step;
        k -= tree_[position];
      }
    }
    return position;
  }

 private:
  std::vector<int> tree_;
};

bool isSolid(const Asm& entry) {
  const auto command = entry.instruction.command;
  return command != Assembler::EMPTY && command != Assembler::COMMENT;
}

// The split work list together with what the split asks of it, kept up to
// date as slots fill and loads are erased: which entries are real (the
// distance of a use) or solid (the partner search), and per register the
// positions that write or read it. A listed position whose entry has changed
// since is checked against the entry itself, so each question costs a lookup
// instead of a walk to the end of the list.
template <typename Work>
class SplitWork {
 public:
  explicit SplitWork(Work& work)
      : work_(work), real_(work.size()), solid_(work.size()), highest_(highestRegisterIn(work)) {
    for (std::size_t p = 0; p < work.size(); ++p) {
      const Asm& entry = at(p);
      if (isFreeSlot(entry)) continue;  // neither real nor solid, no registers
      if (isReal(entry)) real_.add(p, 1);
      if (isSolid(entry)) solid_.add(p, 1);
      const auto& in = entry.instruction;
      for (AsmRegister r : {in.dst, in.acc}) {
        if (isWritten(in, r)) {
          auto& positions = writers_[int(r)];
          if (positions.empty() || positions.back() != p) positions.push_back(p);
        }
      }
      for (AsmRegister r : {in.src, in.acc}) {
        if (isRead(in, r)) {
          auto& positions = readers_[int(r)];
          if (positions.empty() || positions.back() != p) positions.push_back(p);
        }
      }
    }
  }

  // The addiu that completes the constant load at `load`: the next entry that
  // is neither empty nor a comment, when it is addiu A, A, hi after an addi
  // and addiu A, R0, hi after an erased one.
  std::optional<std::size_t> partnerOf(std::size_t load, AsmRegister a) const {
    const std::size_t next = solid_.kth(solid_.before(load + 1) + 1);
    if (next >= work_.size()) return std::nullopt;
    const bool loadIsAddi = at(load).instruction.command == Assembler::ADDI;
    const auto& in = at(next).instruction;
    if (in.command == Assembler::ADDIU && in.dst == a && in.src == (loadIsAddi ? a : zeroRegister)) {
      return next;
    }
    return std::nullopt;
  }

  // Whether no entry after `from` other than `except` writes r.
  bool neverWrittenAfter(AsmRegister r, std::size_t from, std::optional<std::size_t> except) const {
    const auto found = writers_.find(int(r));
    if (found == writers_.end()) return true;
    for (auto p = found->second.rbegin(); p != found->second.rend() && *p > from; ++p) {
      if (except && *p == *except) continue;
      if (isWritten(at(*p).instruction, r)) return false;
    }
    return true;
  }

  // Gives every far read of `a` its own copy of the load (and partner) in a
  // free reserve pair in front of it; erases the load when no read stays near.
  void split(AsmRegister a, std::size_t load, std::optional<std::size_t> partner) {
    // Slots filled below lie in front of reads already passed, so the
    // distances are those of the list as it is now.
    std::vector<std::pair<std::size_t, int>> reads;
    if (const auto found = readers_.find(int(a)); found != readers_.end()) {
      const int upToLoad = real_.before(load + 1);
      for (auto p = std::upper_bound(found->second.begin(), found->second.end(), load);
           p != found->second.end(); ++p) {
        reads.emplace_back(*p, real_.before(*p) - upToLoad);
      }
    }
    const bool loadIsAddi = at(load).instruction.command == Assembler::ADDI;
    bool nearUse = false;
    bool split = false;
    for (const auto& [j, between] : reads) {
      const Asm& reader = at(j);
      if (!isReal(reader) || !isRead(reader.instruction, a) || isWritten(reader.instruction, a)) {
        continue;
      }
      const auto slot = between >= farUseDistance ? freePairBefore(std::as_const(work_), j)
                                                  : std::nullopt;
      if (!slot) {
        nearUse = true;  // near, or no slot left: this use keeps the load
        continue;
      }
      const int n = freshRegister(highest_);
      highest_ = n;
      Assembler loadCopy = at(load).instruction;
      loadCopy.dst = n;
      fill(*slot, Asm(loadCopy, at(j).line), n);
      if (partner) {
        Assembler partnerCopy = at(*partner).instruction;
        partnerCopy.dst = n;
        partnerCopy.src = loadIsAddi ? AsmRegister(n) : zeroRegister;
        fill(*slot + 1, Asm(partnerCopy, at(j).line), n);
      }
      auto& use = work_.mutableAt(j).instruction;
      if (use.src == a) use.src = n;
      if (use.acc == a) use.acc = n;
      readers_[n].push_back(j);
      split = true;
    }
    if (split && !nearUse) {
      eraseAt(load);
      if (partner) eraseAt(*partner);
    }
  }

 private:
  // A copy of a load in a reserve slot; it reads and writes only R0 and n.
  void fill(std::size_t position, const Asm& copy, int n) {
    count(position, -1);
    work_.place(position, copy);
    count(position, 1);
    const auto& in = copy.instruction;
    if (isWritten(in, n)) writers_[n].push_back(position);
    if (isRead(in, n)) readers_[n].push_back(position);
  }
  void eraseAt(std::size_t position) {
    count(position, -1);
    erase(work_.mutableAt(position));
    count(position, 1);
  }
  void count(std::size_t position, int sign) {
    if (isReal(at(position))) real_.add(position, sign);
    if (isSolid(at(position))) solid_.add(position, sign);
  }

  const Asm& at(std::size_t p) const { return std::as_const(work_)[p]; }

  Work& work_;
  Counts real_;
  Counts solid_;
  int highest_;
  std::unordered_map<int, std::vector<std::size_t>> writers_;
  std::unordered_map<int, std::vector<std::size_t>> readers_;
};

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

// One rectangle of (first, last) pairs, both bounds inclusive, and the value
// it offers to the ranges whose ends lie in it.
struct Window {
  int firstFrom, firstTo, lastFrom, lastTo, value;
};

// The indices of the sorted coordinates within from..to: [begin, end).
std::pair<int, int> indicesWithin(const std::vector<int>& coordinates, int from, int to) {
  const auto begin = std::lower_bound(coordinates.begin(), coordinates.end(), from);
  const auto end = std::upper_bound(begin, coordinates.end(), to);
  return {static_cast<int>(begin - coordinates.begin()), static_cast<int>(end - coordinates.begin())};
}

// The smallest value of the windows that contain each asked point, for all
// points at once: windows hang on the nodes of a tree over `first`; walking
// it lowers a tree over `last` by a node's windows and undoes that on the way
// back, so a point sees exactly the windows over its `first`. Both trees
// span only the coordinates that are asked. O((w + p) log^2).
class WindowMinimum {
 public:
  // The sorted distinct coordinates of the points that will be asked.
  WindowMinimum(std::vector<int> firsts, std::vector<int> lasts)
      : firsts_(std::move(firsts)), lasts_(std::move(lasts)) {}

  // All windows come before the first question.
  void add(const Window& window) {
    const auto [firstBegin, firstEnd] = indicesWithin(firsts_, window.firstFrom, window.firstTo);
    const auto [lastBegin, lastEnd] = indicesWithin(lasts_, window.lastFrom, window.lastTo);
    if (firstBegin >= firstEnd || lastBegin >= lastEnd) return;  // no asked point inside
    if (empty_) {  // the trees are made only when some window needs them
      hung_.resize(4 * firsts_.size());
      lowest_.assign(4 * lasts_.size(), none);
      asked_.resize(firsts_.size());
      empty_ = false;
    }
    hang(1, 0, firstSize() - 1, {firstBegin, firstEnd - 1, lastBegin, lastEnd - 1, window.value});
  }
  // `answer` receives the smallest value over (first, last), both among the
  // asked coordinates; it stays as it is when no window holds the point.
  void ask(int first, int last, int* answer) {
    if (empty_) return;
    const auto firstIndex = indicesWithin(firsts_, first, first).first;
    const auto lastIndex = indicesWithin(lasts_, last, last).first;
    asked_[static_cast<std::size_t>(firstIndex)].push_back({lastIndex, answer});
  }
  void run() {
    if (!empty_) walk(1, 0, firstSize() - 1);
  }

 private:
  static constexpr int none = std::numeric_limits<int>::max();
  struct Question {
    int last;
    int* answer;
  };

  int firstSize() const { return static_cast<int>(firsts_.size()); }
  int lastSize() const { return static_cast<int>(lasts_.size()); }

  // Windows here are in coordinate indices.
  void hang(std::size_t node, int lo, int hi, const Window& window) {
    if (window.firstTo < lo || hi < window.firstFrom) return;
    if (window.firstFrom <= lo && hi <= window.firstTo) {
      hung_[node].push_back(window);
      return;
    }
    const int mid = lo + (hi - lo) / 2;
    hang(2 * node, lo, mid, window);
    hang(2 * node + 1, mid + 1, hi, window);
  }

  void lower(std::size_t node, int lo, int hi, const Window& window) {
    if (window.lastTo < lo || hi < window.lastFrom) return;
    if (window.lastFrom <= lo && hi <= window.lastTo) {
      if (window.value < lowest_[node]) {
        undo_.emplace_back(node, lowest_[node]);
        lowest_[node] = window.value;
      }
      return;
    }
    const int mid = lo + (hi - lo) / 2;
    lower(2 * node, lo, mid, window);
    lower(2 * node + 1, mid + 1, hi, window);
  }

  int lowestAt(int last) const {
    int result = none;
    std::size_t node = 1;
    int lo = 0;
    int hi = lastSize() - 1;
    while (true) {
      result = std::min(result, lowest_[node]);
      if (lo == hi) return result;
      const int mid = lo + (hi - lo) / 2;
      node *= 2;
      if (last <= mid) {
        hi = mid;
      } else {
        lo = mid + 1;
        ++node;
      }
    }
  }

  void walk(std::size_t node, int lo, int hi) {
    const std::size_t mark = undo_.size();
    for (const Window& window : hung_[node]) lower(1, 0, lastSize() - 1, window);
    if (lo == hi) {
      for (const Question& q : asked_[static_cast<std::size_t>(lo)]) {
        const int value = lowestAt(q.last);
        if (value != none) *q.answer = value;
      }
    } else {
      const int mid = lo + (hi - lo) / 2;
      walk(2 * node, lo, mid);
      walk(2 * node + 1, mid + 1, hi);
    }
    for (; undo_.size() > mark; undo_.pop_back()) lowest_[undo_.back().first] = undo_.back().second;
  }

  std::vector<int> firsts_;
  std::vector<int> lasts_;
  bool empty_ = true;
  std::vector<std::vector<Window>> hung_;
  std::vector<int> lowest_;
  std::vector<std::vector<Question>> asked_;
  std::vector<std::pair<std::size_t, int>> undo_;
};

// The largest value at the positions of a stretch, over a few valued
// positions (the rest count as -1): a tree over the valued ones alone.
class RangeMaximum {
 public:
  // Positions ascending.
  RangeMaximum(std::vector<int> positions, const std::vector<int>& values)
      : positions_(std::move(positions)), tree_(2 * positions_.size(), -1) {
    const std::size_t n = positions_.size();
    for (std::size_t i = 0; i < n; ++i) tree_[n + i] = values[i];
    for (std::size_t i = n; i-- > 1;) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }
  // The largest value at positions from..to (inclusive); -1 when none.
  int over(int from, int to) const {
    auto [begin, end] = indicesWithin(positions_, from, to);
    int result = -1;
    const std::size_t n = positions_.size();
    for (std::size_t lo = n + static_cast<std::size_t>(begin), hi = n + static_cast<std::size_t>(end);
         lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) result = std::max(result, tree_[lo++]);
      if (hi & 1) result = std::max(result, tree_[--hi]);
    }
    return result;
  }

 private:
  std::vector<int> positions_;
  std::vector<int> tree_;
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

AsmList AsmOptimize::optimizePreWaveform(const AsmList& input) {
  list = input;
  if (options & optDeadCode) deadCodeElimination();
  return list;
}

AsmList AsmOptimize::optimizePostWaveform(const AsmList& input) {
  list = input;
  if (options & optJumpToNext) removeOneStepJumps();
  if (options & optLabels) {
    removeUnusedLabels();
    mergeAdjacentLabels();
  }
  if (options & optZeroing) mergeRegisterZeroing();
  if (options & optRegisters) allocateWithFallback();
  reportUserMessages();
  return list;
}

// ---------------------------------------------------------------------------
// First stage

// Erases everything between an unconditional branch and the next label that
// an earlier branch names; the unlinked placeholders leave the flow tree too.
// Entries in front of the current one are final, so the targets of the
// branches kept so far are exactly the names an earlier branch calls.
void AsmOptimize::deadCodeElimination() {
  std::unordered_set<std::string> calledSoFar;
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
  std::unordered_set<std::string> targets;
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
  std::unordered_map<int, Last> last;

  explicit LaterUses(const AsmList& list) {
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
    const auto found = last.find(int(r));
    if (found == last.end()) return actionNone;
    auto atOrAfter = [from](long p) { return p >= static_cast<long>(from); };
    const Last& uses = found->second;
    if (atOrAfter(uses.keep) || (atOrAfter(uses.read) && atOrAfter(uses.write))) return actionKeep;
    if (atOrAfter(uses.read)) return actionRead;
    return atOrAfter(uses.write) ? actionRewritten : actionNone;
  }

  // Whether an entry from `from` on has r in src or acc.
  bool namedFrom(AsmRegister r, std::size_t from) const {
    const auto found = last.find(int(r));
    return found != last.end() && found->second.named >= static_cast<long>(from);
  }
};

unsigned long AsmOptimize::removeUnusedRegs() {
  const auto cancel = cancelCallback.lock();
  const LaterUses later(list);
  std::unordered_set<int> examined;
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
void AsmOptimize::dropUnusedWrite(std::size_t i, std::unordered_set<int>& examined,
                                  const LaterUses& later) {
  auto& in = list[i].instruction;
  if (!writesARegister(in.command)) return;
  const AsmRegister written = (in.dst.isValid() && in.dst != zeroRegister) ? in.dst : in.acc;
  // Writes to R0 or to no register at all are left alone.
  if (!written.isValid() || written == zeroRegister) return;
  if (!examined.insert(int(written)).second) return;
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
  UseTable uses;
  std::unordered_map<int, std::size_t> row;
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (!isReal(list[p])) continue;
    const auto& in = list[p].instruction;
    const int position = static_cast<int>(p);
    auto add = [&uses, &row, position](AsmRegister r) {
      if (!r.isValid() || r == zeroRegister) return;
      const auto [found, added] = row.try_emplace(int(r), uses.size());
      if (added) uses.emplace_back(int(r), std::vector<int>());
      uses[found->second].second.push_back(position);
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
  std::unordered_map<std::string, std::vector<int>> branchesTo;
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
  ReservedWork work(list);
  SplitWork split(work);
  for (std::size_t x = 0; x < work.size(); ++x) {
    const auto& load = work[x].instruction;
    const bool loadIsAddi = load.command == Assembler::ADDI;
    if ((!loadIsAddi && load.command != Assembler::EMPTY && load.command != Assembler::COMMENT) ||
        load.src != zeroRegister) {
      continue;
    }
    const AsmRegister a = load.dst;
    if (!a.isValid() || a == zeroRegister) continue;
    const auto partner = split.partnerOf(x, a);
    if (!loadIsAddi && !partner) continue;
    if (split.neverWrittenAfter(a, x, partner)) split.split(a, x, partner);
  }
  list = work.result();
  return static_cast<unsigned long>(list.maxRegister());
}

void AsmOptimize::splitReg(AsmList& work, AsmRegister a, std::size_t load,
                           std::optional<std::size_t> partner) {
  ListWork listWork(work);
  SplitWork(listWork).split(a, load, partner);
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
