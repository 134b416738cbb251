/*
 * Builds the nodes the parser makes of each line, and prints a node as an indented tree. Value,
 * register and name nodes are leaves. An argument list is a command node that collects them, and
 * addCommand turns that list into the instruction or label node of a line at its program counter,
 * checking the mnemonic and the label against the parser context. addNode makes the node of a
 * placeholder line, and str walks a node and its operands depth first.
 */
#include "asm/AsmExpression.h"

#include "ir/Assembler.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <vector>

namespace vexor {
namespace {

// Every builder starts here: a fresh node with only its kind and value set, all other fields left
// at their defaults.
std::unique_ptr<AsmExpression> makeNode(AsmOperationType type, std::int32_t value) {
  auto node = std::make_unique<AsmExpression>();
  node->type = type;
  node->value = value;
  return node;
}

// One word of text per node: a command's mnemonic, a register as R and its number, a name as
// written, or a value as its number; an address value prints unsigned with a u, so -1 prints as
// 4294967295u.
std::string nodeText(const AsmExpression& node) {
  switch (node.type) {
    case AsmOperationType::CMD:
      return Assembler::commandToString(static_cast<Assembler::Command>(node.command));
    case AsmOperationType::REG: return "R" + std::to_string(node.value);
    case AsmOperationType::NAME: return node.name;
    case AsmOperationType::VALUE:
      return node.address ? std::to_string(static_cast<std::uint32_t>(node.value)) + "u"
                          : std::to_string(node.value);
  }
  return {};
}

// Each level of operands adds two blanks of indent, and null operands are skipped rather than
// printed.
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

std::unique_ptr<AsmExpression> createValue(std::int32_t number) {
  return makeNode(AsmOperationType::VALUE, number);
}

std::unique_ptr<AsmExpression> createAddress(std::int32_t number) {
  auto node = makeNode(AsmOperationType::VALUE, number);
  node->address = true;
  return node;
}

std::unique_ptr<AsmExpression> createRegister(std::int32_t number) {
  return makeNode(AsmOperationType::REG, number);
}

std::unique_ptr<AsmExpression> createName(const std::string& name) {
  // An empty name gives no node, so passing that result to appendArgList adds nothing to the list.
  if (name.empty()) return nullptr;
  auto node = makeNode(AsmOperationType::NAME, 0);
  node->name = name;
  return node;
}

std::unique_ptr<AsmExpression> createArgList(std::unique_ptr<AsmExpression> first) {
  return appendArgList(nullptr, std::move(first));
}

std::unique_ptr<AsmExpression> appendArgList(std::unique_ptr<AsmExpression> list,
                                             std::unique_ptr<AsmExpression> next) {
  // A null list starts a new command node, and a null next leaves the list unchanged, so
  // createArgList of null yields an empty list.
  if (!list) list = makeNode(AsmOperationType::CMD, 0);
  if (next) list->operands.push_back(std::move(next));
  return list;
}

std::unique_ptr<AsmExpression> addNode(AsmParserContext& context, const std::string& line) {
  auto node = makeNode(AsmOperationType::CMD, 0);
  node->command = Assembler::EMPTY;
  std::vector<std::string> parts;
  // Splitting on '#': "wait # p1" gives two parts and the node text "p1"; a line without '#' gives
  // one part, so only the error is raised and the node gets no text; with more than one '#', only
  // the text between the first two is kept.
  boost::algorithm::split(parts, line, boost::algorithm::is_any_of("#"));
  if (parts.size() != 2) context.raiseError("line needs to contain exactly one '#' character");
  if (parts.size() >= 2) node->node = boost::algorithm::trim_copy(parts[1]);
  return node;
}

std::unique_ptr<AsmExpression> addCommand(AsmParserContext& context,
                                          std::unique_ptr<AsmExpression> operands,
                                          std::unique_ptr<AsmExpression> command,
                                          std::uint32_t programCounter, const char* label) {
  // A given argument list is reused as the line's node, so its operands become the instruction's
  // operands, and its value is overwritten with the program counter.
  auto node = operands ? std::move(operands) : makeNode(AsmOperationType::CMD, 0);
  node->type = AsmOperationType::CMD;
  node->value = static_cast<std::int32_t>(programCounter);
  if (command) {
    // Only the text up to the first blank is looked up, or the whole name when it has no blank; a
    // lookup that yields EMPTY counts as unknown.
    const std::string mnemonic = command->name.substr(0, command->name.find(' '));
    node->command = Assembler::commandFromString(mnemonic);
    if (node->command == Assembler::EMPTY) context.raiseError("unknown command: " + mnemonic);
  }
  if (label != nullptr) {
    // A repeated label raises the error, yet the label is still entered in the context and
    // attached to this node.
    if (context.hasLabel(label)) {
      context.raiseError(std::string("label ") + label + " defined multiple times");
    }
    context.addLabel(label);
    // Without a command the node is a label-only line; with one, the label is carried on the
    // instruction node.
    if (!command) node->command = Assembler::LABEL;
    node->label = AsmParserContext::Label{static_cast<std::int32_t>(programCounter), label};
  }
  return node;
}

std::string str(const AsmExpression& node) {
  std::string out;
  render(node, "", out);
  return out;
}

}  // namespace vexor
