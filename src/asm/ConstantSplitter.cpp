#include "asm/ConstantSplitter.h"

#include "asm/RegisterTable.h"
#include "asm/RegisterUse.h"
#include "ir/CompileCounters.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <span>
#include <utility>
#include <vector>

namespace vexor {
namespace {

using Asm = AsmList::Asm;
using optimize::erase;
using optimize::isRead;
using optimize::isReal;
using optimize::isWritten;
using optimize::RegisterTable;
using optimize::zeroRegister;

// Uses of a constant this many real entries or more away from its load get
// a private copy of the load when registers run short.
constexpr int farUseDistance = 10;

// Reserve slot pairs in front of every real entry of the split work list.
// An entry reads at most two registers (src and acc), so two pairs let both
// be split without one load overwriting the other.
constexpr std::size_t reservePairs = 2;

// A reserve slot of the split work list that no split has filled yet.
bool isFreeSlot(const Asm& entry) {
  return entry.instruction.command == Assembler::EMPTY &&
         entry.instruction.src == AsmRegister::magicSkipRegister();
}

// The higher of `highest` and the entry's register numbers, reserve
// markers left out.
int raisedByRegistersOf(const Assembler& in, int highest) {
  for (AsmRegister r : {in.src, in.dst, in.acc}) {
    if (r.isValid() && r != AsmRegister::magicSkipRegister()) highest = std::max(highest, int(r));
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
  // Its reserve slots are entries like any other.
  bool isUnfilledSlot(std::size_t) const { return false; }
  const Asm& operator[](std::size_t p) const { return list_[p]; }
  Asm& mutableAt(std::size_t p) { return list_[p]; }
  // A copy of a load made over the entry at p.
  const Asm& make(std::size_t p, Assembler&& instruction, int line) {
    return list_[p] = Asm(std::move(instruction), line);
  }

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
  // Whether p is a reserve slot no split has filled, known without reading an
  // entry: most positions of the work list are, and the walks over it pass
  // them by, since such a slot names no register and is neither real nor a
  // load.
  bool isUnfilledSlot(std::size_t p) const { return refs_[p] == freeRef; }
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
  // A new entry made at p, in place when p holds no copy yet.
  const Asm& make(std::size_t p, Assembler&& instruction, int line) {
    if (refs_[p] < freeRef) {
      return copies_[copyIndex(refs_[p])] = Asm(std::move(instruction), line);
    }
    copies_.emplace_back(std::move(instruction), line);
    refs_[p] = freeRef - static_cast<long>(copies_.size());
    return copies_.back();
  }

  // The list the work list stands for, free slots left out; the entries move
  // out of the list and the copies.
  AsmList result() {
    AsmList out;
    out.entries().reserve(list_.size() + copies_.size());
    for (const long ref : refs_) {
      if (ref == freeRef) continue;
      Asm& entry = ref >= 0 ? list_[static_cast<std::size_t>(ref)] : copies_[copyIndex(ref)];
      if (!isFreeSlot(entry)) out.entries().push_back(std::move(entry));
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

// The positions of one kind of use per register, ascending, all in one
// array. Those of the list as the split finds it are gathered by a counting
// sort, register after register. A fresh register of the copies appends its
// positions behind; it gets them all before the next fresh register gets
// any, so its span stays at the end of the array while it grows.
class PositionLists {
 public:
  explicit PositionLists(std::size_t listSize) : spans_(listSize, Span{}) {}

  // While the list is read: a use of `reg` at `position`, positions
  // ascending; one use per register and position is kept.
  void note(AsmRegister reg, std::size_t position) {
    if (!noted_.empty() && noted_.back().first == int(reg) && noted_.back().second == position) {
      return;
    }
    noted_.emplace_back(int(reg), position);
    ++spans_[int(reg)].end;
  }

  // Lays the noted uses out register after register.
  void layOut() {
    std::size_t next = 0;
    spans_.forEach([&next](int, Span& span) {
      const std::size_t count = span.end;
      span = {next, next};
      next += count;
    });
    positions_.resize(next);
    for (const auto& [reg, position] : noted_) positions_[spans_[reg].end++] = position;
    noted_ = {};
  }

  // After layOut: a further use of a fresh register, behind its others.
  void append(int reg, std::size_t position) {
    Span& span = spans_[reg];
    if (span.end != positions_.size()) {
      // Not the register that grew last: its positions move to the end.
      const std::size_t begin = positions_.size();
      for (std::size_t k = span.begin; k < span.end; ++k) positions_.push_back(positions_[k]);
      span = {begin, positions_.size()};
    }
    positions_.push_back(position);
    ++span.end;
  }

  // The uses of a register, ascending; valid until the next append.
  std::span<const std::size_t> of(AsmRegister reg) const {
    const Span& span = spans_.get(int(reg));
    return {positions_.data() + span.begin, span.end - span.begin};
  }

 private:
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;  // while noting: the count
  };

  RegisterTable<Span> spans_;
  std::vector<std::pair<int, std::size_t>> noted_;
  std::vector<std::size_t> positions_;
};

// The split work list together with what the split asks of it, kept up to
// date as slots fill and loads are erased: which entries are real (the
// distance of a use), where the labels stand (real entries and labels are
// what the partner search passes over as solid), and per register the
// positions that write or read it. A listed position whose entry has changed
// since is checked against the entry itself, so each question costs a lookup
// instead of a walk to the end of the list.
template <typename Work>
class SplitWork {
 public:
  explicit SplitWork(Work& work)
      : work_(work),
        real_(work.size()),
        highest_(0),
        writers_(work.size()),
        readers_(work.size()) {
    for (std::size_t p = 0; p < work.size(); ++p) {
      if (work.isUnfilledSlot(p)) continue;
      const Asm& entry = at(p);
      highest_ = raisedByRegistersOf(entry.instruction, highest_);
      if (isFreeSlot(entry)) continue;  // neither real nor a label, no registers
      if (isReal(entry)) {
        real_.add(p, 1);
      } else if (entry.instruction.command == Assembler::LABEL) {
        labels_.push_back(p);
      }
      const auto& in = entry.instruction;
      for (AsmRegister r : {in.dst, in.acc}) {
        if (isWritten(in, r)) writers_.note(r, p);
      }
      for (AsmRegister r : {in.src, in.acc}) {
        if (isRead(in, r)) readers_.note(r, p);
      }
    }
    writers_.layOut();
    readers_.layOut();
  }

  // The addiu that completes the constant load at `load`: the next entry that
  // is neither empty nor a comment, when it is addiu A, A, hi after an addi
  // and addiu A, R0, hi after an erased one.
  std::optional<std::size_t> partnerOf(std::size_t load, AsmRegister a) const {
    const std::size_t next = nextSolid(load);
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
    const auto writes = writers_.of(r);
    for (auto p = writes.rbegin(); p != writes.rend() && *p > from; ++p) {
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
    std::vector<std::pair<std::size_t, int>>& reads = reads_;
    reads.clear();
    const auto readPositions = readers_.of(a);
    const int upToLoad = real_.before(load + 1);
    for (auto p = std::upper_bound(readPositions.begin(), readPositions.end(), load);
         p != readPositions.end(); ++p) {
      reads.emplace_back(*p, real_.before(*p) - upToLoad);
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
      fill(*slot, std::move(loadCopy), at(j).line, n);
      if (partner) {
        Assembler partnerCopy = at(*partner).instruction;
        partnerCopy.dst = n;
        partnerCopy.src = loadIsAddi ? AsmRegister(n) : zeroRegister;
        fill(*slot + 1, std::move(partnerCopy), at(j).line, n);
      }
      auto& use = work_.mutableAt(j).instruction;
      if (use.src == a) use.src = n;
      if (use.acc == a) use.acc = n;
      readers_.append(n, j);
      split = true;
    }
    if (split && !nearUse) {
      eraseAt(load);
      if (partner) eraseAt(*partner);
    }
  }

 private:
  // A copy of a load in a free reserve slot; it reads and writes only R0
  // and n. The free slot it replaces was not counted as real.
  void fill(std::size_t position, Assembler&& instruction, int line, int n) {
    const Asm& copy = work_.make(position, std::move(instruction), line);
    if (isReal(copy)) real_.add(position, 1);
    if (isWritten(copy.instruction, n)) writers_.append(n, position);
    if (isRead(copy.instruction, n)) readers_.append(n, position);
  }
  // An erased entry is not real: only a real one is uncounted. Loads and
  // their partners are never labels, so the labels stay as found.
  void eraseAt(std::size_t position) {
    Asm& entry = work_.mutableAt(position);
    if (isReal(entry)) real_.add(position, -1);
    erase(entry);
  }

  // The first real entry or label after `p`; the work list's size when none.
  std::size_t nextSolid(std::size_t p) const {
    const std::size_t real = real_.kth(real_.before(p + 1) + 1);
    const auto label = std::upper_bound(labels_.begin(), labels_.end(), p);
    return label == labels_.end() ? real : std::min(real, *label);
  }

  const Asm& at(std::size_t p) const { return std::as_const(work_)[p]; }

  Work& work_;
  Counts real_;
  std::vector<std::size_t> labels_;  // ascending; splitting neither makes nor erases labels
  int highest_;  // of the list as read and of every copy made since
  PositionLists writers_;
  PositionLists readers_;
  // The reads of the register being split, kept between splits.
  std::vector<std::pair<std::size_t, int>> reads_;
};

}  // namespace

void ConstantSplitter::splitAll(AsmList& list) {
  ReservedWork work(list);
  SplitWork splitWork(work);
  for (std::size_t x = 0; x < work.size(); ++x) {
    if (work.isUnfilledSlot(x)) continue;
    const auto& load = work[x].instruction;
    const bool loadIsAddi = load.command == Assembler::ADDI;
    if ((!loadIsAddi && load.command != Assembler::EMPTY && load.command != Assembler::COMMENT) ||
        load.src != zeroRegister) {
      continue;
    }
    const AsmRegister a = load.dst;
    if (!a.isValid() || a == zeroRegister) continue;
    const auto partner = splitWork.partnerOf(x, a);
    if (!loadIsAddi && !partner) continue;
    if (splitWork.neverWrittenAfter(a, x, partner)) splitWork.split(a, x, partner);
  }
  list = work.result();
}

void ConstantSplitter::split(AsmList& work, AsmRegister a, std::size_t load,
                             std::optional<std::size_t> partner) {
  ListWork listWork(work);
  SplitWork(listWork).split(a, load, partner);
}

}  // namespace vexor
