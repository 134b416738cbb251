// The debug listing of the planned tree.

#include "device/AWGCompilerConfig.h"
#include "foundation/AddressImpl.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <string>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

using Address = AddressImpl<uint32_t>;

// Restores the stream's number format however the print ends.
class FormatGuard {
 public:
  explicit FormatGuard(std::ostream& out) : out(out), flags(out.flags()), fill(out.fill()) {}
  ~FormatGuard() {
    out.flags(flags);
    out.fill(fill);
  }
  FormatGuard(const FormatGuard&) = delete;
  FormatGuard& operator=(const FormatGuard&) = delete;

 private:
  std::ostream& out;
  std::ios_base::fmtflags flags;
  char fill;
};

std::string spaces(int32_t count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

}  // namespace

// One step of the listing: a piece of text when `text` is set, else a node
// printed at an indent.
struct Prefetch::PrintStep {
  NodePtr node;
  int32_t indent = 0;
  std::string text;
};

// Writes the tree with an explicit list of pending steps rather than
// recursing, so long programs print without deepening the native stack.
void Prefetch::print(std::ostream& out, const NodePtr& node, int32_t indent) const {
  FormatGuard guard(out);
  out << std::hex;
  std::vector<PrintStep> pending{{node ? node : root, indent, {}}};
  while (!pending.empty()) {
    PrintStep step = std::move(pending.back());
    pending.pop_back();
    if (!step.text.empty()) {
      out << step.text;
      continue;
    }
    const NodePtr& n = step.node;
    if (!n) continue;
    out << "[" << std::setw(8) << Address(n->config.suppress) << "]" << spaces(step.indent);
    printLine(out, n, step.indent, pending);
  }
}

// The rest of the node's line, then queues what follows it: its alternatives
// or loop body, then its successor. A kind the listing does not know ends its
// chain.
void Prefetch::printLine(std::ostream& out, const NodePtr& self, int32_t indent,
                         std::vector<PrintStep>& pending) const {
  const std::size_t mark = pending.size();
  if (!printOwnLine(out, *self, self, pending, indent)) return;
  // Below whatever the line queued, so the successor prints last.
  pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(mark), PrintStep{self->next, indent, {}});
}

// False for a kind the listing does not know.
bool Prefetch::printOwnLine(std::ostream& out, const Node& n, const NodePtr& self,
                            std::vector<PrintStep>& pending, int32_t indent) const {
  switch (n.type) {
    case NodeType::load:
      printLoad(out, n, self);
      return true;
    case NodeType::play:
    case NodeType::table:
      printPlayOrTable(out, n, self);
      return true;
    case NodeType::plainload:
      printPlainLoad(out, n, self);
      return true;
    case NodeType::branch:
      queueBranches(n, pending, indent);
      return true;
    case NodeType::loop:
      if (n.loop) {
        pending.push_back({n.loop, indent + 2, {}});
        out << "loop\n";
      }
      return true;
    default:
      return printControlNode(out, n);
  }
}

// A load: its wave, split count, cache slot, address register and the plays
// it feeds, then the cache it uses and the memory left free.
void Prefetch::printLoad(std::ostream& out, const Node& n, const NodePtr& self) const {
  const auto* name = ownWaveName(n);
  if (!name) {
    out << "load asmID " << n.asmId << "\n";
    return;
  }
  const PrefetcherNodeState& s = existingState(self);
  out << "load " << **name << " (" << s.splitCount << ")";
  if (s.cachePointer) out << " @ " << s.cachePointer->start;
  out << " with R" << (fixedPlacement() ? s.waveAddressReg : s.cacheAddressReg) << " asmID "
      << n.asmId;
  if (!n.play.empty()) {
    out << " pointing to asmID ";
    for (const auto& entry : n.play) {
      if (NodePtr play = entry.lock()) out << play->asmId << " ";
    }
  }
  out << "(" << Address(getUsedCache(self)) << "," << Address(s.freeMemory) << ")\n";
}

// A play or table entry: its wave, split count, its own and its load's cache
// slot, the address register, rate and precompensation flags.
void Prefetch::printPlayOrTable(std::ostream& out, const Node& n, const NodePtr& self) const {
  const bool isPlay = n.type == NodeType::play;
  const auto* name = ownWaveName(n);
  if (!name) {
    out << (isPlay ? "play\n" : "table\n");
    return;
  }
  const PrefetcherNodeState& s = existingState(self);
  out << (isPlay ? "play " : "table ") << **name << " (" << s.splitCount << ")";
  if (s.cachePointer) out << " @ " << s.cachePointer->start;
  if (NodePtr load = n.loadNode.lock()) {
    const PrefetcherNodeState* loadState = nodeState.find(load.get());
    if (loadState && loadState->cachePointer) out << " @ " << loadState->cachePointer->start;
    out << " (load-asmID " << load->asmId << ")";
  }
  const bool waveRegister = isPlay && fixedPlacement();
  out << " with R" << (waveRegister ? s.waveAddressReg : s.cacheAddressReg) << " asmID "
      << n.asmId << " rate " << n.config.rate << " globalRate " << n.globalRate
      << " precompFlags " << Address(n.config.precompFlags) << "\n";
}

// A load outside the cache: its wave, split count and address register.
void Prefetch::printPlainLoad(std::ostream& out, const Node& n, const NodePtr& self) const {
  const auto* name = ownWaveName(n);
  if (!name) {
    out << "plainload asmID " << n.asmId << "\n";
    return;
  }
  const PrefetcherNodeState& s = existingState(self);
  out << "plainload " << **name << " (" << s.splitCount << ")" << " with R"
      << (fixedPlacement() ? s.waveAddressReg : s.cacheAddressReg) << " asmID " << n.asmId << "\n";
}

// A branch prints nothing itself: each alternative follows a "branch" line,
// queued in reverse so that the first alternative prints first.
void Prefetch::queueBranches(const Node& n, std::vector<PrintStep>& pending, int32_t indent) {
  for (std::size_t i = n.branches.size(); i-- > 0;) {
    if (!n.branches[i]) continue;
    pending.push_back({n.branches[i], indent + 2, {}});
    pending.push_back({nullptr, 0, (i == 0 ? std::string() : spaces(10 + indent)) + "branch\n"});
  }
}

// The one-line kinds without a cached wave; false for a kind the listing
// does not know.
bool Prefetch::printControlNode(std::ostream& out, const Node& n) {
  switch (n.type) {
    case NodeType::setvar:
      out << "setvar  R" << n.indexOffsetReg << " asmID " << n.asmId << "\n";
      return true;
    case NodeType::rate:
      out << "rate " << n.globalRate << "\n";
      return true;
    case NodeType::lock:
    case NodeType::unlock: {
      const auto* name = ownWaveName(n);
      out << (n.type == NodeType::lock ? "lock " : "unlock ") << (name ? **name : std::string())
          << "\n";
      return true;
    }
    case NodeType::sync_doravi:
      out << "sync_doravi\n";
      return true;
    case NodeType::dummyplay:
      out << "dummyPlay asmID " << n.asmId << "\n";
      return true;
    case NodeType::setprecomp:
      out << "setPrecomp " << Address(n.config.precompFlags) << "\n";
      return true;
    case NodeType::sync_kaltor:
      out << "sync_kaltor asmID " << n.asmId << "\n";
      return true;
    case NodeType::awg_ready:
      out << "awg_ready asmID " << n.asmId << "\n";
      return true;
    default:
      return false;
  }
}

}  // namespace vexor
