#pragma once
// Planner tests build program-flow trees directly: waves in a back wavetable,
// nodes linked by hand, and a planner over them.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "ir/AsmList.h"
#include "ir/Listing.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"
#include "waveforms/WavetableIR.h"

#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vexor::testing {

using NodePtr = std::shared_ptr<Node>;
using NodeType = Node::NodeType;

class PlannerBuilder {
 public:
  // Any core kind, configured as the driver does: fixed placement on kinds
  // 2, 16 and 32, FIFO play mode on kind 2 (kind 1: 131072-byte cache; kind
  // 2: 1 MiB). Resets the compilation's counters.
  explicit PlannerBuilder(AwgDeviceType kind = AwgDeviceType::Doravi);

  // A wave of `samples` per channel.
  std::shared_ptr<WaveformIR> addWave(const std::string& name, std::size_t samples,
                                      uint16_t channels = 1);
  // A node of the next placeholder id, concerning `wave` on core 0.
  NodePtr node(NodeType type, const std::string& wave = "");
  NodePtr play(const std::string& wave, int32_t length = 0) {
    auto n = node(NodeType::play, wave);
    n->length = length;
    return n;
  }
  NodePtr setvar(int reg) {
    auto n = node(NodeType::setvar);
    n->indexOffsetReg = AsmRegister(reg);
    return n;
  }
  NodePtr loop(const NodePtr& body);
  NodePtr branch(const std::vector<NodePtr>& alternatives);
  // Links the nodes one after another (each already a chain); returns the
  // first.
  static NodePtr chain(std::initializer_list<NodePtr> nodes);
  // Appends the chain to the root's chain.
  void program(std::initializer_list<NodePtr> nodes);

  // The planner over the waves added so far and the root, with an
  // instruction emitter for the kind.
  Prefetch& makePlanner();
  // The planner's contract up to and including placeLoads: tree
  // preparation, the wavetable's used waves, indices, sizes and addresses
  // (FIFO resident waves included), then the load placement.
  Prefetch& plan();
  // One empty entry per placeholder id given out so far (id 0 is the root),
  // each at the source line of its id and commented "#<id>".
  AsmList placeholderList() const;
  // plan(), then the emission over placeholderList(), as listing(..., bareListing).
  std::vector<std::string> emit();

  AWGCompilerConfig config;
  const DeviceConstants& constants;
  WavetableIR::Manager manager;
  std::shared_ptr<WavetableIR> table;
  NodePtr root;
  std::vector<std::string> warnings;
  std::shared_ptr<AsmCommands> commands;
  std::unique_ptr<Prefetch> planner;
  int32_t nextAsmId = 1;
};

// "R<n>".
std::string reg(AsmRegister r);

// The tree's shape in one line: "L:a P:a loop(S5 P:b) br(P:c | -)".
std::string describe(const NodePtr& first);
// The shape with placeholder ids, the plays each load serves, the load each
// play uses and their planner state: two trees planned alike print alike.
std::string describeFull(const Prefetch& planner, const NodePtr& first);
// Every node reached has the node that links to it as parent.
void expectParentsConsistent(const NodePtr& root);
// A random program: plays of a few waves (some empty, some beyond the
// cache, some with an index register or a given length), index settings,
// rate changes, loops, branches and syncs.
void randomProgram(PlannerBuilder& b, std::mt19937& random);
// The nodes of the tree in walk order (next, alternatives, body).
// Appends n to the chain from `first` to `last` (both empty for a new chain).
void appendToChain(NodePtr& first, NodePtr& last, const NodePtr& n);

std::vector<NodePtr> allNodes(const NodePtr& root);

}  // namespace vexor::testing
