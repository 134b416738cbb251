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
  std::vector<NodePtr> stack{start};
  NodePtr sync;
  while (!stack.empty()) {
    NodePtr node = std::move(stack.back());
    stack.pop_back();
    if (!node) continue;
    if (node->next) stack.push_back(node->next);
    for (const NodePtr& alternative : node->branches) {
      if (alternative) stack.push_back(alternative);
    }
    if (node->loop) stack.push_back(node->loop);
    if (node->type == NodeType::sync_doravi) {
      sync = node;
    } else if (node->type == NodeType::load && sync && node->parent.lock() == sync) {
      Node::swap(sync, node);
    } else {
      sync.reset();
    }
  }
}

}  // namespace vexor
