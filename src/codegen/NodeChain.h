#pragma once
// A program-flow chain under construction: chains are attached behind its
// last node. It remembers that node, so attaching costs the length of the new
// chain only, not a walk over everything attached before (a statement list or
// an unrolled loop of many plays stays linear).

#include "ir/Node.h"

#include <memory>

namespace vexor {

class NodeChain {
 public:
  // Attaches `chain` (a first node and whatever follows it through next
  // links) behind the last node; an empty chain changes nothing.
  void append(const std::shared_ptr<Node>& chain) {
    if (!chain) return;
    if (head_) {
      tail_->next = chain;
    } else {
      head_ = chain;
    }
    tail_ = lastOf(chain.get());
  }

  // The same for a chain its holder gives up: it is moved in, not shared.
  void append(std::shared_ptr<Node>&& chain) {
    if (!chain) return;
    Node* const first = chain.get();
    if (head_) {
      tail_->next = std::move(chain);
    } else {
      head_ = std::move(chain);
    }
    tail_ = lastOf(first);
  }

  const std::shared_ptr<Node>& head() const { return head_; }
  // The chain, moved out; the builder is empty afterwards.
  std::shared_ptr<Node> takeHead() {
    tail_ = nullptr;
    return std::move(head_);
  }

 private:
  // Walked through plain pointers: a walk of shared links would count each
  // node up and down on the way.
  static Node* lastOf(Node* node) {
    while (node->next) node = node->next.get();
    return node;
  }

  std::shared_ptr<Node> head_;
  // Owned through the next links from head_, which keep it alive.
  Node* tail_ = nullptr;
};

}  // namespace vexor
