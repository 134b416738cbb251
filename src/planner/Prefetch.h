#pragma once
// The wave memory planner of one compilation. After code generation it walks
// the program-flow tree beside the instruction list and decides when each
// waveform is brought into the core's wave cache and where: it gives every
// play a load, records the waves each core uses, sizes and splits plays,
// picks the waves that stay resident in FIFO play mode, and merges, reuses
// and hoists loads.
//
// The code generator drives it in a fixed order: construct, preparePlays,
// the wavetable's used waves, indices and sizes (with determineFixedWaves in
// FIFO play mode), the wavetable's allocation, then placeLoads (which runs
// the load optimisation, the play-configuration and the cache allocation
// passes), fillInPlaceholders, and last the channel reports.

#include "foundation/AddressImpl.h"
#include "ir/AsmList.h"
#include "ir/AsmRegister.h"
#include "ir/PlayConfig.h"
#include "planner/Cache.h"
#include "planner/NodeTable.h"
#include "waveforms/WaveNameIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor {

class AsmCommands;
class CancelCallback;
class Node;
class WaveformIR;
class WavetableIR;
struct AWGCompilerConfig;
struct DeviceConstants;

class Prefetch {
 public:
  using NodePtr = std::shared_ptr<Node>;
  using WavePtr = std::shared_ptr<WaveformIR>;
  using MessageCallback = std::function<void(const std::string&)>;

  // Below this many bytes an indexed load waits for the play before it and
  // fetches the whole slot; from it on, half a slot is fetched ahead.
  static constexpr uint32_t minIndexedSize = 4096;

  // The planning state of one node.
  struct PrefetcherNodeState {
    AsmRegister waveAddressReg;   // wave-memory address of the node's wave
    AsmRegister cacheAddressReg;  // cache address of the node's slot
    // Cache::PointerState the node's slot takes when the node is played.
    uint32_t playState = static_cast<uint32_t>(Cache::PointerState::free);
    int32_t branchCount = 1;  // branch alternatives sharing the cache here
    int32_t loopHoists = 0;   // times the load was moved into a loop from behind it
    uint32_t splitCount = 1;  // chunks a play is split into; a load has its play's
    uint32_t freeMemory = 0;  // free cache bytes here; the root starts with the cache
    Cache::Pointer::Ptr cachePointer;
    bool prefetchAtLoad = false;
    // The node's own wave once found: several passes ask for it, and the
    // wavetable would hash its name each time. Waves stay in place while
    // the planner runs, and a node's name never changes once it has state.
    mutable std::shared_ptr<WaveformIR> ownWave;
  };

  Prefetch(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
           std::shared_ptr<AsmCommands> asmCommands, NodePtr root,
           std::shared_ptr<WavetableIR> wavetable, const MessageCallback& messageCallback,
           std::weak_ptr<CancelCallback> cancelCallback);
  ~Prefetch();
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;

  // --- Tree preparation -------------------------------------------------

  // Charges the planning of the tree's plays, then runs prepareTree,
  // countBranches and definePlaySize on the root, in order; a tree without
  // waves has nothing to count or size, and skips the last two.
  void preparePlays();
  // The core's used waves that the wavetable holds, in order of first use.
  // A core beyond the planned ones throws std::out_of_range. The list is
  // the planner's own, and grows when a later call finds more names.
  const std::vector<WavePtr>& getUsedWavesForDevice(uint64_t core) const;

