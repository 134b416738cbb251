#pragma once
// The storage of one parsed syntax tree. A parse makes tens of thousands of
// nodes that all live exactly as long as the tree: carving them one after the
// other from large slabs and releasing them together costs a fraction of one
// heap block and one ownership record per node, and frees the tree in one
// sweep instead of a walk along its links.
//
// A node type may tell which of its nodes hold something to release (a
// member `bool holdsResources() const`). Its nodes then hold nothing unless
// they were handed to destroyWithArena first, and the arena calls the
// destructor of those nodes only: the others go with their slab, unvisited.
// In a parsed tree nearly no node holds anything, and a visit to each node
// was most of the cost of releasing the tree.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexor {

template <typename Node>
class NodeArena {
  static constexpr bool kTellsHolders = requires(const Node& node) {
    { node.holdsResources() } -> std::convertible_to<bool>;
  };

 public:
  // A slab of nodes stays below the size at which the C library maps memory
  // for one allocation of its own, and a large program takes few of them.
  static constexpr std::size_t kSlabNodes = 512;

  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena() {
    if constexpr (kTellsHolders) {
      for (Node* node : holders_) node->~Node();
    }
    for (std::size_t s = 0; s < slabs_.size(); ++s) {
      const Slab& slab = slabs_[s];
      if constexpr (!kTellsHolders) {
        const std::size_t count = s + 1 == slabs_.size() ? used() : slab.made;
        for (std::size_t i = 0; i < count; ++i) slab.first[i].~Node();
      }
      ::operator delete(static_cast<void*>(slab.first), slab.count * sizeof(Node));
    }
  }

  // Room for about `count` nodes in one block, asked for before the first
  // node; nodes beyond it take slabs as usual. A large tree then leaves one
  // gap in the heap when it goes, which a large block allocated later fits
  // into; in slabs it would leave many, split by whatever was allocated
  // between them meanwhile, and a later large block would grow the heap
  // instead. Room no node takes costs address space only: a page counts once
  // it is written. Counts up to a slab, or above kLargestBlock, change
  // nothing.
  static constexpr std::size_t kLargestBlock = std::size_t{64} << 20;
  void reserve(std::size_t count) {
    count = std::min(count, limit_);
    if (!slabs_.empty() || count <= kSlabNodes || count > kLargestBlock / sizeof(Node)) return;
    addSlab(count);
  }

  // At most `count` nodes, asked for before the first node: make() throws
  // std::length_error for every node beyond them, and full() tells that it
  // did. A tree grows with its text, which comes from outside: the limit
  // keeps its memory bounded.
  void limit(std::size_t count) {
    if (slabs_.empty()) limit_ = count;
  }
  bool full() const noexcept { return refused_; }

  // Memory the tree holds beside its nodes (the heap blocks of long child
  // lists, which a text of empty statements grows without a node), counted
  // against the limit as the nodes that memory would take: the limit bounds
  // the tree's bytes, not only its nodes. Throws as make() does once the
  // limit would be passed.
  // Room reserved for nodes and not taken yet gives way first: reserved
  // room costs address space, not memory.
  void holdBeside(std::size_t bytes) {
    const std::size_t nodes = bytes / sizeof(Node) + 1;
    const std::size_t free = limit_ - std::min(limit_, room_ + beside_);
    if (nodes > free) {
      const std::size_t over = nodes - free;
      if (over > static_cast<std::size_t>(end_ - next_)) refuse();
      end_ -= over;
      room_ -= over;
    }
    beside_ += nodes;
  }
  // What holdBeside counted, in nodes.
  std::size_t besideNodes() const noexcept { return beside_; }

  // A node constructed from args, alive until the arena goes; throws
  // std::bad_alloc (or what the constructor throws, leaving no node behind).
  template <typename... Args>
  Node* make(Args&&... args) {
    if (next_ == end_) [[unlikely]] addSlab();
    // The global form: Node may declare an operator new of its own.
    Node* node = ::new (static_cast<void*>(next_)) Node(std::forward<Args>(args)...);
    ++next_;
    return node;
  }

  // How many nodes have been made.
  std::size_t size() const noexcept {
    if (slabs_.empty()) return 0;
    std::size_t count = used();
    for (std::size_t s = 0; s + 1 < slabs_.size(); ++s) count += slabs_[s].made;
    return count;
  }

  // For a node type that tells which nodes hold something: node, made here
  // and holding nothing yet, is about to take something to release, so its
  // destructor runs when the arena goes (once per node). Called before the
  // node takes it, a throw here (std::bad_alloc) leaves nothing unreleased.
  void destroyWithArena(Node* node)
    requires kTellsHolders
  {
    holders_.push_back(node);
  }

 private:
  struct Slab {
    Node* first;
    std::size_t count;
    // The nodes made in it, noted when the next slab is taken: holdBeside
    // may have left the end of a slab unused.
    std::size_t made = 0;
  };

  // Apart from make's fast path: the rare call keeps the common one from
  // saving and restoring registers for it. A new slab is taken once the
  // others are full, and never reaches beyond the limit, so the limit is
  // exact.
  [[gnu::noinline]] void addSlab(std::size_t count = kSlabNodes) {
    if (room_ + beside_ >= limit_) refuse();
    count = std::min(count, limit_ - room_ - beside_);
    if (slabs_.size() == slabs_.capacity()) slabs_.reserve(2 * slabs_.size() + 8);  // the push below cannot throw
    const Slab slab{static_cast<Node*>(::operator new(count * sizeof(Node))), count};
    if (!slabs_.empty()) slabs_.back().made = used();
    slabs_.push_back(slab);
    room_ += count;
    next_ = slab.first;
    end_ = next_ + count;
  }

  [[noreturn]] void refuse() {
    refused_ = true;
    throw std::length_error("too many syntax-tree nodes");
  }

  // Nodes made in the last slab.
  std::size_t used() const noexcept { return static_cast<std::size_t>(next_ - slabs_.back().first); }

  std::vector<Slab> slabs_;
  // The room for the next node in the last slab, and the slab's end: a new
  // node is one test and one step, without finding the slab each time.
  Node* next_ = nullptr;
  Node* end_ = nullptr;
  std::vector<Node*> holders_;     // the nodes handed to destroyWithArena
  std::size_t room_ = 0;  // the nodes all slabs have room for
  std::size_t beside_ = 0;  // the nodes holdBeside counted
  std::size_t limit_ = std::numeric_limits<std::size_t>::max();
  bool refused_ = false;
};

}  // namespace vexor
