#include "ir/Node.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/JsonFields.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vexor {

thread_local int32_t Node::idCounter_ = 0;

namespace {

// A slab starts with the count of its blocks still in use, plus one while
// its thread still cuts blocks from it; blocks find their slab by masking
// their address, as slabs are aligned to their size.
constexpr std::size_t kSlabSize = std::size_t{32} * 1024;
constexpr std::size_t kBlockAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

struct SlabHeader {
  std::atomic<std::size_t> live;
};
constexpr std::size_t kHeaderSize = (sizeof(SlabHeader) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;

void releaseSlab(SlabHeader* slab) noexcept {
  if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    slab->~SlabHeader();
    ::operator delete(static_cast<void*>(slab), kSlabSize, std::align_val_t{kSlabSize});
  }
}

// The slab this thread cuts blocks from.
struct SlabCursor {
  SlabHeader* slab = nullptr;
  char* next = nullptr;
  char* end = nullptr;

  SlabCursor() = default;
  SlabCursor(const SlabCursor&) = delete;
  SlabCursor& operator=(const SlabCursor&) = delete;
  ~SlabCursor() {
    if (slab != nullptr) releaseSlab(slab);
  }

  // The new slab is taken before the old one is let go: a refused
  // allocation leaves the cursor on a slab it still holds.
  void open() {
    char* memory = static_cast<char*>(::operator new(kSlabSize, std::align_val_t{kSlabSize}));
    if (slab != nullptr) releaseSlab(slab);
    slab = new (memory) SlabHeader{1};
    next = memory + kHeaderSize;
    end = memory + kSlabSize;
  }
};

thread_local SlabCursor slabCursor;

}  // namespace

// The address sanitizer sees every node on the heap of its own, so that a
// node used after its release is caught.
void* Node::Slabs::take(std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  return ::operator new(size);
#else
  size = (size + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
  SlabCursor& cursor = slabCursor;
  if (cursor.slab == nullptr || static_cast<std::size_t>(cursor.end - cursor.next) < size) {
    cursor.open();
  }
  void* block = cursor.next;
  cursor.next += size;
  cursor.slab->live.fetch_add(1, std::memory_order_relaxed);
  return block;
#endif
}

void Node::Slabs::give(void* block) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ::operator delete(block);
#else
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  releaseSlab(reinterpret_cast<SlabHeader*>(address & ~(std::uintptr_t{kSlabSize} - 1)));
#endif
}

namespace {

struct TypeName {
  Node::NodeType type;
  const char* name;
};

// Sized from its rows: a row left out cannot leave an empty name behind.
constexpr auto kTypeNames = std::to_array<TypeName>({
    {Node::NodeType::load, "load"},
    {Node::NodeType::play, "play"},
    {Node::NodeType::branch, "branch"},
    {Node::NodeType::loop, "loop"},
    {Node::NodeType::setvar, "setvar"},
    {Node::NodeType::rate, "rate"},
    {Node::NodeType::lock, "lock"},
    {Node::NodeType::unlock, "unlock"},
    {Node::NodeType::sync_doravi, "sync_doravi"},
    {Node::NodeType::table, "table"},
    {Node::NodeType::dummyplay, "dummyplay"},
    {Node::NodeType::setprecomp, "setprecomp"},
    {Node::NodeType::sync_kaltor, "sync_kaltor"},
    {Node::NodeType::plainload, "plainload"},
    {Node::NodeType::awg_ready, "awg_ready"},
});

std::size_t slotCount(int32_t deviceCount) {
  if (deviceCount < 0) {
    VX_THROW(std::length_error("negative number of device slots"));
  }
  return static_cast<std::size_t>(deviceCount);
}

bool isLoopOrBranch(const Node& n) {
  return n.type == Node::NodeType::loop || n.type == Node::NodeType::branch;
}

// The node at whose placeholder a node swapped in front of `a` is emitted:
// the nearest of `a` and its ancestors that is neither a loop nor a branch.
// Empty when the walk runs out of parents first.
std::shared_ptr<Node> emissionAnchor(std::shared_ptr<Node> a) {
  while (a && isLoopOrBranch(*a)) {
    a = a->parent.lock();
  }
  return a;
}

// A link as the JSON names it: the node number, -1 for none.
int32_t linkId(const std::shared_ptr<Node>& n) { return n ? n->nodeId : -1; }

int32_t registerNumber(const AsmRegister& reg) { return reg.isValid() ? int(reg) : -1; }

// A signed JSON integer cut to the 32 bits the node stores.
int32_t int32Member(const boost::json::object& object, const char* key) {
  return static_cast<int32_t>(detail::jsonSigned(detail::jsonMember(object, key)));
}

std::vector<std::optional<std::string>> waveNames(const boost::json::value& json) {
  std::vector<std::optional<std::string>> names;
  for (const auto& element : detail::jsonArray(json)) {
    std::string name = detail::jsonString(element);
    names.push_back(name.empty() ? std::nullopt : std::optional<std::string>(std::move(name)));
  }
  return names;
}

// The node a link number names; -1 and a number without node give none, the
// latter with a note on stdout.
std::shared_ptr<Node> resolveLink(const Node::NodesById& nodes, const boost::json::value& json) {
  const int64_t id = detail::jsonSigned(json);
  if (id == -1) return nullptr;
  if (id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max()) {
    const auto it = nodes.find(static_cast<int32_t>(id));
    if (it != nodes.end()) return it->second;
  }
  std::cout << "attempting to install ptr to  node " << id << " which is not present." << std::endl;
  return nullptr;
}

}  // namespace

