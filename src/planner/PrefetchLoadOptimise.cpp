// Load optimisation: merging loads of one wave, reusing a play's load, and
// hoisting loads where the recorded free memory allows.
//
// The rules look only at a load's own links and at the nodes before it, and
// every change they make touches only the load and what follows it. So after
// a change there is no need to walk the tree again from the top: every node
// before the change would find nothing to do, and the walk resumes at the
// first node whose surroundings changed. That gives the same plan as walking
// from the top after every change, in one pass.

#include "device/AWGCompilerConfig.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

bool linksTo(const Node& parent, const std::shared_ptr<Node>& child) {
  return parent.next == child || parent.loop == child ||
         std::find(parent.branches.begin(), parent.branches.end(), child) != parent.branches.end();
}

}  // namespace

bool Prefetch::sameLoads(const NodePtr& a, const NodePtr& b) const {
  const auto* nameA = ownWaveName(*a);
  const auto* nameB = ownWaveName(*b);
  const bool sameWave = (!nameA && !nameB) || (nameA && nameB && **nameA == **nameB);
  return sameWave && existingState(a).splitCount == existingState(b).splitCount &&
         a->indexOffsetReg == b->indexOffsetReg;
}

void Prefetch::optimize(const NodePtr& start) {
  std::vector<NodePtr> stack{start};
  auto push = [&stack](const NodePtr& n) {
    if (n) stack.push_back(n);
  };
  while (!stack.empty()) {
    NodePtr node = std::move(stack.back());
    stack.pop_back();
    if (!node) continue;
    // Only the root holds free memory, and it has no parent: measuring the
    // subtree here could never change a value. The node still gets its
    // state entry, which the hoisting rules read.
    if (!node->parent.expired()) state(node);
    switch (node->type) {
      case NodeType::loop:
        push(node->next);
        push(node->loop);
        break;
      case NodeType::branch:
        push(node->next);
        for (const NodePtr& alternative : node->branches) push(alternative);
        break;
      case NodeType::load:
        optimizeLoad(node, stack);
        break;
      default:
        push(node->next);
        break;
    }
  }
}

// Applies the first rule that fits the load and its parent. A rule that
// changes the tree queues the node the walk resumes at; otherwise the load's
// successor is queued.
void Prefetch::optimizeLoad(const NodePtr& load, std::vector<NodePtr>& stack) {
  NodePtr parent = load->parent.lock();
  // A load merged away earlier can still be waiting in the walk; it is no
  // longer in the tree and must not move plays again.
  if (parent && !linksTo(*parent, load)) return;
  bool changed = false;
  if (!parent) {
    // The top of the tree: nothing to merge with or hoist over.
  } else if (parent->type == NodeType::setvar && parent->indexOffsetReg == load->indexOffsetReg) {
    NodePtr owner = parent->parent.lock();
    if (owner && owner->type != NodeType::loop) load->asmId = parent->asmId;
  } else if (parent->type == NodeType::load) {
    load->asmId = parent->asmId;
    changed = mergeIntoEarlierLoad(load, parent, stack);
  } else if (parent->type == NodeType::play && sameLoads(load, parent)) {
    changed = reusePlayLoad(load, parent, stack);
  } else if (parent->type == NodeType::play) {
    changed = hoistOverPlay(load, parent, stack);
  } else {
    changed = hoistOverNode(load, parent, stack);
  }
  if (!changed && load->next) stack.push_back(load->next);
}

// Of the run of loads directly before this one, the nearest that loads the
// same wave the same way takes over its plays.
bool Prefetch::mergeIntoEarlierLoad(const NodePtr& load, const NodePtr& parent,
                                    std::vector<NodePtr>& stack) {
  for (NodePtr earlier = parent; earlier && ownWaveName(*earlier);) {
    if (sameLoads(earlier, load)) {
      NodePtr after = load->next;
      mergeLoads(load, earlier);
      if (after) stack.push_back(after);
      return true;
    }
    earlier = earlier->parent.lock();
    if (earlier && earlier->type != NodeType::load) break;
  }
  return false;
}

// A load right after a play of its wave reuses the play's load: the play's
// slot stays ready for it. A split play's chunks are gone by then.
bool Prefetch::reusePlayLoad(const NodePtr& load, const NodePtr& play,
                             std::vector<NodePtr>& stack) {
  if (existingState(load).splitCount >= 2) return false;
  NodePtr playLoad = play->loadNode.lock();
  // Without a live load of its own the play has nothing to share; merging
  // would change nothing and the walk would come back here for ever.
  if (!playLoad || playLoad->type != NodeType::load || playLoad == load) return false;
  state(play).playState = static_cast<uint32_t>(Cache::PointerState::ready);
  NodePtr after = load->next;
  mergeLoads(load, playLoad);
  if (after) stack.push_back(after);
  return true;
}

// Whether the load (a chunk of it, when split) fits into `freeMemory`. A
// load of a wave the wavetable does not hold has no size and stays put.
bool Prefetch::fitsInto(const NodePtr& load, uint32_t freeMemory) const {
  WaveformIR* wave = ownWave(*load);
  if (!wave) return false;
  const uint32_t split = existingState(load).splitCount;
  return freeMemory >= wave->getSizePerDevice() / (split == 0 ? 1 : split);
}

// A load of another wave moves in front of the play when it fits into the
// memory free before the play.
bool Prefetch::hoistOverPlay(const NodePtr& load, const NodePtr& play,
                             std::vector<NodePtr>& stack) {
  if (!fitsInto(load, existingState(play->parent.lock()).freeMemory)) return false;
  Node::swap(play, load);
  load->asmId = play->asmId;
  stack.push_back(load);
  return true;
}

// Moves the load in front of any other node where the memory free there
// allows: out of the front of a loop body (leaving a copy at its end for the
// next pass, unless the load came into the loop from behind it), into the
// end of the loop it follows, or simply up.
bool Prefetch::hoistOverNode(const NodePtr& load, const NodePtr& parent,
                             std::vector<NodePtr>& stack) {
  if (!fitsInto(load, existingState(parent).freeMemory)) return false;
  if (parent->type == NodeType::loop && parent->loop == load) {
    PrefetcherNodeState& loadState = state(load);
    if (loadState.loopHoists > 0) {
      --loadState.loopHoists;
    } else if (load->loadNode.expired()) {
      NodePtr last = Node::last(parent->loop);
      NodePtr copy = load->clone();
      Node::updateParent(last, nullptr, copy);
      copy->asmId = last->asmId;
      assignLoad(copy, load, fixedPlacement());
    }
    Node::swap(parent, load);
  } else if (parent->type == NodeType::loop && parent->next == load) {
    // A loop without a body has no end to move the load to.
    NodePtr last = Node::last(parent->loop);
    if (!last) return false;
    ++state(load).loopHoists;
    load->asmId = last->asmId;
    NodePtr after = load->next;
    Node::updateParent(parent, load, after);
    Node::updateParent(last, nullptr, load);
    load->next.reset();
    if (after) stack.push_back(after);
  } else {
    Node::swap(parent, load);
  }
  stack.push_back(load);
  return true;
}

}  // namespace vexor
