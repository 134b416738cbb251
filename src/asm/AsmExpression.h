#pragma once
// One instruction as the encoder sees it: a command node whose operands are
// register, name and value nodes. Both the record road and the text road
// build these before labels are resolved and words are encoded.

#include "asm/AsmParserContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

enum class AsmOperationType : std::uint32_t { CMD = 0, REG = 1, NAME = 2, VALUE = 3 };

// "cmd", "reg", "name", "value"; "?" for any other value.
std::string str(AsmOperationType kind);

struct AsmExpression {
  AsmOperationType type = AsmOperationType::CMD;
  std::string name;
  std::string comment;
  std::int32_t command = 0;
  // Register number, number, or the program counter of a command line.
  std::int32_t value = 0;
  std::vector<std::shared_ptr<AsmExpression>> operands;
  std::optional<AsmParserContext::Label> label;
  std::optional<std::string> node;
  bool noOptimize = false;
};

std::shared_ptr<AsmExpression> createValue(std::int32_t number);
std::shared_ptr<AsmExpression> createRegister(std::int32_t number);
// No node for an empty name.
std::shared_ptr<AsmExpression> createName(const std::string& name);

// The node's text and kind, then each operand indented by two blanks.
std::string str(const AsmExpression& node);

}  // namespace vexor
