// The first-generation synchronisation stands after the loads that follow it.

#include "ir/Node.h"
#include "planner/Prefetch.h"

namespace vexor {

using NodeType = Node::NodeType;

// A run of loads directly after a sync_doravi node moves in front of it, in
// its order. Only a load linked from the sync node is moved: a load that the
// walk reaches elsewhere next (behind the loop whose body the sync ends, say)
// does not follow it and stays where it is.
void Prefetch::optimizeSync(const NodePtr& start) {
  // Most programs have no such node: a walk that holds no references finds
  // that out for less than the relinking walk below.
  bool anySync = false;
  Node::walkUnchangedPreOrder(start, [&anySync](const NodePtr& node) {
    anySync = node->type == NodeType::sync_doravi;
    return !anySync;
  });
  if (!anySync) return;
  NodePtr sync;
  // The walk goes on with the links a node had before a swap moved it.
  Node::walkPreOrder(start, [&sync](const NodePtr& node) {
    if (node->type == NodeType::sync_doravi) {
      sync = node;
    } else if (node->type == NodeType::load && sync && node->parent.lock() == sync) {
      Node::swap(sync, node);
    } else {
      sync.reset();
    }
  });
}

}  // namespace vexor