  // Gives every play and table a load, records the used waves, drops empty
  // branch alternatives, repeats index-register settings at the start of
  // every loop body that contains them and serves the first play after a
  // lock from a load before the lock. A walk from the root records the kinds
  // of node it met.
  void prepareTree(const NodePtr& start);
  // Drops a branch's empty alternatives and pushes what the walk visits
  // next; a branch left without alternatives leaves the tree.
  void removeBranches(const NodePtr& node, std::vector<NodePtr>& stack) const;
  // A new load for a play or table that has none (not for a dummy play).
  NodePtr createLoad(const NodePtr& node);
  // createLoad, with the load placed directly before the node.
  void linkLoad(const NodePtr& node);
  // Moves a's plays to b and takes a out of the tree.
  void mergeLoads(const NodePtr& a, const NodePtr& b);
  // The play is served by the load and shares its register.
  void assignLoad(const NodePtr& play, const NodePtr& load, bool fixed);
  void collectUsedWaves(const NodePtr& node);
  // The first play of the wave met from `start` before the wave's unlock;
  // the nodes visited are charged and added to `region`, the nodes the
  // lock's walks have visited so far.
  NodePtr findLockedPlay(const NodePtr& start, const WaveformIR& wave, uint64_t& region) const;
  // Counts how many branch alternatives share the cache at each node.
  void countBranches(const NodePtr& start);
  // Pads every played wave to the play granularity and splits plays that do
  // not fit their share of the cache.
  void definePlaySize(const NodePtr& start);

  // --- Measures -----------------------------------------------------------

  // Net cache bytes the loads and plays of the subtree at `node` take (plays
  // count negative), as an unsigned 32-bit value.
  uint32_t getUsedCache(const NodePtr& node) const;
  // The debug listing of the planned tree (the root when `node` is empty) to
  // `out`; its number format is restored afterwards.
  void print(std::ostream& out, const NodePtr& node, int32_t indent) const;

  // --- Resident waves (FIFO play mode) ------------------------------------

  // Marks the waves that stay resident in the cache: small ones, the first
  // played, and those played after a short play or at a loop or branch.
  void determineFixedWaves();
  // The most bytes one planned core's used waves take.
  uint32_t getRequiredMemory() const;
  // The highest end of a used wave in wave memory over the planned cores.
  uint32_t getMemoryHighWatermark() const;

  // --- Load optimisation and synchronisation ------------------------------

  // Merges loads of the same wave, lets a load after a play of its wave
  // reuse that play's load and hoists loads where the free memory allows.
  void optimize(const NodePtr& root);
  // Moves the loads that follow a first-generation sync in front of it.
  void optimizeSync(const NodePtr& root);
  // Same own wave, split count and index register.
  bool sameLoads(const NodePtr& a, const NodePtr& b) const;

  // --- Load placement -------------------------------------------------------

  // Enforces the wave-memory limit, loads every wave once at the front when
  // they all fit (or the cache is fixed), adds the sync or ready node behind
  // the front loads, then runs the load optimisation (only when not all
  // fit), the sync pass, the play-configuration pass and the cache
  // allocation. Throws VXAWGCompilerException.
  void placeLoads();
  // One load per used wave that has a load, in order of first use, directly
  // after `start`; the loads of those waves further down leave the tree and
  // their plays are served by the front loads. Returns the last load
  // inserted, or `start` when none was.
  NodePtr moveLoadsToFront(const NodePtr& start);

  // --- Play configurations --------------------------------------------------

  // Follows the configuration in force along the chain (and its alternatives
  // and loop bodies): resolves default rates, stamps precompensation flags,
  // records every node's configuration in force and refuses flags that
  // differ between paths (VXAWGCompilerException).
  void optimizeCwvf(const NodePtr& start);
  // Keeps whether one configuration serves every play of the program.
  void globalCwvf(const NodePtr& node);

  // --- Cache allocation -----------------------------------------------------

  // Gives every load of the chain its cache slot and moves the play states
  // forward; alternatives and loop bodies plan in copies of the cache.
  // Throws VXAWGCompilerException.
  void allocate(const NodePtr& start, const std::shared_ptr<Cache>& cache);
  // The first load of the slot's wave met walking from the root (next, then
  // loop bodies, then alternatives from the last); empty when none.
  NodePtr nodeByCachePointer(const Cache::Pointer::Ptr& ptr) const;

  // --- Instruction emission -------------------------------------------------

  // The list (taken over; pass a copy to keep it) with every node's
  // instructions before the first entry of its placeholder id, in emission
  // order. Throws VXAWGCompilerException for a node whose placeholder is
  // missing.
  AsmList fillInPlaceholders(AsmList list);

  // --- Play instructions ----------------------------------------------------

