#include "asm/AsmOptimize.h"

#include "foundation/Exception.h"
#include "frontend/ErrorMessages.h"
#include "frontend/GlobalResources.h"
#include "frontend/Resources.h"
#include "planner/Node.h"

#include <algorithm>
#include <string>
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

// A reserve slot of the split work list that no split has filled yet.
bool isFreeSlot(const Asm& entry) {
  return entry.instruction.command == Assembler::EMPTY &&
         entry.instruction.src == AsmRegister::magicSkipRegister();
}

// The highest register number of the work list, reserve markers left out.
int highestRegisterIn(const AsmList& work) {
  int highest = 0;
  for (const auto& entry : work) {
    for (AsmRegister r : {entry.instruction.src, entry.instruction.dst, entry.instruction.acc}) {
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
  int number = Resources::getRegisterNumber();
  if (number <= floor) {
    GlobalResources::regNumber = floor + 1;
    number = Resources::getRegisterNumber();
  }
  return number;
}

// The work list of the split: every real entry preceded by its reserve
// slots, empty entries carrying the marker register. Only one pair draws
// entry numbers; the extra pair copies it (a filled slot draws its own).
AsmList withReserveSlots(const AsmList& list) {
  AsmList work;
  for (const auto& entry : list) {
    if (isReal(entry)) {
      Asm first(entry.line);
      Asm second(entry.line);
      first.instruction.src = AsmRegister::magicSkipRegister();
      second.instruction.src = AsmRegister::magicSkipRegister();
      for (std::size_t pair = 0; pair < reservePairs; ++pair) {
        work.append(first);
        work.append(second);
      }
    }
    work.append(entry);
  }
  return work;
}

AsmList withoutFreeSlots(const AsmList& work) {
  AsmList list;
  for (const auto& entry : work) {
    if (!isFreeSlot(entry)) list.append(entry);
  }
  return list;
}

// The addiu that completes the constant load at `load`: the next entry that
// is neither empty nor a comment, when it is addiu A, A, hi after an addi
// and addiu A, R0, hi after an erased one.
std::optional<std::size_t> partnerOf(const AsmList& work, std::size_t load, AsmRegister a) {
  const bool loadIsAddi = work[load].instruction.command == Assembler::ADDI;
  for (std::size_t k = load + 1; k < work.size(); ++k) {
    const auto& in = work[k].instruction;
    if (in.command == Assembler::EMPTY || in.command == Assembler::COMMENT) continue;
    if (in.command == Assembler::ADDIU && in.dst == a && in.src == (loadIsAddi ? a : zeroRegister)) {
      return k;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The first free reserve pair in front of the work entry at `use`, farthest
// first; none when both are taken or the layout has no slots there.
std::optional<std::size_t> freePairBefore(const AsmList& work, std::size_t use) {
  for (std::size_t pair = reservePairs; pair > 0; --pair) {
    if (use < 2 * pair) continue;
    const std::size_t slot = use - 2 * pair;
    if (isFreeSlot(work[slot]) && isFreeSlot(work[slot + 1])) return slot;
  }
  return std::nullopt;
}

// Places w's positions into v's list when w's range lies after, before or in
// a gap between v's ranges, all comparisons strict; false when it fits
// nowhere.
bool placeRange(std::vector<int>& v, const std::vector<int>& w) {
  const int vStart = v.empty() ? -1 : v.front();
  const int vEnd = v.empty() ? -1 : v.back();
  const int wFirst = w.front();
  const int wLast = w.back();
  if (wFirst > vEnd) {
    if (!v.empty()) v.push_back(-1);
    v.insert(v.end(), w.begin(), w.end());
    return true;
  }
  std::vector<int> block(w);
  block.push_back(-1);
  if (wLast < vStart) {
    v.insert(v.begin(), block.begin(), block.end());
    return true;
  }
  for (std::size_t k = 1; k + 1 < v.size(); ++k) {
    if (v[k] != -1) continue;
    if (v[k - 1] < wFirst && wLast < v[k + 1]) {
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(k) + 1, block.begin(), block.end());
      return true;
    }
  }
  return false;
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
void AsmOptimize::deadCodeElimination() {
  bool dead = false;
  for (std::size_t p = 0; p < list.size(); ++p) {
    Asm& entry = list[p];
    const auto& in = entry.instruction;
    if (!dead) {
      dead = in.command == Assembler::JMP ||
             (in.command == Assembler::BRZ && in.src == zeroRegister);
      continue;
    }
    if (in.command == Assembler::LABEL) {
      if (isLabelCalledBefore(in.label, p)) dead = false;
      continue;
    }
    erase(entry);
    if (entry.node) Node::remove(entry.node);
  }
}

// Whether a branch in front of `position` targets the label.
bool AsmOptimize::isLabelCalledBefore(const std::string& name, std::size_t position) const {
  for (std::size_t p = 0; p < position; ++p) {
    const auto& in = list[p].instruction;
    if (isBranch(in.command) && in.label == name) return true;
  }
  return false;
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
  std::set<std::string> targets;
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
void AsmOptimize::mergeAdjacentLabels() {
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (list[p].instruction.command != Assembler::LABEL) continue;
    const std::string first = list[p].instruction.label;
    for (std::size_t k = p + 1; k < list.size() && list[k].instruction.command == Assembler::LABEL;
         ++k) {
      auto& follower = list[k].instruction;
      for (auto& entry : list) {
        auto& in = entry.instruction;
        if (isBranch(in.command) && in.label == follower.label) in.label = first;
      }
      erase(list[k]);
      follower.label.clear();
    }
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
// failure leaves the stage.
void AsmOptimize::allocateWithFallback() {
  const unsigned long count = removeUnusedRegs();
  const AsmList kept = list;
  try {
    registerAllocation(count);
  } catch (const OptimizeException&) {
    list = kept;
    registerAllocation(splitConstRegisters(count));
  }
}

bool AsmOptimize::cancelled(const std::shared_ptr<CancelCallback>& callback) const {
  return callback && callback->isCancelled();
}

unsigned long AsmOptimize::removeUnusedRegs() {
  const auto cancel = cancelCallback.lock();
  std::set<int> examined;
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
      dropUnusedWrite(i, examined);
      // A folded copy moves its destination here and erases the entry that
      // held it, so count the entry again.
      if (isReal(list[i])) raise(list[i]);
    }
  }
  return static_cast<unsigned long>(highest);
}

// Examines the first write of each register: a value nobody reads loses its
// write, a value only copied onward is folded into the copy.
void AsmOptimize::dropUnusedWrite(std::size_t i, std::set<int>& examined) {
  auto& in = list[i].instruction;
  if (!writesARegister(in.command)) return;
  const AsmRegister written = (in.dst.isValid() && in.dst != zeroRegister) ? in.dst : in.acc;
  // Writes to R0 or to no register at all are left alone.
  if (!written.isValid() || written == zeroRegister) return;
  if (!examined.insert(int(written)).second) return;
  const int action =
      i + 1 == list.size() ? static_cast<int>(actionNone) : getNextActionForReg(i + 1, written);
  if (action == actionRead) {
    simplifyAssign(i);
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
  if (i + 1 >= list.size()) return;
  auto& write = list[i].instruction;
  const auto& copy = list[i + 1].instruction;
  const AsmRegister d = write.dst;
  if (!d.isValid() || copy.command != Assembler::ADDI || copy.src != d ||
      copy.immediates.empty() || !isIntZero(copy.immediates[0])) {
    return;
  }
  for (std::size_t j = i + 2; j < list.size(); ++j) {
    const auto& in = list[j].instruction;
    if (in.src == d || in.acc == d) return;
  }
  write.dst = copy.dst;
  erase(list[i + 1]);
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
  UseTable uses = buildUseTable();
  // Registers above `count` would otherwise pass through unmapped.
  if (!uses.empty()) count = std::max(count, static_cast<unsigned long>(uses.rbegin()->first));
  extendOverBranches(uses, count);
  if (!packRegisters(uses, count)) return;  // cancelled
  for (const auto& [reg, positions] : uses) {
    if (reg < registerCount || positions.empty()) continue;
    if (cancelled(cancelCallback.lock())) return;
    VX_THROW(OptimizeException(errMsg[ErrorMessageT::m172],
                               list.entries().at(static_cast<std::size_t>(positions.front())).line));
  }
}

// Every register named by a real entry, with the positions naming it (an
// entry once per register; R0 never).
AsmOptimize::UseTable AsmOptimize::buildUseTable() const {
  UseTable uses;
  for (std::size_t p = 0; p < list.size(); ++p) {
    if (!isReal(list[p])) continue;
    const auto& in = list[p].instruction;
    const int position = static_cast<int>(p);
    auto add = [&uses, position](AsmRegister r) {
      if (r.isValid() && r != zeroRegister) uses[int(r)].push_back(position);
    };
    add(in.dst);
    if (in.src != in.dst) add(in.src);
    if (in.acc != in.dst && in.acc != in.src) add(in.acc);
  }
  return uses;
}

// A register live across a label that a branch from outside its range jumps
// to (a loop's back branch, a jump into the range) stays live up to that
// branch.
void AsmOptimize::extendOverBranches(UseTable& uses, unsigned long count) const {
  std::map<std::string, int> firstBranchTo;
  for (std::size_t p = 0; p < list.size(); ++p) {
    const auto& in = list[p].instruction;
    if (isBranch(in.command)) firstBranchTo.try_emplace(in.label, static_cast<int>(p));
  }
  for (auto& [reg, positions] : uses) {
    if (reg < 1 || static_cast<unsigned long>(reg) > count || positions.empty()) continue;
    const auto first = static_cast<std::size_t>(positions.front());
    const auto last = static_cast<std::size_t>(positions.back());
    std::vector<std::string> labels;
    for (std::size_t p = first; p < last; ++p) {
      if (list[p].instruction.command == Assembler::LABEL) labels.push_back(list[p].instruction.label);
    }
    for (std::size_t p = first; p < last && !labels.empty(); ++p) {
      const auto& in = list[p].instruction;
      if (isBranch(in.command) && !in.label.empty()) std::erase(labels, in.label);
    }
    for (const auto& name : labels) {
      const auto branch = firstBranchTo.find(name);
      if (branch == firstBranchTo.end()) continue;
      if (branch->second < positions.front()) {
        positions.insert(positions.begin(), branch->second);
      } else if (branch->second > positions.back()) {
        positions.push_back(branch->second);
      }
    }
  }
}

// First fit in increasing register number: each core register v takes, in
// turn, every higher register whose range fits beside v's ranges. False when
// the cancel callback stopped it.
bool AsmOptimize::packRegisters(UseTable& uses, unsigned long count) {
  const auto cancel = cancelCallback.lock();
  for (int v = 1; v < registerCount && static_cast<unsigned long>(v) <= count; ++v) {
    if (cancelled(cancel)) return false;
    std::vector<int>& target = uses[v];
    for (auto w = uses.upper_bound(v); w != uses.end(); ++w) {
      if (static_cast<unsigned long>(w->first) > count) break;
      if (w->second.empty() || !placeRange(target, w->second)) continue;
      registerUpdate(w->second, w->first, v);
      w->second.clear();
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Splitting constant registers

unsigned long AsmOptimize::splitConstRegisters(unsigned long /*count*/) {
  AsmList work = withReserveSlots(list);
  for (std::size_t x = 0; x < work.size(); ++x) {
    const auto& load = work[x].instruction;
    const bool loadIsAddi = load.command == Assembler::ADDI;
    if ((!loadIsAddi && load.command != Assembler::EMPTY && load.command != Assembler::COMMENT) ||
        load.src != zeroRegister) {
      continue;
    }
    const AsmRegister a = load.dst;
    if (!a.isValid() || a == zeroRegister) continue;
    const auto partner = partnerOf(work, x, a);
    if (!loadIsAddi && !partner) continue;
    if (registerIsNeverWritten(work, a, x, partner)) splitReg(work, a, x, partner);
  }
  list = withoutFreeSlots(work);
  return static_cast<unsigned long>(list.maxRegister());
}

void AsmOptimize::splitReg(AsmList& work, AsmRegister a, std::size_t load,
                           std::optional<std::size_t> partner) {
  int floor = highestRegisterIn(work);
  const bool loadIsAddi = work[load].instruction.command == Assembler::ADDI;
  int between = 0;  // real entries between the load and the current one
  bool nearUse = false;
  bool split = false;
  for (std::size_t j = load + 1; j < work.size(); ++j) {
    if (!isReal(work[j])) continue;
    auto& use = work[j].instruction;
    if (isRead(use, a) && !isWritten(use, a)) {
      const auto slot = between >= farUseDistance ? freePairBefore(work, j) : std::nullopt;
      if (slot) {
        const int n = freshRegister(floor);
        floor = n;
        Assembler loadCopy = work[load].instruction;
        loadCopy.dst = n;
        work[*slot] = Asm(loadCopy, work[j].line);
        if (partner) {
          Assembler partnerCopy = work[*partner].instruction;
          partnerCopy.dst = n;
          partnerCopy.src = loadIsAddi ? AsmRegister(n) : zeroRegister;
          work[*slot + 1] = Asm(partnerCopy, work[j].line);
        }
        if (use.src == a) use.src = n;
        if (use.acc == a) use.acc = n;
        split = true;
      } else {
        nearUse = true;  // near, or no slot left: this use keeps the load
      }
    }
    ++between;
  }
  if (split && !nearUse) {
    erase(work[load]);
    if (partner) erase(work[*partner]);
  }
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
