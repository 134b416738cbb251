// Tree preparation: a load for every play, the used waves of each core,
// branch clean-up, index-register settings repeated in loop bodies, and the
// loads of locked waves.

#include "device/AWGCompilerConfig.h"
#include "eval/Resources.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>
#include <deque>

namespace vexor {

using NodeType = Node::NodeType;

// The loops whose bodies hold a node, innermost first. The walk hands it
// down, so a set-variable node finds its loops without climbing to the root.
struct Prefetch::EnclosingLoop {
  NodePtr loop;
  LoopContext outer;
};

namespace {

// Field by field, `now` and `hold` too, which the comparison of
// configurations passes over but the pass would overwrite all the same. The
// fields are folded into one value rather than tested one by one: the test
// runs for every node of the tree.
uint32_t departure(const PlayConfig& c) {
  const PlayConfig initial;
  return (c.channelMask ^ initial.channelMask) | static_cast<uint32_t>(c.rate ^ initial.rate) |
         (c.suppress ^ initial.suppress) | (c.markerBits ^ initial.markerBits) |
         (c.trigger ^ initial.trigger) | (c.precompFlags ^ initial.precompFlags) |
         static_cast<uint32_t>((c.is4Channel != initial.is4Channel) | (c.now != initial.now) |
                               (c.hold != initial.hold) | (c.dummy != initial.dummy));
}

bool holdsInitialConfig(const Node& node) {
  return ((static_cast<uint32_t>(node.globalRate) + 1u) | node.defaultPrecompFlags |
          departure(node.config) | departure(node.currentCwvf)) == 0;
}

}  // namespace

const std::optional<std::string>* Prefetch::ownWaveName(const Node& node) {
  if (node.deviceIndex < 0 || static_cast<std::size_t>(node.deviceIndex) >= node.wavesPerDev.size()) {
    return nullptr;
  }
  const auto& name = node.wavesPerDev[static_cast<std::size_t>(node.deviceIndex)];
  return name ? &name : nullptr;
}

void Prefetch::preparePlays() {
  chargePlanning();
  prepareTree(root);
  if (!wavesMet()) return;
  countBranches(root);
  definePlaySize(root);
}

// Every play and table entry the planner meets costs it the same passes
// (a load made and placed, a size, a cache slot, its instructions, and the
// later passes over them) and the same memory: counted by a walk far
// cheaper than those passes, and charged before they run. Plays of code
// that was dropped (a branch not taken at compile time, a trial) are not
// in the tree.
void Prefetch::chargePlanning() {
  uint64_t plays = 0;
  Node::walkUnchangedPreOrder(root, [&plays](const NodePtr& node) {
    if (node->type == NodeType::play || node->type == NodeType::table) ++plays;
  });
  chargeAhead(WorkMeter::times(plays, workPrices::planningPrice(plays, &workPrices::PlanningPrice::play)),
              WorkMeter::times(plays, bytesPerPlannedPlay));
}

// Planning refused, by its work or its memory, charges nothing: it is not
// done.
void Prefetch::chargeAhead(uint64_t picoseconds, uint64_t bytes) {
  WorkMeter::expect(WorkMeter::Work::planning, picoseconds);
  WorkMeter::expectMemory(WorkMeter::Memory::planning, bytes);
  WorkMeter::charge(WorkMeter::Work::planning, picoseconds);
}

bool Prefetch::wavesMet() const {
  uint32_t kinds = 0;
  for (NodeType kind : {NodeType::load, NodeType::play, NodeType::table, NodeType::dummyplay,
                        NodeType::plainload, NodeType::lock, NodeType::unlock}) {
    kinds |= static_cast<uint32_t>(kind);
  }
  return met(kinds);
}

void Prefetch::prepareTree(const NodePtr& start) {
  struct Entry {
    NodePtr node;
    LoopContext loops;
  };
  std::vector<Entry> stack{{start, nullptr}};
  std::vector<NodePtr> alternatives;
  // One context per loop met, kept in place while the walk hands pointers
  // to it down: a shared context per node pushed would cost a reference
  // count each time.
  std::deque<EnclosingLoop> loopContexts;
  auto push = [&stack](const NodePtr& n, LoopContext loops) {
    if (n) stack.push_back({n, loops});
  };
  uint32_t kinds = 0;
  bool atRest = true;
  bool whole = start == root;
  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    const NodePtr& node = entry.node;
    if (!node) continue;
    if (node->type != NodeType::load || ownWaveName(*node)) {
      kinds |= static_cast<uint32_t>(node->type);
    }
    atRest = atRest && holdsInitialConfig(*node);
    switch (node->type) {
      case NodeType::load:
        if (ownWaveName(*node) && node->play.empty()) {
          markNames(*node);
          collectUsedWaves(node);
        }
        break;
      case NodeType::play:
      case NodeType::table:
        linkLoad(node);
        break;
      case NodeType::branch:
        alternatives.clear();
        removeBranches(node, alternatives);
        // A branch left without alternatives and without a parent to take
        // its successor ends the walk there: the kinds beyond it are unknown.
        if (alternatives.empty() && node->next) whole = false;
        for (const NodePtr& next : alternatives) push(next, entry.loops);
        continue;
      case NodeType::loop:
        push(node->next, entry.loops);
        push(node->loop, &loopContexts.emplace_back(EnclosingLoop{node, entry.loops}));
        continue;
      case NodeType::setvar:
        expandSetVar(node, entry.loops);
        break;
      case NodeType::lock:
        if (!fixedPlacement()) handleLock(node);
        break;
      case NodeType::dummyplay:
        markNames(*node);
        collectUsedWaves(node);
        break;
      case NodeType::plainload:
        collectUsedWaves(node);
        break;
      default:
        break;
    }
    push(node->next, entry.loops);
  }
  if (whole) {
    kindsMet = kinds;
    configsAtRest = atRest;
  }
}

