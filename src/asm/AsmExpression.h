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
  // A value written as an address (146u); the encoder reads it as any value.
  bool address = false;
};

// Node builders: each returns a new node owned by the caller, or no node.
std::unique_ptr<AsmExpression> createValue(std::int32_t number);
// A value node marked as written as an address.
std::unique_ptr<AsmExpression> createAddress(std::int32_t number);
std::unique_ptr<AsmExpression> createRegister(std::int32_t number);
// No node for an empty name.
std::unique_ptr<AsmExpression> createName(const std::string& name);
// A command node whose operands hold `first` (none when it is absent).
std::unique_ptr<AsmExpression> createArgList(std::unique_ptr<AsmExpression> first);
// Appends `next` to the operands of `list` (a new command node when absent).
std::unique_ptr<AsmExpression> appendArgList(std::unique_ptr<AsmExpression> list,
                                             std::unique_ptr<AsmExpression> next);

// The node of a placeholder line: command -1, and as its node text what
// follows the line's one "#", trimmed. Another count of "#" raises "line
// needs to contain exactly one '#' character"; the second part is taken
// all the same.
std::unique_ptr<AsmExpression> addNode(AsmParserContext& context, const std::string& line);

// The node of an instruction or label line at the given program counter:
// `operands` (or a new node) as a command node whose command is the
// mnemonic of `command` (up to its first blank), label only (2) without
// one. Raises "unknown command: " for a mnemonic the table lacks (leaving
// command -1) and "label <name> defined multiple times" for a label seen
// before in this text. `label` is null when the line has none.
std::unique_ptr<AsmExpression> addCommand(AsmParserContext& context,
                                          std::unique_ptr<AsmExpression> operands,
                                          std::unique_ptr<AsmExpression> command,
                                          std::uint32_t programCounter, const char* label);

// The node's text and kind, then each operand indented by two blanks.
std::string str(const AsmExpression& node);

}  // namespace vexor
