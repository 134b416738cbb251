#pragma once
// A program-flow chain: its first node, and a node of it from which its
// last is found. Evaluation results hand their chains up through every
// level of nesting, and each level attaches what the levels below made
// behind its own: knowing where the chain ends makes that a splice,
// whatever the depth, where a walk from the first node would pass every
// node once for each level above it.
//
// The node known may lie before the end: a chain made of a first node alone
// (a placeholder's), or one shared by two results of which one attached
// more. Chains only grow while they are built, so it stays a node of the
// chain, and the end is found by walking on from it: a node is passed
// once for each holder that attaches behind it, not once for each level.

#include "ir/Node.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace vexor {

class NodeChain {
 public:
  NodeChain() = default;
  // The chain that begins at `first` (empty for none), its end not yet
  // known: a node made for one entry, or a chain built elsewhere.
  NodeChain(std::shared_ptr<Node> first)  // NOLINT(google-explicit-constructor): a node is a chain
      : head_(std::move(first)), known_(head_.get()) {}

  // Attaches `chain` behind the last node; an empty chain changes nothing.
  // The chain is shared, not copied: its holder keeps its nodes.
  void append(const NodeChain& chain) {
    if (!chain.head_) return;
    attach(std::shared_ptr<Node>(chain.head_), chain.known_);
  }

  // The same for a chain its holder gives up: moved in, not shared.
  void append(NodeChain&& chain) {
    if (!chain.head_) return;
    Node* const known = std::exchange(chain.known_, nullptr);
    attach(std::move(chain.head_), known);
  }

  explicit operator bool() const { return head_ != nullptr; }
  const std::shared_ptr<Node>& head() const { return head_; }
  // The chain's first node, moved out; the chain is empty afterwards.
  std::shared_ptr<Node> takeHead() {
    known_ = nullptr;
    return std::move(head_);
  }

  // The last node, or none for an empty chain.
  Node* last() {
    if (!known_) return nullptr;
    while (known_->next) {
      known_ = known_->next.get();
      ++passedNodes_;
    }
    return known_;
  }

  // Nodes this thread has passed looking for the ends of chains: what
  // attaching cost beyond the splices themselves.
  static std::uint64_t passedNodes() { return passedNodes_; }

 private:
  void attach(std::shared_ptr<Node>&& first, Node* known) {
    if (head_) {
      last()->next = std::move(first);
    } else {
      head_ = std::move(first);
    }
    known_ = known;
  }

  std::shared_ptr<Node> head_;
  // Owned through the next links from head_, which keep it alive.
  Node* known_ = nullptr;
  static inline thread_local std::uint64_t passedNodes_ = 0;
};

}  // namespace vexor