void Prefetch::removeBranches(const NodePtr& node, std::vector<NodePtr>& stack) const {
  if (!node || node->type != NodeType::branch) return;
  auto& branches = node->branches;
  if (std::erase(branches, nullptr) != 0) {
    node->branchMaySkipAllBodies = true;
  }
  if (!branches.empty()) {
    stack.push_back(node->next);
    stack.insert(stack.end(), branches.begin(), branches.end());
    return;
  }
  // No alternative left: the branch leaves the tree, its successor takes
  // its place.
  if (NodePtr parent = node->parent.lock()) {
    Node::updateParent(parent, node, node->next);
    stack.push_back(node->next);
  }
}

// Every loop whose body holds the set-variable node starts each pass by
// setting the register again: a copy goes to the front of each such body,
// innermost loop first.
void Prefetch::expandSetVar(const NodePtr& node, LoopContext loops) const {
  for (const EnclosingLoop* enclosing = loops; enclosing; enclosing = enclosing->outer) {
    const NodePtr& loop = enclosing->loop;
    if (!loop->loop) continue;
    auto copy = Node::make(NodeType::setvar, node->asmId, deviceCount());
    copy->indexOffsetReg = node->indexOffsetReg;
    Node::insertBefore(loop->loop, copy);
  }
}

// The first play of the locked wave after the lock is served by a load that
// stands directly before the lock; loads that later plays of the wave
// already had are merged into it.
void Prefetch::handleLock(const NodePtr& lock) {
  const WaveformIR* wave = ownWave(*lock);
  if (!wave) return;
  NodePtr lockLoad;
  NodePtr current = lock;
  uint64_t region = 0;
  while (NodePtr play = findLockedPlay(current->next, *wave, region)) {
    current = play;
    NodePtr former = play->loadNode.lock();
    if (former) {
      NodePtr detached = former;
      Node::remove(detached);
    }
    if (lockLoad) {
      mergeLoads(former, lockLoad);
    } else {
      // A play that already had a load (a tree prepared before) keeps it as
      // the lock's load: the removed load stays alive through its planner
      // state, so a new load would never be made for the play.
      lockLoad = former ? former : createLoad(play);
    }
    if (!lockLoad) continue;
    lockLoad->asmId = lock->asmId;
    if (lockLoad->next != lock) Node::insertBefore(lock, lockLoad);
  }
  lastLockWalk = region;
}