  // The most bytes one prf may move of `n`.
  uint32_t clampToCache(AddressImpl<uint32_t> n) const;
  // Plays n bytes from the address in `a` (wvfi when `now`).
  AsmList wvfImpl(AsmRegister a, int32_t n, bool now) const;
  // Plays the sample count held in `r` from the address in `a`.
  AsmList wvfRegImpl(AsmRegister a, AsmRegister r, bool now) const;
  // A dummy or hold play of r + len samples.
  AsmList wvfs(Assembler::PlayDummyType d, AsmRegister r, int32_t len) const;
  // One labelled step of a streamed play: n bytes from `a`, then `a` moves to
  // the other half of the double buffer.
  void insertPlay(AsmList& list, bool now, const std::string& label, AsmRegister a,
                  AddressImpl<uint32_t> n, AddressImpl<uint32_t> toggleMask) const;
  // A play streamed through its load's double buffer, chunk by chunk.
  AsmList splitPlay(const NodePtr& node) const;
  // Whether the play needs its own configuration word.
  bool needsNewCwvf(const NodePtr& node) const;
  // The outputs any emitted configuration leaves unsuppressed.
  int32_t getUsedChannels() const;
  bool getUsedFourChannelMode() const;

  // --- Planner state --------------------------------------------------------

  // The node's state, created with defaults on first access.
  PrefetcherNodeState& state(const NodePtr& node);
  // The node's existing state; std::out_of_range when it has none.
  const PrefetcherNodeState& existingState(const NodePtr& node) const;
  PrefetcherNodeState& existingState(const NodePtr& node);
  bool hasState(const NodePtr& node) const { return nodeState.find(node.get()) != nullptr; }
  int32_t getMaxBranchCount() const { return maxBranchCount; }
  const NodePtr& getRoot() const { return root; }
  const std::shared_ptr<Cache>& getCache() const { return cache; }
  bool allLoadsFit() const { return allFit; }
  bool hasGlobalConfig() const { return hasGlobalCwvf; }
  const PlayConfig& getGlobalConfig() const { return globalConfig; }
  const NodePtr& getGlobalConfigNode() const { return globalCwvfNode; }
  const std::vector<PlayConfig>& getUsedConfigs() const { return usedConfigs; }

 private:
  struct EnclosingLoop;
  // Held by the walk that made it, for as long as the walk runs.
  using LoopContext = const EnclosingLoop*;

  // The wave names recorded for one core, each with its order of first use.
  // The names lie in a flat index rather than a node per name: a program
  // may play thousands of waves, each recorded at its first play.
  struct UsedWaveNames {
    WaveNameIndex sequence;
    std::vector<std::string> inOrder;
    // The waves of the first `resolvedNames` names that the wavetable holds:
    // the planning steps ask for the used waves several times, and a name,
    // once recorded, keeps its wave.
    mutable std::vector<WavePtr> resolved;
    mutable std::size_t resolvedNames = 0;
  };

  // The plays already listed by a load, indexed as the list grows, so that
  // merging many loads into one stays linear.
  struct PlayListIndex {
    std::size_t indexed = 0;
    std::set<std::weak_ptr<Node>, std::owner_less<std::weak_ptr<Node>>> plays;
  };

  // Node helpers.
  WavePtr waveNamed(const std::optional<std::string>& name) const;
  WaveformIR* ownWave(const Node& node) const;
  // The same wave shared, for a holder that outlives the pass.
  WavePtr sharedOwnWave(const Node& node) const;
  static const std::optional<std::string>* ownWaveName(const Node& node);
  void markNames(const Node& node) const;
  AsmRegister& sharedRegister(PrefetcherNodeState& state) const;
  bool fixedPlacement() const;
  int32_t deviceCount() const;

  // Tree preparation.
  void chargePlanning();
  void chargeAhead(uint64_t picoseconds, uint64_t bytes);
  void expandSetVar(const NodePtr& node, LoopContext loops) const;
  void servePlay(const NodePtr& play, const NodePtr& load, const PrefetcherNodeState& loadState,
                 bool fixed);
  void handleLock(const NodePtr& lock);
  bool listsPlay(const NodePtr& load, const std::shared_ptr<Node>& play);
  void padWave(WaveformIR& wave) const;
  void defineSplit(const NodePtr& play, WaveformIR& wave);

