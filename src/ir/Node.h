#pragma once
// One step of the program-flow tree that code generation builds beside the
// instruction list: a play, a loop, a branch, a load and so on. Every node
// belongs to one placeholder entry of the list, whose place its instructions
// take once the wave memory planner has run. Nodes are always held by shared
// ownership; `next`, `branches` and `loop` own the nodes below, `parent`,
// `loadNode` and `play` never own. A node keeps no pointer to itself: the
// one operation that needs a share of a node (insertBefore) is handed one.

#include "foundation/RecycledAllocator.h"
#include "ir/AsmRegister.h"
#include "ir/PlayConfig.h"
#include "ir/WaveSlots.h"

#include <boost/container/small_vector.hpp>
#include <boost/json/fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

class Node {
 public:
  // Bit values, compared for equality only; 1024 is unused.
  enum class NodeType : int32_t {
    load = 1,
    play = 2,
    branch = 4,
    loop = 8,
    setvar = 16,
    rate = 32,
    lock = 64,
    unlock = 128,
    sync_doravi = 256,
    table = 512,
    dummyplay = 2048,
    setprecomp = 4096,
    sync_kaltor = 8192,
    plainload = 0x4000,
    awg_ready = 0x8000,
  };

  // Entry number to the dense index under which a list written as text
  // names its entries.
  using DenseNumbering = std::unordered_map<int32_t, int32_t>;
  // Node number to node, as a list read back from text builds it.
  using NodesById = std::unordered_map<int32_t, std::shared_ptr<Node>>;

  // The order in which a walk follows the links of a node. Walks keep a
  // stack of their own, since a long program makes chains far deeper than
  // the native stack; the link pushed last is walked first.
  enum class WalkOrder {
    // Pushes `next`, every alternative in order, then the loop body: the
    // loop body is walked first, then the alternatives from the last one
    // back, the successor's chain last.
    bodiesFirst,
    // Pushes every alternative in order, the loop body, then `next`: the
    // successor's chain is walked first, then the loop body, then the
    // alternatives from the last one back.
    nextFirst,
  };

  // Node numbers of this thread: never reset by a compilation, so they keep
  // rising across the compilations run on one thread.
  static thread_local int32_t idCounter_;

  // The memory of nodes made by make(). A compilation makes a node for
  // nearly every statement and drops them all together at its end, so
  // nodes are cut from slabs of this thread, one after the other, rather
  // than each taken from and given back to the heap; a slab goes back once
  // every node cut from it has been released, from whatever thread.
  class Slabs {
   public:
    template <std::size_t Size>
    static void* take() {
      static_assert(Size <= kLargestBlock, "a block must fit a slab many times over");
      return take(Size);
    }
    template <std::size_t Size>
    static void give(void* block) noexcept {
      give(block);
    }

    static constexpr std::size_t kLargestBlock = 1024;
    // A block of `size` bytes, at most kLargestBlock, for what a node holds
    // beside itself (its wave slots); give() takes it back.
    static void* take(std::size_t size);
    static void give(void* block) noexcept;
  };

  // A shared node, its memory from this thread's slabs; the arguments are
  // those of a constructor.
  template <typename... Args>
  static std::shared_ptr<Node> make(Args&&... args) {
    return std::allocate_shared<Node>(RecycledAllocator<Node, Slabs>(), std::forward<Args>(args)...);
  }

  // A fresh node with the next node number and `deviceCount` empty wave
  // slots; a negative count throws std::length_error.
  Node(NodeType type, int32_t asmId, int32_t deviceCount);

  // Every stored field but the links that the reader restores later; takes
  // the node number as given and leaves the counter alone.
  Node(int32_t nodeId, int32_t asmId, std::vector<std::optional<std::string>> wavesPerDev,
       int32_t deviceIndex, NodeType type, PlayConfig config, PlayConfig currentCwvf,
       AsmRegister indexOffsetReg, int32_t length, AsmRegister lengthReg, int32_t tableIndex,
       std::shared_ptr<Node> next, std::vector<std::shared_ptr<Node>> branches,
       std::shared_ptr<Node> loop, std::weak_ptr<Node> parent, int32_t globalRate,
       uint32_t defaultPrecompFlags, bool loopBodyRunsAtLeastOnce, bool branchMaySkipAllBodies,
       int32_t trig);

  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Puts `n` immediately in front of `at` (not empty), in whatever kind of
  // link held `at`; `at` may be that very link.
  static void insertBefore(const std::shared_ptr<Node>& at, const std::shared_ptr<Node>& n);

  // Unlinks `n` from the tree and resets the caller's reference. The node's
  // own loop body and alternatives lose only their first node each. Never
  // pass a tree link itself (someone's `next`, `loop` or branch entry): it
  // would be reset after being relinked.
  static void remove(std::shared_ptr<Node>& n);

  // Exchanges `a` with `b`, the node directly linked from `a`, so that
  // P -> a -> b -> B becomes P -> b -> a -> B whatever kind of links these
  // are. Throws VXAWGCompilerException when `b` is not linked from `a`.
  static void swap(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b);

  // Makes the link of `parent` that points to `oldChild` point to
  // `newChild` (an empty `newChild` erases a branch entry), and makes
  // `parent` the parent of `newChild` even when no link matched.
  static void updateParent(std::shared_ptr<Node> parent, std::shared_ptr<Node> oldChild,
                           std::shared_ptr<Node> newChild);

  // The last node of the `next` chain that starts at `n`.
  static std::shared_ptr<Node> last(std::shared_ptr<Node> n);