namespace {

// The next node number. Counted in unsigned 32-bit arithmetic: the counter is
// never reset, and a long-lived process would otherwise overflow a signed
// increment; past 2^31 - 1 the numbers go on from -2^31.
int32_t nextNodeId() {
  const int32_t id = Node::idCounter_;
  Node::idCounter_ = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u);
  return id;
}

}  // namespace

Node::Node(NodeType type, int32_t asmId, int32_t deviceCount)
    : nodeId(nextNodeId()), asmId(asmId), wavesPerDev(slotCount(deviceCount)), type(type) {}

Node::Node(int32_t nodeId, int32_t asmId, std::vector<std::optional<std::string>> wavesPerDev,
           int32_t deviceIndex, NodeType type, PlayConfig config, PlayConfig currentCwvf,
           AsmRegister indexOffsetReg, int32_t length, AsmRegister lengthReg, int32_t tableIndex,
           std::shared_ptr<Node> next, std::vector<std::shared_ptr<Node>> branches,
           std::shared_ptr<Node> loop, std::weak_ptr<Node> parent, int32_t globalRate,
           uint32_t defaultPrecompFlags, bool loopBodyRunsAtLeastOnce,
           bool branchMaySkipAllBodies, int32_t trig)
    : nodeId(nodeId),
      asmId(asmId),
      wavesPerDev(std::move(wavesPerDev)),
      deviceIndex(deviceIndex),
      type(type),
      config(config),
      currentCwvf(currentCwvf),
      indexOffsetReg(indexOffsetReg),
      length(length),
      lengthReg(lengthReg),
      tableIndex(tableIndex),
      next(std::move(next)),
      branches(std::move(branches)),
      loop(std::move(loop)),
      parent(std::move(parent)),
      globalRate(globalRate),
      defaultPrecompFlags(defaultPrecompFlags),
      loopBodyRunsAtLeastOnce(loopBodyRunsAtLeastOnce),
      branchMaySkipAllBodies(branchMaySkipAllBodies),
      trig(trig) {}

namespace {

// Releases the nodes below `top` that only these links own, one at a time
// and without taking memory: a node's destructor may run while a compile
// unwinds from a refused allocation, where asking for more would end the
// process. The nodes are walked by rotation: the next links of the nodes
// on the way form the path still to release; a node with a child of its own
// in its loop or a branch steps down onto that path, and the child's next
// takes the child's place. Each rotation takes one node out of the
// subtrees beside the path, so the walk is linear. A child that others hold
// as well (the list entries hold the nodes of the tree) only loses a
// reference.
void releaseBelow(std::shared_ptr<Node> top) noexcept {
  std::shared_ptr<Node> current = std::move(top);
  while (current) {
    if (current.use_count() > 1) return;  // the reference goes, the node stays
    Node& node = *current;
    std::shared_ptr<Node>* aside = nullptr;
    if (node.loop && node.loop.use_count() > 1) node.loop.reset();
    if (node.loop) {
      aside = &node.loop;
    } else {
      auto& branches = node.branches;
      while (!branches.empty() && (!branches.back() || branches.back().use_count() > 1)) branches.pop_back();
      if (!branches.empty()) aside = &branches.back();
    }
    if (aside == nullptr) {
      // Nothing left beside the path: the node goes with no child below it.
      std::shared_ptr<Node> next = std::move(node.next);
      current = std::move(next);
      continue;
    }
    std::shared_ptr<Node> child = std::move(*aside);
    *aside = std::move(child->next);
    child->next = std::move(current);
    current = std::move(child);
  }
}

}  // namespace

// A long chain would otherwise be destroyed by one nested destructor call per
// node: the children are released by a walk instead. Most nodes die with no
// children left, taken by the walk already, or with children others hold.
Node::~Node() {
  const auto ownedHere = [](const std::shared_ptr<Node>& child) { return child.use_count() == 1; };
  if (ownedHere(next)) releaseBelow(std::move(next));
  if (ownedHere(loop)) releaseBelow(std::move(loop));
  for (std::shared_ptr<Node>& branch : branches) {
    if (ownedHere(branch)) releaseBelow(std::move(branch));
  }
}

