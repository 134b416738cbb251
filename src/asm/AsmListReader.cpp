#include "asm/AsmListReader.h"

#include "asm/AWGAssembler.h"
#include "asm/AsmExpression.h"
#include "device/DeviceConstants.h"
#include "ir/Node.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <unordered_map>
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

Operands splitOperands(const AsmExpression& line) {
  const auto& ops = line.operands;
  std::size_t i = 0;
  const auto is = [&](AsmOperationType type) { return i < ops.size() && ops[i] && ops[i]->type == type; };
  Operands result;
  for (; is(AsmOperationType::VALUE); ++i) result.leading.emplace_back(ops[i]->value);
  for (; is(AsmOperationType::REG); ++i) result.registers.push_back(ops[i]->value);
  for (; is(AsmOperationType::VALUE); ++i) result.values.emplace_back(ops[i]->value);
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

// msg and err keep the text of their first operand when it is a name.
Assembler printStatementOf(const AsmExpression& line) {
  Assembler record;
  record.command = static_cast<Assembler::Command>(line.command);
  const bool named = !line.operands.empty() && line.operands[0] &&
                     line.operands[0]->type == AsmOperationType::NAME;
  record.immediates.emplace_back(named ? line.operands[0]->name : std::string());
  return record;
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

  // Links every node to the nodes its JSON names, in list order.
  AsmList finish() {
    for (AsmList::Asm& entry : list_) {
      if (entry.node) entry.node->installPointers(nodes_, nodeJson_.at(entry.id));
    }
    return std::move(list_);
  }

 private:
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