// Each play found walks on from the one before, but each lock walks its
// region anew: locks without unlocks walk the rest of the tree each. The
// nodes a walk visited are charged once it is done, each at the price of a
// region as long as the lock's walks so far or the whole walk of the lock
// before, whichever is longer: locks one after the other walk regions of
// about one length, and a region past the caches misses from its first node.
Prefetch::NodePtr Prefetch::findLockedPlay(const NodePtr& start, const WaveformIR& wave, uint64_t& region) const {
  std::vector<NodePtr> stack{start};
  NodePtr found;
  uint64_t visited = 0;
  while (!stack.empty()) {
    NodePtr node = std::move(stack.back());
    stack.pop_back();
    if (!node) break;
    ++visited;
    const auto* name = ownWaveName(*node);
    const bool ofWave = name && **name == wave.name;
    if (node->type == NodeType::play && ofWave) {
      found = std::move(node);
      break;
    }
    stack.insert(stack.end(), node->branches.begin(), node->branches.end());
    if (node->loop) stack.push_back(node->loop);
    // The lock region ends at the wave's unlock.
    if (node->next && !(node->type == NodeType::unlock && ofWave)) stack.push_back(node->next);
  }
  region += visited;
  const uint64_t priced = std::max(region, lastLockWalk);
  WorkMeter::charge(WorkMeter::Work::planning, WorkMeter::times(visited, workPrices::lockedRegionNodePrice(priced)));
  return found;
}

void Prefetch::linkLoad(const NodePtr& node) {
  if (NodePtr load = createLoad(node)) Node::insertBefore(node, load);
}

Prefetch::NodePtr Prefetch::createLoad(const NodePtr& node) {
  if (!node || (node->type != NodeType::play && node->type != NodeType::table) ||
      !node->loadNode.expired() || node->config.dummy) {
    return nullptr;
  }
  const AsmRegister reg(Resources::getRegisterNumber());
  auto load = Node::make(NodeType::load, node->asmId, deviceCount());
  ++loadsMade;
  load->wavesPerDev = node->wavesPerDev;
  load->deviceIndex = config.deviceNumber;
  load->indexOffsetReg = node->indexOffsetReg;
  PrefetcherNodeState& loadState = state(load);
  sharedRegister(loadState) = reg;
  servePlay(node, load, loadState, fixedPlacement());
  load->play.push_back(node);
  markNames(*node);
  // The load names the play's waves: where it plays the same slot, the wave
  // the play found is its own as well.
  if (load->deviceIndex == node->deviceIndex) loadState.ownWave = sharedOwnWave(*node);
  collectUsedWaves(node);
  return load;
}

void Prefetch::assignLoad(const NodePtr& play, const NodePtr& load, bool fixed) {
  if (load) servePlay(play, load, state(load), fixed);
}

// assignLoad with the load's state at hand: a new load has just made it.
void Prefetch::servePlay(const NodePtr& play, const NodePtr& load,
                         const PrefetcherNodeState& loadState, bool fixed) {
  play->loadNode = load;
  PrefetcherNodeState& playState = state(play);
  if (fixed) {
    playState.waveAddressReg = loadState.waveAddressReg;
  } else {
    playState.cacheAddressReg = loadState.cacheAddressReg;
  }
}

void Prefetch::mergeLoads(const NodePtr& a, const NodePtr& b) {
  if (!a || !b || a->type != NodeType::load || b->type != NodeType::load) return;
  // By position: when a and b are one node, appending must not disturb the
  // loop (nothing is appended then).
  for (std::size_t i = 0, count = a->play.size(); i < count; ++i) {
    const std::weak_ptr<Node> entry = a->play[i];
    NodePtr play = entry.lock();
    if (!play) continue;
    assignLoad(play, b, fixedPlacement());
    if (!listsPlay(b, play)) b->play.push_back(entry);
  }
  NodePtr detached = a;
  Node::remove(detached);
}

// Whether the load's play list holds the play. The index follows the list as
// it grows; a list that shrank is indexed afresh.
bool Prefetch::listsPlay(const NodePtr& load, const NodePtr& play) {
  PlayListIndex& index = playListIndex[load];
  if (index.indexed > load->play.size()) index = PlayListIndex{};
  for (; index.indexed < load->play.size(); ++index.indexed) {
    index.plays.insert(load->play[index.indexed]);
  }
  return index.plays.count(std::weak_ptr<Node>(play)) != 0;
}

// Sets hasLoad on every wave the node names that the wavetable holds. The
// node's own wave is found through its state, which keeps it for the passes
// that follow.
void Prefetch::markNames(const Node& node) const {
  const auto own = static_cast<std::size_t>(node.deviceIndex);
  for (std::size_t slot = 0; slot < node.wavesPerDev.size(); ++slot) {
    const auto& name = node.wavesPerDev[slot];
    if (!name || name->empty()) continue;
    if (slot == own) {
      if (WaveformIR* wave = ownWave(node)) wave->hasLoad = true;
    } else if (WavePtr wave = waveNamed(name)) {
      wave->hasLoad = true;
    }
  }
}

}  // namespace vexor