namespace {

// updateParent on references, for callers whose arguments are locals or
// links that the relinking cannot overwrite: each copy of a shared pointer
// would cost a counted reference. swap keeps the copies, as its arguments
// may be the very links it rewrites.
void relink(const std::shared_ptr<Node>& parent, const std::shared_ptr<Node>& oldChild,
            const std::shared_ptr<Node>& newChild) {
  if (!parent) return;
  if (parent->next == oldChild) {
    parent->next = newChild;
  } else if (parent->type == Node::NodeType::branch) {
    auto& branches = parent->branches;
    auto it = std::find(branches.begin(), branches.end(), oldChild);
    if (it != branches.end()) {
      if (newChild) {
        *it = newChild;
      } else {
        branches.erase(it);
      }
    }
  } else if (parent->loop == oldChild) {
    parent->loop = newChild;
  }
  if (newChild) newChild->parent = parent;
}

}  // namespace

void Node::updateParent(std::shared_ptr<Node> parent, std::shared_ptr<Node> oldChild,
                        std::shared_ptr<Node> newChild) {
  relink(parent, oldChild, newChild);
}

void Node::insertBefore(const std::shared_ptr<Node>& at, const std::shared_ptr<Node>& n) {
  // A copy: relinking may rewrite the link `at` refers to.
  std::shared_ptr<Node> self = at;
  std::shared_ptr<Node> owner = self->parent.lock();
  n->next = self;
  n->parent = owner;
  relink(owner, self, n);
  self->parent = n;
}

void Node::remove(std::shared_ptr<Node>& n) {
  if (!n) return;
  // Work on a copy: relinking below may rewrite whatever `n` refers to.
  std::shared_ptr<Node> node = n;
  std::shared_ptr<Node> owner = node->parent.lock();
  if (node->next) {
    if (owner) {
      node->next->parent = owner;
      relink(owner, node, node->next);
    }
    node->next.reset();
  } else if (owner) {
    relink(owner, node, nullptr);
  }
  if (node->loop) {
    // A copy again, so the relinked loop body is not reset afterwards.
    std::shared_ptr<Node> body = node->loop;
    remove(body);
  }
  for (;;) {
    auto it = std::find_if(node->branches.begin(), node->branches.end(),
                           [](const std::shared_ptr<Node>& b) { return b != nullptr; });
    if (it == node->branches.end()) break;
    std::shared_ptr<Node> alternative = std::move(*it);
    it->reset();
    remove(alternative);
  }
  n.reset();
}

void Node::swap(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) {
  const std::shared_ptr<Node> bParent = b ? b->parent.lock() : nullptr;
  const bool linked = b && (bParent ? bParent == a : !a);
  if (!linked) {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(
        ErrorMessageT::prefetchError, errMsg[ErrorMessageT::swapUnlinkedNodes])));
  }
  // Nothing to exchange with: relinking would only cut b's successors off.
  if (!a) return;
  if (auto anchor = emissionAnchor(a); anchor && anchor->asmId > 0) {
    b->asmId = anchor->asmId;
  }
  const std::shared_ptr<Node> owner = a->parent.lock();
  const std::shared_ptr<Node> after = b->next;
  updateParent(owner, a, b);
  updateParent(b, after, a);
  updateParent(a, b, after);
}

std::shared_ptr<Node> Node::last(std::shared_ptr<Node> n) {
  while (n && n->next) {
    n = n->next;
  }
  return n;
}

std::shared_ptr<Node> Node::clone() const {
  auto copy = make(type, asmId, static_cast<int32_t>(wavesPerDev.size()));
  copy->deviceIndex = deviceIndex;
  copy->wavesPerDev = wavesPerDev;
  copy->play = play;
  copy->indexOffsetReg = indexOffsetReg;
  copy->lengthReg = lengthReg;
  copy->trig = trig;
  return copy;
}