  // Measures.
  static uint32_t cacheShare(const Node& node, const WaveformIR& wave,
                             const PrefetcherNodeState& nodeState);
  struct PrintStep;
  void printLine(std::ostream& out, const NodePtr& node, int32_t indent,
                 std::vector<PrintStep>& pending) const;
  bool printOwnLine(std::ostream& out, const Node& node, const NodePtr& self,
                    std::vector<PrintStep>& pending, int32_t indent) const;
  void printLoad(std::ostream& out, const Node& node, const NodePtr& self) const;
  void printPlayOrTable(std::ostream& out, const Node& node, const NodePtr& self) const;
  void printPlainLoad(std::ostream& out, const Node& node, const NodePtr& self) const;
  static void queueBranches(const Node& node, std::vector<PrintStep>& pending, int32_t indent);
  static bool printControlNode(std::ostream& out, const Node& node);

  // Resident waves.
  std::vector<uint64_t> plannedCores() const;
  bool fixedAfterShortPlay(const NodePtr& play,
                           std::map<NodePtr, NodePtr>& skipToDecisive) const;

  // Load optimisation.
  void optimizeLoad(const NodePtr& load, std::vector<NodePtr>& stack);
  bool mergeIntoEarlierLoad(const NodePtr& load, const NodePtr& parent,
                            std::vector<NodePtr>& stack);
  bool reusePlayLoad(const NodePtr& load, const NodePtr& play, std::vector<NodePtr>& stack);
  bool hoistOverPlay(const NodePtr& load, const NodePtr& play, std::vector<NodePtr>& stack);
  bool hoistOverNode(const NodePtr& load, const NodePtr& parent, std::vector<NodePtr>& stack);
  bool fitsInto(const NodePtr& load, uint32_t freeMemory) const;

  // Load placement.
  void chargeKeptLoads();
  NodePtr addReadyNode(const NodePtr& anchor);
  static void insertAfter(const NodePtr& anchor, const NodePtr& node);

  // Play configurations.
  NodePtr followCwvf(const NodePtr& start);
  void seedCwvf(const NodePtr& first, const PlayConfig& cur, int32_t rate, uint32_t flags) const;
  void mergeAlternatives(const NodePtr& branch, PlayConfig& cur, int32_t rate, uint32_t& flags);
  void leaveLoopBody(const NodePtr& loop, const NodePtr& last, PlayConfig& cur, int32_t& rate,
                     uint32_t& flags) const;
  bool isWvfsPlay(const Node& node, int32_t globalRate) const;

  // Cache allocation.
  struct LoadOrder;
  void allocateChain(const NodePtr& start, Cache& cacheModel, LoadOrder& order);
  void allocateLoad(const NodePtr& load, Cache& cacheModel, LoadOrder& order);
  NodePtr firstLoadOf(const std::string& name, LoadOrder& order) const;
  void playInCache(const NodePtr& play, Cache& cacheModel);

