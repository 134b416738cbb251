#include "asm/AsmListReader.h"

#include "asm/AWGAssembler.h"
#include "asm/AsmExpression.h"
#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "ir/ListText.h"
#include "ir/Node.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {
namespace {

using LinePtr = std::shared_ptr<AsmExpression>;

// The operands of a line by role: values before the registers, the
// registers, values after them and a label name; anything further is
// ignored.
struct Operands {
  std::vector<Immediate> leading;
  std::vector<std::int32_t> registers;
  std::vector<Immediate> values;
  std::string label;
};

// A value operand keeps the kind it was written with: an address (146u) or
// an integer.
Immediate valueOf(const AsmExpression& value) {
  if (value.address) return Immediate(static_cast<unsigned int>(value.value));
  return Immediate(value.value);
}

Operands splitOperands(const AsmExpression& line) {
  const auto& ops = line.operands;
  std::size_t i = 0;
  const auto is = [&](AsmOperationType type) { return i < ops.size() && ops[i] && ops[i]->type == type; };
  Operands result;
  for (; is(AsmOperationType::VALUE); ++i) result.leading.push_back(valueOf(*ops[i]));
  for (; is(AsmOperationType::REG); ++i) result.registers.push_back(ops[i]->value);
  for (; is(AsmOperationType::VALUE); ++i) result.values.push_back(valueOf(*ops[i]));
  if (is(AsmOperationType::NAME)) result.label = ops[i]->name;
  // Only wvfs has values in front of its registers; without a register the
  // values of a line (cwvf 5, wtrigi 3) are its immediates.
  if (result.registers.empty()) std::swap(result.leading, result.values);
  return result;
}

// The registers in the slots the command's register order names, as far as
// the line has them.
void placeRegisters(Assembler& record, const std::vector<std::int32_t>& registers) {
  const auto reg = [&](std::size_t i) { return AsmRegister(i < registers.size() ? registers[i] : -1); };
  switch (Assembler::getRegisterOrder(record.command)) {
    case 1: record.src = reg(0); break;
    case 2: record.dst = reg(0); break;
    case 3: record.acc = reg(0); record.src = reg(1); break;
    case 4: record.dst = reg(0); record.src = reg(1); break;
    default: break;
  }
}

Assembler instructionOf(const AsmExpression& line) {
  Assembler record;
  record.command = static_cast<Assembler::Command>(line.command);
  Operands operands = splitOperands(line);
  record.leadingImmediates = std::move(operands.leading);
  placeRegisters(record, operands.registers);
  record.immediates = std::move(operands.values);
  record.label = std::move(operands.label);
  record.comment = line.comment;
  return record;
}

// msg and err keep the text of their first operand when it is a name or a
// quoted text, whose escapes are resolved.
Assembler printStatementOf(const AsmExpression& line) {
  Assembler record;
  record.command = static_cast<Assembler::Command>(line.command);
  const bool named = !line.operands.empty() && line.operands[0] &&
                     line.operands[0]->type == AsmOperationType::NAME;
  if (!named) {
    record.immediates.emplace_back(std::string());
  } else if (const std::string& name = line.operands[0]->name; name.starts_with('"')) {
    record.immediates.emplace_back(ListText::unquoted(name));
  } else {
    record.immediates.emplace_back(name);
  }
  return record;
}

// The node a walk from `node` along its owning links (next, loop body,
// alternatives) reaches by the child index: next first, then the loop body,
// then the alternatives; null past the last.
const Node* ownedChild(const Node& node, std::size_t index) {
  if (index == 0) return node.next.get();
  if (index == 1) return node.loop.get();
  return index - 2 < node.branches.size() ? node.branches[index - 2].get() : nullptr;
}

std::size_t ownedChildCount(const Node& node) { return 2 + node.branches.size(); }

// A node on a cycle of owning links among the nodes reachable from the
// roots, or null when they form trees. Depth-first without recursion, so a
// long chain cannot exhaust the stack.
const Node* findOwnershipCycle(const std::vector<const Node*>& roots) {
  enum class Mark { open, done };
  std::unordered_map<const Node*, Mark> marks;
  for (const Node* root : roots) {
    if (marks.contains(root)) continue;
    std::vector<std::pair<const Node*, std::size_t>> path{{root, 0}};
    marks[root] = Mark::open;
    while (!path.empty()) {
      auto& [node, index] = path.back();
      if (index == ownedChildCount(*node)) {
        marks[node] = Mark::done;
        path.pop_back();
        continue;
      }
      const Node* child = ownedChild(*node, index++);
      if (child == nullptr) continue;
      const auto [mark, fresh] = marks.try_emplace(child, Mark::open);
      if (fresh) {
        path.emplace_back(child, 0);
      } else if (mark->second == Mark::open) {
        return child;
      }
    }
  }
  return nullptr;
}

class ListBuilder {
 public:
  void add(const AsmExpression& line) {
    if (line.label) {
      Assembler label;
      label.command = Assembler::LABEL;
      label.label = line.label->name;
      append(AsmList::Asm(label, position()));
      if (line.command == Assembler::LABEL) return;
    }
    switch (line.command) {
      case Assembler::MSG:
      case Assembler::ERR:
        append(AsmList::Asm::unnumbered(printStatementOf(line), position()));
        break;
      case Assembler::COMMENT: {
        Assembler comment;
        comment.command = Assembler::COMMENT;
        comment.comment = line.comment;
        append(AsmList::Asm::unnumbered(comment, position()));
        break;
      }
      default:
        addInstruction(line);
    }
  }

