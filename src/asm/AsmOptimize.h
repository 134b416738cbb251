#pragma once
// The instruction-list optimiser of one compilation. The first stage runs on
// the freshly evaluated program and drops code behind unconditional branches;
// the second runs on the planned program: it removes jumps to the next
// instruction and unused labels, merges adjacent labels and zeroing pairs,
// drops unused register writes, maps the compiler's register numbers onto the
// core's registers and reports the messages the program left behind.
//
// Passes never shorten the list: a removed entry is erased, that is, its
// command becomes -1 and every other field stays (the register passes read
// the registers of erased entries).

#include "asm/OptimizeException.h"
#include "foundation/HostCallbacks.h"
#include "ir/AsmList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vexor {

class AsmOptimize {
 public:
  // Option bits; the module's road sets all of them (255).
  static constexpr std::uint64_t optJumpToNext = 1;   // branches to the next instruction
  static constexpr std::uint64_t optLabels = 2;       // unused and adjacent labels
  static constexpr std::uint64_t optDeadCode = 4;     // code behind unconditional branches
  static constexpr std::uint64_t optZeroing = 8;      // zeroing pairs, unused writes, copies
  static constexpr std::uint64_t optRegisters = 16;   // register allocation

  // What getNextActionForReg finds after a write.
  enum NextAction : int { actionNone = 0, actionRead = 1, actionRewritten = 2, actionKeep = 3 };

  AsmOptimize(int registerCount, std::uint64_t options, LineMessageCallback errorCallback,
              LineMessageCallback infoCallback, std::weak_ptr<CancelCallback> cancelCallback);

  // Both stages take the list over and hand it back: pass a list to keep by
  // copy, one that is done with by move.

  // Dead-code elimination (option 4).
  AsmList optimizePreWaveform(AsmList input);
  // The passes of options 1, 2, 8 and 16, then the report of msg and err
  // entries. Throws OptimizeException when the register allocation fails
  // even after splitting constant registers.
  AsmList optimizePostWaveform(AsmList input);

  // The register passes, on the working list.

  // The highest register number in use; with option 8 also erases writes
  // nobody reads and folds copies.
  unsigned long removeUnusedRegs();
  // Renames registers 1..count onto the core's registers by first fit over
  // live ranges. Throws OptimizeException (message 172) when they do not fit.
  void registerAllocation(unsigned long count);
  // Gives far uses of constant registers a private copy of their load;
  // returns the register count for the next allocation attempt.
  unsigned long splitConstRegisters(unsigned long count);
  // Splits constant register `a`, loaded at `load` (and completed by the
  // addiu at `partner`), in a work list whose real entries are each preceded
  // by reserve slots.
  void splitReg(AsmList& work, AsmRegister a, std::size_t load,
                std::optional<std::size_t> partner);
  // Renames `from` to `to` in every register slot of the entries at the
  // positions (separators -1 skipped). Throws std::out_of_range for a
  // position beyond the list.
  void registerUpdate(const std::vector<int>& positions, AsmRegister from, AsmRegister to);
  // What happens to `r` from `position` on: read, rewritten, kept alive in a
  // way that keeps the write, or neither.
  int getNextActionForReg(std::size_t position, AsmRegister r) const;
  // Folds the copy `addi E, D, 0` right after entry i into entry i's write
  // when nothing later reads D.
  void simplifyAssign(std::size_t i);
  // Whether no entry after `from` other than `except` writes `r`.
  static bool registerIsNeverWritten(const AsmList& work, AsmRegister r, std::size_t from,
                                     std::optional<std::size_t> except);

  // The working list of the last stage; the register passes act on it.
  AsmList& workingList() { return list; }

 private:
  // A register's live range: the first and last position of the real
  // entries naming it, stretched over the branches that keep it alive.
  struct LiveRange {
    int reg;
    int first;
    int last;
    bool packed = false;  // renamed onto a core register
  };
  // Ascending register number.
  using LiveRanges = std::vector<LiveRange>;

  void deadCodeElimination();
  struct LabelNumbers;
  void removeOneStepJumps(LabelNumbers& labels);
  void removeUnusedLabels(LabelNumbers& labels);
  void mergeAdjacentLabels(LabelNumbers& labels);
  void mergeRegisterZeroing(const std::vector<int>* positions);
  // A packing planned on the live ranges: the renames to make, in order,
  // and whether registers were left over.
  struct Rename {
    AsmRegister from, to;
  };
  struct Packing {
    std::vector<Rename> renames;
    bool failed = false;
    int failedLine = -1;
  };

  // `labels` numbers the labels of the list as it stands.
  // True when the constants were split, which rebuilds the list.
  struct LaterUses;
  // `later`, when given, holds the register uses of the list as it stands.
  bool allocateWithFallback(const LabelNumbers& labels, LaterUses* later);
  Packing planAllocation(unsigned long count, const LabelNumbers& labels, LiveRanges ranges) const;
  void applyRenames(const Packing& packing);
  void reportUserMessages(const std::vector<int>* positions);

  class RangeEnds;
  // removeUnusedRegs; with `ranges`, the live ranges of the list left
  // instead of the highest register (0 is returned). The register uses
  // are taken from the list unless `later` holds them.
  unsigned long scanRegisters(LiveRanges* ranges, LaterUses* later = nullptr);
  template <typename Before, typename After>
  void scanWrites(Before before, After after, LaterUses* noted);
  // Inlined into the scan, which calls it at every first write: a call
  // there costs more than the examination.
  [[gnu::always_inline]] void dropUnusedWrite(std::span<AsmList::Asm> entries, std::size_t i,
                                              AsmRegister written, LaterUses& later);
  LiveRanges buildLiveRanges() const;
  void extendOverBranches(LiveRanges& ranges, unsigned long count,
                          const LabelNumbers& labels) const;
  bool packRegisters(LiveRanges& ranges, unsigned long count, Packing& packing) const;
  static bool cancelled(const std::shared_ptr<CancelCallback>& callback) {
    return callback && callback->isCancelled();
  }

  int registerCount;
  std::uint64_t options;
  AsmList list;
  LineMessageCallback errorCallback;
  LineMessageCallback infoCallback;
  std::weak_ptr<CancelCallback> cancelCallback;
};

}  // namespace vexor