  // Visits every node reachable from `start` through next, loop-body and
  // branch links, each before the nodes below it. A node's links are taken
  // when the node is visited, just before the visitor sees it, so the
  // visitor may relink or remove the node: the walk goes on with the links
  // it had. A visitor returning bool ends the walk by returning false. Empty
  // links are skipped; a node linked twice is visited twice.
  template <typename Visit>
  static void walkPreOrder(const std::shared_ptr<Node>& start, Visit&& visit,
                           WalkOrder order = WalkOrder::bodiesFirst);
  // The same walk with each node visited after the nodes below it. A node's
  // links are taken before the nodes below it are visited.
  template <typename Visit>
  static void walkPostOrder(const std::shared_ptr<Node>& start, Visit&& visit,
                            WalkOrder order = WalkOrder::bodiesFirst);
  // walkPreOrder for a visitor that changes no link of any node (it may
  // change anything else). It holds the links themselves rather than copies
  // of them, so a walk costs no reference counting; a relinked node could
  // make it follow a stale link, which is why the visitor must not relink.
  template <typename Visit>
  static void walkUnchangedPreOrder(const std::shared_ptr<Node>& start, Visit&& visit,
                                    WalkOrder order = WalkOrder::bodiesFirst);

  // A new node (fresh number) of the same kind and placeholder, with the
  // wave slots, play list, registers and trigger value of this one; every
  // other field keeps its default.
  std::shared_ptr<Node> clone() const;

  // The JSON object of the node: links as node numbers (-1 for none), its
  // placeholder entry as its dense index, or -1 when `dense` lacks the entry
  // (erased, so the text holds no line for it).
  boost::json::object toJson(const DenseNumbering& dense) const;
  // A node with every stored field of the object and no links. Failures
  // throw the JSON library's system error; an unknown type name throws
  // std::out_of_range.
  static std::shared_ptr<Node> fromJson(const boost::json::value& json);
  // Appends to the play and branch lists and sets next, loop and parent
  // from the node numbers of the object. A number that `nodes` lacks is
  // reported on stdout and gives an empty link.
  void installPointers(const NodesById& nodes, const boost::json::value& json);

  // "Node (asm id <asmId>, type <name>)".
  std::string toString() const;

  // The text name of a kind, "unknown" for a value without one.
  static const std::string& typeName(NodeType type);
  // The kind of a text name; an unknown name throws std::out_of_range.
  static NodeType str2type(const std::string& name);

  int32_t nodeId;
  int32_t asmId;
  std::weak_ptr<Node> loadNode;
  WaveSlots wavesPerDev;
  int32_t deviceIndex = -1;
  NodeType type;
  PlayConfig config;
  PlayConfig currentCwvf;
  AsmRegister indexOffsetReg{-1};
  int32_t length = 0;
  AsmRegister lengthReg{-1};
  int32_t tableIndex = -1;
  // The plays a load serves: nearly every load serves one, and the planner
  // makes a load for every play, so one link lies in the node itself.
  boost::container::small_vector<std::weak_ptr<Node>, 1> play;
  std::shared_ptr<Node> next;
  std::vector<std::shared_ptr<Node>> branches;
  std::shared_ptr<Node> loop;
  std::weak_ptr<Node> parent;
  int32_t globalRate = -1;
  uint32_t defaultPrecompFlags = 0;
  bool loopBodyRunsAtLeastOnce = false;
  bool branchMaySkipAllBodies = false;
  int32_t trig = 0;

 private:
  // Hands the non-empty links of this node to `push` in the given order.
  template <typename Push>
  void pushLinks(WalkOrder order, Push&& push) const {
    if (order == WalkOrder::bodiesFirst && next) push(next);
    for (const auto& alternative : branches) {
      if (alternative) push(alternative);
    }
    if (loop) push(loop);
    if (order == WalkOrder::nextFirst && next) push(next);
  }

  // Calls the visitor; true when the walk goes on.
  template <typename Visit>
  static bool visitNode(Visit& visit, const std::shared_ptr<Node>& node) {
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const std::shared_ptr<Node>&>, bool>) {
      return visit(node);
    } else {
      visit(node);
      return true;
    }
  }
};

template <typename Visit>
void Node::walkPreOrder(const std::shared_ptr<Node>& start, Visit&& visit, WalkOrder order) {
  std::vector<std::shared_ptr<Node>> stack;
  if (start) stack.push_back(start);
  while (!stack.empty()) {
    std::shared_ptr<Node> node = std::move(stack.back());
    stack.pop_back();
    node->pushLinks(order, [&stack](const std::shared_ptr<Node>& link) { stack.push_back(link); });
    if (!visitNode(visit, node)) return;
  }
}

template <typename Visit>
void Node::walkUnchangedPreOrder(const std::shared_ptr<Node>& start, Visit&& visit, WalkOrder order) {
  std::vector<const std::shared_ptr<Node>*> stack;
  if (start) stack.push_back(&start);
  while (!stack.empty()) {
    const std::shared_ptr<Node>& node = *stack.back();
    stack.pop_back();
    node->pushLinks(order, [&stack](const std::shared_ptr<Node>& link) { stack.push_back(&link); });
    if (!visitNode(visit, node)) return;
  }
}

// A node stays on the stack below its links, marked by an empty entry above
// it, until everything pushed after it has been visited.
template <typename Visit>
void Node::walkPostOrder(const std::shared_ptr<Node>& start, Visit&& visit, WalkOrder order) {
  std::vector<std::shared_ptr<Node>> stack;
  if (start) stack.push_back(start);
  while (!stack.empty()) {
    if (!stack.back()) {
      stack.pop_back();
      std::shared_ptr<Node> node = std::move(stack.back());
      stack.pop_back();
      if (!visitNode(visit, node)) return;
      continue;
    }
    std::shared_ptr<Node> node = stack.back();
    stack.emplace_back();
    node->pushLinks(order, [&stack](const std::shared_ptr<Node>& link) { stack.push_back(link); });
  }
}

}  // namespace vexor
