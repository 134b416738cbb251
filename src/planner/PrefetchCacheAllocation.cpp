// The cache allocation pass: a slot in the cache model for every load, play
// states moved forward at every play, and the lock map kept.

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/Node.h"
#include "planner/CacheException.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <unordered_map>
#include <unordered_set>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

[[noreturn]] void prefetchError(const std::string& cause) {
  VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::prefetchError, cause)));
}

const std::string& waveName(const Cache::Pointer& slot) {
  static const std::string none;
  return slot.wave ? slot.wave->name : none;
}

}  // namespace

// The loads of each wave in the order nodeByCachePointer meets them, built
// on first use. The pass only ever takes loads out of the tree, which leaves
// the order of the others as it was, so the first load of a wave still in
// the tree is the one a fresh walk from the root would find.
struct Prefetch::LoadOrder {
  bool built = false;
  std::unordered_map<std::string, std::vector<NodePtr>> loads;
  std::unordered_map<std::string, std::size_t> first;
  std::unordered_set<const Node*> removed;
};

Prefetch::NodePtr Prefetch::nodeByCachePointer(const Cache::Pointer::Ptr& ptr) const {
  const std::string& name = waveName(*ptr);
  NodePtr found;
  Node::walkUnchangedPreOrder(
      root,
      [&](const NodePtr& node) {
        if (node->type != NodeType::load) return true;
        const auto* own = ownWaveName(*node);
        if (!own || **own != name) return true;
        found = node;
        return false;
      },
      Node::WalkOrder::nextFirst);
  return found;
}

void Prefetch::allocate(const NodePtr& start, const std::shared_ptr<Cache>& cacheModel) {
  LoadOrder order;
  allocateChain(start, *cacheModel, order);
}

void Prefetch::allocateChain(const NodePtr& start, Cache& cacheModel, LoadOrder& order) {
  // A load merged away leaves the tree and loses its `next`: step on from
  // the successor it had.
  NodePtr next;
  for (NodePtr m = start; m; m = next) {
    next = m->next;
    switch (m->type) {
      case NodeType::load:
        allocateLoad(m, cacheModel, order);
        break;
      case NodeType::play:
      case NodeType::table:
        playInCache(m, cacheModel);
        break;
      case NodeType::branch:
        for (const NodePtr& alternative : m->branches) {
          Cache scope = cacheModel.getScope();
          allocateChain(alternative, scope, order);
        }
        break;
      case NodeType::loop:
        if (m->loop) {
          Cache scope = cacheModel.getScope();
          allocateChain(m->loop, scope, order);
        }
        break;
      case NodeType::lock:
      case NodeType::unlock: {
        const auto* own = ownWaveName(*m);
        lockedWaves[own ? **own : std::string()] = m->type == NodeType::lock;
        break;
      }
      default:
        break;
    }
  }
}

// A load shares the double buffer of the load it was cloned from, reuses
// that load's slot while the slot still holds the wave (and hands its plays
// to the load that holds it), or gets a slot of its own.
void Prefetch::allocateLoad(const NodePtr& load, Cache& cacheModel, LoadOrder& order) {
  WaveformIR* wave = ownWave(*load);
  if (!wave) return;
  if (NodePtr origin = load->loadNode.lock()) {
    const Cache::Pointer::Ptr& slot = state(origin).cachePointer;
    if (slot && slot->chunkCount >= 2) {
      state(load).cachePointer = slot;
      return;
    }
    if (cacheModel.stillInMemory(slot)) {
      cacheModel.reuse(slot);
      NodePtr holder = firstLoadOf(waveName(*slot), order);
      mergeLoads(load, holder);
      if (holder && holder->type == NodeType::load) order.removed.insert(load.get());
      return;
    }
  }
  uint32_t size = wave->getSizePerDevice();
  if (!allFit) {
    NodePtr firstPlay = load->play.empty() ? nullptr : load->play.front().lock();
    if (!firstPlay) return;
    if (firstPlay->length != 0) {
      size = checkedPlayBytes(int64_t{firstPlay->length} * wave->signal.channels * 2);
    }
  }
  try {
    state(load).cachePointer =
        cacheModel.allocate(sharedOwnWave(*load), size, lockedWaves, maxBranchCount, allFit);
  } catch (const CacheException& e) {
    prefetchError(e.what());
  }
}

// The first load of the wave still in the tree, in nodeByCachePointer's order.
Prefetch::NodePtr Prefetch::firstLoadOf(const std::string& name, LoadOrder& order) const {
  if (!order.built) {
    Node::walkUnchangedPreOrder(
        root,
        [&order](const NodePtr& node) {
          if (node->type != NodeType::load) return;
          if (const auto* own = ownWaveName(*node)) order.loads[**own].push_back(node);
        },
        Node::WalkOrder::nextFirst);
    order.built = true;
  }
  auto loads = order.loads.find(name);
  if (loads == order.loads.end()) return nullptr;
  std::size_t& first = order.first[name];
  while (first < loads->second.size() && order.removed.count(loads->second[first].get()) != 0) {
    ++first;
  }
  return first < loads->second.size() ? loads->second[first] : nullptr;
}

// Moves the cache's play states forward at a play of the load's slot. A play
// needs a load unless it is a dummy play.
void Prefetch::playInCache(const NodePtr& play, Cache& cacheModel) {
  NodePtr load = play->loadNode.lock();
  if (!load) {
    if (!play->config.dummy) prefetchError("play without load");
    return;
  }
  try {
    cacheModel.play(state(load).cachePointer,
                    static_cast<Cache::PointerState>(state(play).playState));
  } catch (const CacheException& e) {
    prefetchError(e.what());
  }
}

}  // namespace vexor