  // Links every node to the nodes its JSON names, in list order. Only a
  // hand-written text can link nodes into a cycle, which the planner's walks
  // would follow for ever and which would keep the nodes alive: such a text
  // is refused, its links cut first. A node whose links cannot be read ends
  // the reading the same way, since the nodes linked before it may already
  // form a cycle.
  AsmList finish() {
    std::vector<const Node*> nodes;
    try {
      for (AsmList::Asm& entry : list_) {
        if (!entry.node) continue;
        entry.node->installPointers(nodes_, nodeJson_.at(entry.id));
        nodes.push_back(entry.node.get());
      }
    } catch (...) {
      unlinkAll();
      throw;
    }
    if (const Node* node = findOwnershipCycle(nodes)) {
      const std::string id = std::to_string(node->nodeId);
      unlinkAll();
      VX_THROW(VXAWGCompilerException("program-flow node " + id +
                                      " is linked into a cycle of next, loop or branch links"));
    }
    return std::move(list_);
  }

 private:
  void unlinkAll() {
    for (AsmList::Asm& entry : list_) {
      if (!entry.node) continue;
      entry.node->next.reset();
      entry.node->loop.reset();
      entry.node->branches.clear();
    }
  }

  int position() const { return static_cast<int>(list_.size()); }
  void append(const AsmList::Asm& entry) { list_.append(entry); }

  void addInstruction(const AsmExpression& line) {
    AsmList::Asm entry(instructionOf(line), position());
    if (line.node) {
      boost::json::value json = boost::json::parse(*line.node);
      entry.node = Node::fromJson(json);
      nodes_[entry.node->nodeId] = entry.node;
      nodeJson_[entry.id] = std::move(json);
    } else {
      entry.optDisabled = line.noOptimize;
    }
    append(entry);
  }

  AsmList list_;
  Node::NodesById nodes_;
  std::unordered_map<int, boost::json::value> nodeJson_;
};

}  // namespace

// The text assembler of a Kaltor core reads every list, whatever the target:
// only its parser is used, and that is the same for every core.
std::tuple<AsmList, std::string> parseStringToAsmList(const std::string& text) {
  const DeviceConstants constants = getDeviceConstants(AwgDeviceType::Kaltor);
  AWGAssembler assembler(constants);
  ListBuilder builder;
  for (const LinePtr& line : assembler.assembleStringToExpressionsVec(text)) builder.add(*line);
  return {builder.finish(), assembler.getReport()};
}

AsmList deserialize(const std::string& text) { return std::get<0>(parseStringToAsmList(text)); }

}  // namespace vexor