// A play link whose node is gone is written as -1, so the list keeps its
// length and reads back with an empty link in that place.
boost::json::object Node::toJson(const DenseNumbering& dense) const {
  boost::json::array waves;
  for (const auto& wave : wavesPerDev) waves.emplace_back(wave.value_or(""));
  boost::json::array plays;
  for (const auto& p : play) plays.emplace_back(linkId(p.lock()));
  boost::json::array branchIds;
  for (const auto& b : branches) branchIds.emplace_back(linkId(b));
  // An entry that is gone (erased with the code after an unconditional
  // jump) writes no line to be named. Only nodes that left the tree with it
  // name one (the parts of a loop whose placeholder was erased), and the
  // planner never looks for them: such a node names none (-1), a number no
  // entry holds.
  const auto asmIndex = dense.find(asmId);
  const int32_t asmIndexWritten = asmIndex == dense.end() ? -1 : asmIndex->second;
  return {
      {"nodeId", nodeId},
      {"asmId", asmIndexWritten},
      {"wavesPerDev", std::move(waves)},
      {"deviceIndex", deviceIndex},
      {"type", typeName(type)},
      {"length", length},
      {"lengthReg", registerNumber(lengthReg)},
      {"indexOffsetReg", registerNumber(indexOffsetReg)},
      {"tableIndex", tableIndex},
      {"play", std::move(plays)},
      {"next", linkId(next)},
      {"branches", std::move(branchIds)},
      {"loop", linkId(loop)},
      {"parent", linkId(parent.lock())},
      {"globalRate", globalRate},
      {"defaultPrecompFlags", defaultPrecompFlags},
      {"loopBodyRunsAtLeastOnce", loopBodyRunsAtLeastOnce},
      {"branchMaySkipAllBodies", branchMaySkipAllBodies},
      {"trig", trig},
      {"config", config.toJson()},
      {"currentCwvf", currentCwvf.toJson()},
  };
}

// The keys are read one after the other in this order, so the first problem
// in it is the one reported.
std::shared_ptr<Node> Node::fromJson(const boost::json::value& json) {
  using namespace detail;
  const auto& object = jsonObject(json);
  auto waves = waveNames(jsonMember(object, "wavesPerDev"));
  const int32_t nodeId = int32Member(object, "nodeId");
  const int32_t asmId = int32Member(object, "asmId");
  const int32_t deviceIndex = int32Member(object, "deviceIndex");
  const NodeType type = str2type(jsonString(jsonMember(object, "type")));
  const PlayConfig config = PlayConfig::fromJson(jsonMember(object, "config"));
  const PlayConfig currentCwvf = PlayConfig::fromJson(jsonMember(object, "currentCwvf"));
  const AsmRegister indexOffsetReg(int32Member(object, "indexOffsetReg"));
  const int32_t length = int32Member(object, "length");
  const AsmRegister lengthReg(int32Member(object, "lengthReg"));
  const int32_t tableIndex = int32Member(object, "tableIndex");
  const int32_t globalRate = int32Member(object, "globalRate");
  const auto precompFlags =
      static_cast<uint32_t>(jsonUnsigned(jsonMember(object, "defaultPrecompFlags")));
  const bool runsAtLeastOnce = jsonBool(jsonMember(object, "loopBodyRunsAtLeastOnce"));
  const bool maySkipAll = jsonBool(jsonMember(object, "branchMaySkipAllBodies"));
  const int32_t trig = int32Member(object, "trig");
  return make(nodeId, asmId, std::move(waves), deviceIndex, type, config,
                                currentCwvf, indexOffsetReg, length, lengthReg, tableIndex,
                                nullptr, std::vector<std::shared_ptr<Node>>{}, nullptr,
                                std::weak_ptr<Node>{}, globalRate, precompFlags, runsAtLeastOnce,
                                maySkipAll, trig);
}

// All five link keys are looked up before any link is touched.
void Node::installPointers(const NodesById& nodes, const boost::json::value& json) {
  using namespace detail;
  const auto& object = jsonObject(json);
  const auto& plays = jsonArray(jsonMember(object, "play"));
  const auto& nextId = jsonMember(object, "next");
  const auto& branchIds = jsonArray(jsonMember(object, "branches"));
  const auto& loopId = jsonMember(object, "loop");
  const auto& parentId = jsonMember(object, "parent");
  for (const auto& id : plays) play.push_back(resolveLink(nodes, id));
  next = resolveLink(nodes, nextId);
  for (const auto& id : branchIds) branches.push_back(resolveLink(nodes, id));
  loop = resolveLink(nodes, loopId);
  parent = resolveLink(nodes, parentId);
}

std::string Node::toString() const {
  return "Node (asm id " + std::to_string(asmId) + ", type " + typeName(type) + ")";
}

const std::string& Node::typeName(NodeType type) {
  static const std::array<std::string, kTypeNames.size()> names = [] {
    std::array<std::string, kTypeNames.size()> result;
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) result[i] = kTypeNames[i].name;
    return result;
  }();
  static const std::string unknown = "unknown";
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    if (kTypeNames[i].type == type) return names[i];
  }
  return unknown;
}

Node::NodeType Node::str2type(const std::string& name) {
  for (const auto& entry : kTypeNames) {
    if (name == entry.name) return entry.type;
  }
  VX_THROW(std::out_of_range("unordered_map::at: key not found"));
}

}  // namespace vexor