  // Emission.
  struct Emission;
  // What a climb from a node up through its parents says about the play
  // configuration in force: the loops it passes (all of one configuration, or
  // several), and where it stopped.
  struct CwvfClimb {
    enum class Loops : uint8_t { none, one, several };
    Loops loops = Loops::none;
    PlayConfig loopCwvf;         // with Loops::one, the configuration of those loops
    const Node* stop = nullptr;  // the play or must-run loop it stopped at; null: ran out
    bool remember = false;       // it passed a loop whose body may not run, from behind
  };
  using CwvfClimbs = std::unordered_map<const Node*, CwvfClimb>;
  // The register a play starts from and its byte count.
  struct PlaySpan {
    AsmRegister address;
    int64_t bytes = 0;
  };
  void placeCommands(Emission& emission, const NodePtr& node);
  std::size_t findPlaceholder(Emission& emission, const NodePtr& node) const;
  void placeSingleCommand(Emission& emission, const NodePtr& node);
  void placeDefaultWord(Emission& emission) const;
  // The emitters below append to the block being made, in emission order.
  void loadSequence(AsmList& list, const NodePtr& node);
  AsmList indexedLoad(const NodePtr& node, const WaveformIR& wave,
                      const Cache::Pointer& slot) const;
  void playSequence(AsmList& list, const NodePtr& node, CwvfClimbs& climbs);
  void playWave(AsmList& list, const NodePtr& node, const NodePtr& load,
                const Cache::Pointer& slot);
  AsmList tableSequence(const NodePtr& node);
  AsmList plainLoadSequence(const NodePtr& node);
  AsmList dummyPlay(const Node& node) const;
  PlaySpan playSpan(const NodePtr& node, const WaveformIR& wave, uint32_t slotSize,
                    AsmList& list);
  AsmList indexOffset(AsmRegister target, const Node& node, const WaveformIR& wave) const;
  void configWord(AsmList& into, const PlayConfig& config, int32_t globalRate) const;
  void wordInstruction(AsmList& into, uint32_t word) const;
  // The node's own wave, never null: a missing one throws.
  WaveformIR* requireWave(const Node& node) const;
  static bool isPresent(AsmRegister reg);
  static bool isIndexed(const Node& node);

  // Play instructions.
  static uint32_t checkedPlayBytes(int64_t bytes);
  int64_t dummyPlayBytes(int64_t length) const;
  AsmList::Asm playInstruction(AsmRegister a, AsmRegister b, int32_t n, bool now) const;
  // wvfImpl, appended to `into`.
  void appendPlay(AsmList& into, AsmRegister a, int32_t n, bool now) const;
  bool needsNewCwvf(const NodePtr& play, CwvfClimbs& climbs) const;
  const CwvfClimb& climbAbove(const NodePtr& node, CwvfClimbs& climbs) const;
  bool branchStartDiffers(const NodePtr& branch, const Node& node) const;
  static bool differs(const Node& a, const Node& b);

  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  NodeTable<PrefetcherNodeState> nodeState;
  Cache::LockedWaves lockedWaves;
  NodePtr root;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<Cache> cache;
  std::vector<UsedWaveNames> usedWaves;
  int32_t maxBranchCount = 1;
  std::shared_ptr<WavetableIR> wavetable;
  MessageCallback messageCallback;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::unordered_map<NodePtr, PlayListIndex> playListIndex;
  // The loads createLoad made: when not all waves fit, each stays in the
  // tree for the load optimisation and the passes after it.
  uint64_t loadsMade = 0;
  // The memory planning takes, checked with its work before it starts: for
  // each play a load node, the planner's state of both and their
  // instructions (10^6 plays in unrolled loops: 850 bytes a play, and 300
  // more in the optimiser for plays of 100 waves in turn), and for each load
  // kept with its play where not all waves fit, its slot and its longer
  // instructions (400,000 plays of 20 waves in turn: 1.8 KB a play in all).
  static constexpr uint64_t bytesPerPlannedPlay = 1000;
  static constexpr uint64_t bytesPerKeptLoad = 900;
  bool allFit = false;
  // The nodes the last lock's walks visited in all.
  uint64_t lastLockWalk = 0;
  PlayConfig globalConfig;
  std::vector<PlayConfig> usedConfigs;
  NodePtr globalCwvfNode;
  bool hasGlobalCwvf = false;
  // The kinds of node (NodeType bits) that the last walk of prepareTree from
  // the root met, a load only when it names a wave: a later pass finds here
  // in one test that the tree holds nothing for it, where a walk of its own
  // would visit every node to find out. Every kind counts as met until such
  // a walk has completed.
  uint32_t kindsMet = ~0u;
  bool met(uint32_t kinds) const { return (kindsMet & kinds) != 0; }
  // Whether every node that walk met held the play configuration, rate and
  // flags a node is made with. Without a node that sets any of them (a play,
  // table, rate or precompensation setting), the play-configuration pass
  // would give every node that same state again, so it is left out.
  bool configsAtRest = false;
  bool configsMayChange() const;
  // Whether the tree holds a node that plays, loads, locks or names a wave.
  bool wavesMet() const;
};

}  // namespace vexor
