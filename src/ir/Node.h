#pragma once
// One step of the program-flow tree that code generation builds beside the
// instruction list: a play, a loop, a branch, a load and so on. Every node
// belongs to one placeholder entry of the list, whose place its instructions
// take once the wave memory planner has run. Nodes are always held by shared
// ownership; `next`, `branches` and `loop` own the nodes below, `parent`,
// `loadNode` and `play` never own.

#include "ir/AsmRegister.h"
#include "ir/PlayConfig.h"

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor {

class Node : public std::enable_shared_from_this<Node> {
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

  // Node numbers of this thread: never reset by a compilation, so they keep
  // rising across the compilations run on one thread.
  static thread_local int32_t idCounter_;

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

  // Puts `n` immediately in front of this node, in whatever kind of link
  // held this node. Throws std::bad_weak_ptr when this node is not shared.
  void insertBefore(const std::shared_ptr<Node>& n);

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

  // A new node (fresh number) of the same kind and placeholder, with the
  // wave slots, play list, registers and trigger value of this one; every
  // other field keeps its default.
  std::shared_ptr<Node> clone() const;

  // The JSON object of the node: links as node numbers (-1 for none), its
  // placeholder entry as its dense index, which must be in `dense`
  // (std::out_of_range otherwise).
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
  std::vector<std::optional<std::string>> wavesPerDev;
  int32_t deviceIndex = -1;
  NodeType type;
  PlayConfig config;
  PlayConfig currentCwvf;
  AsmRegister indexOffsetReg{-1};
  int32_t length = 0;
  AsmRegister lengthReg{-1};
  int32_t tableIndex = -1;
  std::vector<std::weak_ptr<Node>> play;
  std::shared_ptr<Node> next;
  std::vector<std::shared_ptr<Node>> branches;
  std::shared_ptr<Node> loop;
  std::weak_ptr<Node> parent;
  int32_t globalRate = -1;
  uint32_t defaultPrecompFlags = 0;
  bool loopBodyRunsAtLeastOnce = false;
  bool branchMaySkipAllBodies = false;
  int32_t trig = 0;
};

}  // namespace vexor
