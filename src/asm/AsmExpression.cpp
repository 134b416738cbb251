#include "asm/AsmExpression.h"

#include "ir/Assembler.h"

namespace vexor {
namespace {

std::shared_ptr<AsmExpression> makeNode(AsmOperationType type, std::int32_t value) {
  auto node = std::make_shared<AsmExpression>();
  node->type = type;
  node->value = value;
  return node;
}

std::string nodeText(const AsmExpression& node) {
  switch (node.type) {
    case AsmOperationType::CMD:
      return Assembler::commandToString(static_cast<Assembler::Command>(node.command));
    case AsmOperationType::REG: return "R" + std::to_string(node.value);
    case AsmOperationType::NAME: return node.name;
    case AsmOperationType::VALUE: return std::to_string(node.value);
  }
  return {};
}

void render(const AsmExpression& node, const std::string& indent, std::string& out) {
  out += indent + nodeText(node) + " (" + str(node.type) + ")\n";
  for (const auto& operand : node.operands) {
    if (operand) render(*operand, indent + "  ", out);
  }
}

}  // namespace

std::string str(AsmOperationType kind) {
  switch (kind) {
    case AsmOperationType::CMD: return "cmd";
    case AsmOperationType::REG: return "reg";
    case AsmOperationType::NAME: return "name";
    case AsmOperationType::VALUE: return "value";
  }
  return "?";
}

std::shared_ptr<AsmExpression> createValue(std::int32_t number) {
  return makeNode(AsmOperationType::VALUE, number);
}

std::shared_ptr<AsmExpression> createRegister(std::int32_t number) {
  return makeNode(AsmOperationType::REG, number);
}

std::shared_ptr<AsmExpression> createName(const std::string& name) {
  if (name.empty()) return nullptr;
  auto node = makeNode(AsmOperationType::NAME, 0);
  node->name = name;
  return node;
}

std::string str(const AsmExpression& node) {
  std::string out;
  render(node, "", out);
  return out;
}

}  // namespace vexor
