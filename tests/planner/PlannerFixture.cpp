/*
 * Builds planner test programs by hand and runs the planner over them. PlannerBuilder fixes a
 * configuration for a device kind, collects waves in its manager and hands out nodes with rising
 * placeholder ids, and its linking helpers set each linked node's parent. Waves and the program
 * must be in place before makePlanner, which builds a fresh wavetable, emitter and Prefetch each
 * time it is called. plan and emit run the planner's steps in a fixed order. The helpers below
 * print trees as text, list their nodes and check parent links.
 */
#include "PlannerFixture.h"

#include "ir/CompileCounters.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <utility>

namespace vexor::testing {

namespace {

// Waveform records keep a reference to their constants: made once per kind.
const DeviceConstants& constantsOf(AwgDeviceType kind) {
  // The map lives for the whole process, and std::map never moves its elements on insertion, so a
  // returned reference stays valid as other kinds are added.
  static std::map<AwgDeviceType, DeviceConstants> made;
  auto found = made.find(kind);
  if (found == made.end()) found = made.emplace(kind, getDeviceConstants(kind)).first;
  return found->second;
}

// Only these three kinds get fixed FIFO placement; every other kind leaves fifoAllocation false.
bool fixedPlacementOf(AwgDeviceType kind) {
  return kind == AwgDeviceType::Kaltor || kind == AwgDeviceType::MusaroSg ||
         kind == AwgDeviceType::MusaroSgNx;
}

// Returns null when deviceIndex is outside wavesPerDev or that entry holds no name. The pointer
// refers into the node, so it is valid only while the node lives.
const std::optional<std::string>* ownName(const Node& n) {
  if (n.deviceIndex < 0 || static_cast<std::size_t>(n.deviceIndex) >= n.wavesPerDev.size()) {
    return nullptr;
  }
  const auto& name = n.wavesPerDev[static_cast<std::size_t>(n.deviceIndex)];
  return name ? &name : nullptr;
}

// One short token per node: a letter and ":wave" when the node names its own wave ("P:a"), or "P"
// without one; setvar shows its index register's number instead ("S100"); any other type prints
// its type name.
std::string token(const Node& n) {
  const auto* name = ownName(n);
  const std::string wave = name ? ":" + **name : "";
  switch (n.type) {
    case NodeType::load: return "L" + wave;
    case NodeType::play: return "P" + wave;
    case NodeType::table: return "T" + wave;
    case NodeType::setvar: return "S" + std::to_string(static_cast<int>(n.indexOffsetReg));
    case NodeType::sync_doravi: return "sync";
    case NodeType::lock: return "lock" + wave;
    case NodeType::unlock: return "unlock" + wave;
    case NodeType::dummyplay: return "D" + wave;
    default: return Node::typeName(n.type);
  }
}

using Decorate = std::function<std::string(const Node&)>;

// Follows the next links, separating tokens with spaces. The decoration comes right after each
// token, before any parentheses; a loop's body follows in parentheses, and a branch's alternatives
// are joined by " | ", an empty alternative printing "-".
std::string describeWith(const NodePtr& first, const Decorate& decorate) {
  std::string text;
  for (NodePtr n = first; n; n = n->next) {
    if (!text.empty()) text += " ";
    text += token(*n) + decorate(*n);
    if (n->type == NodeType::loop) text += "(" + describeWith(n->loop, decorate) + ")";
    if (n->type == NodeType::branch) {
      text += "(";
      for (std::size_t i = 0; i < n->branches.size(); ++i) {
        if (i) text += " | ";
        text += n->branches[i] ? describeWith(n->branches[i], decorate) : "-";
      }
      text += ")";
    }
  }
  return text;
}

}  // namespace

// Counters are reset first so each builder starts a compilation afresh. The root takes id 0, which
// is why nextAsmId starts at 1.
PlannerBuilder::PlannerBuilder(AwgDeviceType kind) : constants(constantsOf(kind)) {
  CompileCounters::reset();
  config.deviceType = kind;
  config.fifoAllocation = fixedPlacementOf(kind);
  config.fifoMode = constants.fifoPlayMode;
  config.channelGrouping = 1;
  config.deviceNumber = 0;
  root = std::make_shared<Node>(NodeType::load, 0, config.channelGrouping);
}

// The signal holds samples * channels zero values, so 64 samples on 2 channels give 128 values.
// The wave goes into the manager that makePlanner hands to the wavetable.
std::shared_ptr<WaveformIR> PlannerBuilder::addWave(const std::string& name, std::size_t samples,
                                                    uint16_t channels) {
  WaveformFront front(name, Waveform::File::Type::GEN, constants);
  front.signal = Signal(samples * channels, 0.0, 0, channels);
  front.load = true;  // as a play marks it
  auto wave = std::make_shared<WaveformIR>(std::make_shared<Waveform>(std::move(front)));
  manager.insertWaveform(wave);
  return wave;
}

// An empty name leaves wavesPerDev unset, so ownName finds nothing and the token shows no wave.
NodePtr PlannerBuilder::node(NodeType type, const std::string& wave) {
  auto n = std::make_shared<Node>(type, nextAsmId++, config.channelGrouping);
  if (!wave.empty()) {
    n->wavesPerDev.set(0, wave);
    n->deviceIndex = 0;
  }
  return n;
}

NodePtr PlannerBuilder::loop(const NodePtr& body) {
  auto n = node(NodeType::loop);
  n->loop = body;
  // A missing body is allowed; only an existing one gets the loop as parent.
  if (body) body->parent = n;
  return n;
}

NodePtr PlannerBuilder::branch(const std::vector<NodePtr>& alternatives) {
  auto n = node(NodeType::branch);
  n->branches = alternatives;
  for (const auto& a : alternatives) {
    if (a) a->parent = n;
  }
  return n;
}

// Each later chain is hung behind the last node of everything linked so far, and its head gets
// that node as parent; an empty list returns null.
NodePtr PlannerBuilder::chain(std::initializer_list<NodePtr> nodes) {
  NodePtr first;
  NodePtr last;
  for (const NodePtr& n : nodes) {
    if (last) {
      NodePtr end = Node::last(last);
      end->next = n;
      n->parent = end;
    } else {
      first = n;
    }
    last = n;
  }
  return first;
}

// Repeated calls keep extending the root's chain, in call order.
void PlannerBuilder::program(std::initializer_list<NodePtr> nodes) {
  NodePtr body = chain(nodes);
  NodePtr end = Node::last(root);
  end->next = body;
  body->parent = end;
}

// Both the emitter and the planner report warnings into the same list. The callbacks capture this,
// so the builder must outlive them and stay at the same address.
Prefetch& PlannerBuilder::makePlanner() {
  table = std::make_shared<WavetableIR>(manager, constants, config.memoryOffset, 0,
                                        boost::filesystem::path(), std::weak_ptr<CancelCallback>());
  auto front = std::make_shared<WavetableFront>(constants, config.memoryOffset, 0,
                                                boost::filesystem::path());
  commands = std::make_shared<AsmCommands>(
      config, front, [this](const std::string& text) { warnings.push_back(text); });
  planner = std::make_unique<Prefetch>(
      config, constants, commands, root, table,
      [this](const std::string& text) { warnings.push_back(text); },
      std::weak_ptr<CancelCallback>());
  return *planner;
}

// Used waves are set before indices are assigned; allocation sizes and fixed waves are handled
// only in FIFO mode, and fixed placement reaches updateWaveforms only when FIFO mode and
// fifoAllocation are both set. Load placement comes last.
Prefetch& PlannerBuilder::plan() {
  Prefetch& p = makePlanner();
  p.preparePlays();
  table->setUsedWaveforms(p.getUsedWavesForDevice(static_cast<uint64_t>(config.deviceNumber)));
  table->assignWaveIndexImplicit();
  table->alignWaveformSizes();
  if (config.fifoMode) {
    table->assignWaveformAllocationSizes();
    p.determineFixedWaves();
  }
  table->updateWaveforms(config.fifoMode && config.fifoAllocation, constants.mappedWaveforms);
  p.placeLoads();
  return p;
}

// Ids run from 0 up to the last one given out, in ascending order.
AsmList PlannerBuilder::placeholderList() const {
  AsmList list;
  for (int32_t id = 0; id < nextAsmId; ++id) {
    AsmList::Asm entry(id);
    entry.id = id;
    entry.instruction.comment = "#" + std::to_string(id);
    list.append(entry);
  }
  return list;
}

std::vector<std::string> PlannerBuilder::emit() {
  Prefetch& p = plan();
  return listing(p.fillInPlaceholders(placeholderList()), bareListing);
}

std::string reg(AsmRegister r) { return "R" + std::to_string(int(r)); }

std::string describe(const NodePtr& first) {
  return describeWith(first, [](const Node&) { return std::string(); });
}

// After "@id", planner state in braces when the node has any, a load's live plays as "[3;4;]" with
// expired ones skipped, and "<id" for the load a node uses.
std::string describeFull(const Prefetch& planner, const NodePtr& first) {
  return describeWith(first, [&](const Node& n) {
    std::ostringstream out;
    out << "@" << n.asmId;
    // A pointer that owns nothing: the planner finds a node's state by address.
    const NodePtr self(NodePtr(), const_cast<Node*>(&n));
    if (planner.hasState(self)) {
      const auto& s = planner.existingState(self);
      out << "{" << s.cacheAddressReg << "," << s.waveAddressReg << "," << s.playState << ","
          << s.loopHoists << "," << s.splitCount << "}";
    }
    if (n.type == NodeType::load) {
      out << "[";
      for (const auto& p : n.play) {
        if (auto play = p.lock()) out << play->asmId << ";";
      }
      out << "]";
    }
    if (auto load = n.loadNode.lock()) out << "<" << load->asmId;
    return out.str();
  });
}

void randomProgram(PlannerBuilder& b, std::mt19937& random) {
  // "unknown" is never added as a wave, and "z" and "y" have no samples.
  const char* waves[] = {"a", "b", "z", "y", "big", "unknown"};
  b.addWave("a", 64);
  b.addWave("b", 40000);
  b.addWave("z", 0);
  b.addWave("y", 0);
  b.addWave("big", 80000);
  std::function<NodePtr(int)> chainOf = [&](int depth) {
    NodePtr first, last;
    // Each chain holds 1 to 7 nodes.
    const int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
      NodePtr n;
      // Out of 20 picks: 0–9 play, 10–11 setvar, 12–13 rate, 14 sync, 15–16 loop and 17–19 branch
      // below depth 3; at depth 3 a loop or branch pick becomes a play of "z".
      const unsigned pick = random() % 20;
      if (pick < 10) {
        const std::string wave = waves[random() % 6];
        n = b.play(wave);
        // Index register 100 or 101, the same two setvar draws from.
        if (random() % 4 == 0) n->indexOffsetReg = AsmRegister(static_cast<int>(random() % 2) + 100);
        if (random() % 6 == 0) n->length = static_cast<int32_t>(random() % 90000);
        // The type changes after the wave is set, so a table node keeps the wave it was made with.
        if (random() % 10 == 0) n->type = NodeType::table;
      } else if (pick < 12) {
        n = b.setvar(static_cast<int>(random() % 2) + 100);
      } else if (pick < 14) {
        n = b.node(NodeType::rate);
      } else if (pick < 15) {
        n = b.node(NodeType::sync_doravi);
      } else if (pick < 17 && depth < 3) {
        n = b.loop(chainOf(depth + 1));
      } else if (depth < 3) {
        // Left and right are built in separate statements, so the draws happen in a fixed order
        // and a given seed always yields the same program.
        NodePtr left = chainOf(depth + 1);
        NodePtr right = chainOf(depth + 1);
        n = b.branch({left, right});
      } else {
        n = b.play("z");
      }
      appendToChain(first, last, n);
    }
    return first;
  };
  b.program({chainOf(0)});
}

void appendToChain(NodePtr& first, NodePtr& last, const NodePtr& n) {
  if (last) {
    last->next = n;
    n->parent = last;
  } else {
    first = n;
  }
  last = n;
}

// Null links are skipped. The stack pops the last push first, so a node's loop body is visited
// before its alternatives, and those before its next.
std::vector<NodePtr> allNodes(const NodePtr& root) {
  std::vector<NodePtr> nodes;
  std::vector<NodePtr> stack{root};
  while (!stack.empty()) {
    NodePtr n = stack.back();
    stack.pop_back();
    if (!n) continue;
    nodes.push_back(n);
    stack.push_back(n->next);
    for (const auto& a : n->branches) stack.push_back(a);
    stack.push_back(n->loop);
  }
  return nodes;
}

// A failure message names the child's token and its expected parent's.
void expectParentsConsistent(const NodePtr& root) {
  for (const NodePtr& n : allNodes(root)) {
    auto check = [&](const NodePtr& child) {
      if (!child) return;
      EXPECT_EQ(child->parent.lock(), n) << token(*child) << " under " << token(*n);
    };
    check(n->next);
    check(n->loop);
    for (const auto& a : n->branches) check(a);
  }
}

}  // namespace vexor::testing
