// Compiler messages, the current source line, the line map and the
// diagnostic print of a syntax tree.
#include "codegen/Compiler.h"

#include "eval/AsmCommands.h"
#include "frontend/Expression.h"
#include "waveforms/WavetableFront.h"

#include <functional>
#include <ostream>

namespace vexor {

std::size_t Compiler::MessageKeyHash::operator()(const MessageKey& key) const {
  return std::hash<std::string>()(key.text) * 31 + std::hash<int>()(key.line);
}

void Compiler::clearMessages() {
  hadError = false;
  messages.clear();
  messageKeys.clear();
  budgetRefusalRecorded = false;
}

// Duplicates are found through a hash set: an `info` in an unrolled loop
// records the same text thousands of times, and a scan would be quadratic.
// Distinct texts are charged to the budget; once it is exhausted, its
// refusal is recorded once, as an error, and nothing after it.
void Compiler::compilerMessage(CompilerMessage::CompilerMessageType type, int line,
                               const std::string& text) {
  std::string stored = text;
  if (!stored.empty() && stored.back() == '\n') stored.pop_back();
  MessageKey key{line, stored};
  if (messageKeys.count(key) != 0) return;
  if (!budget.admitsMessage(stored.size())) {
    if (budgetRefusalRecorded) return;
    budgetRefusalRecorded = true;
    hadError = true;
    type = CompilerMessage::error;
    key.text = stored = budget.refusal();
  }
  messageKeys.insert(std::move(key));
  messages.push_back(CompilerMessage{type, line, std::move(stored)});
}

// Every report is charged, duplicates too: dropping a duplicate saves
// nothing of the work that made its text.
void Compiler::errorMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::error, line < 0 ? currentLine : line, text);
  hadError = true;  // also when the message itself was a duplicate
  ++errorCount;
  budget.chargeError(text.size());
}

void Compiler::warningMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::warning, line < 0 ? currentLine : line, text);
}

void Compiler::infoMessage(const std::string& text, int line) {
  compilerMessage(CompilerMessage::info, line < 0 ? currentLine : line, text);
}

void Compiler::parserMessage(int line, const std::string& text) {
  compilerMessage(CompilerMessage::error, line, text);
  parserContext.setSyntaxError();
}

void Compiler::setLineNr(int line) {
  currentLine = line;
  asmCommands->currentLine = line;
  wavetableFront->setLineNr(line);
}

std::vector<int> Compiler::getLineMap(int base) const {
  std::vector<int> map;
  map.reserve(lineRows.size() * 4);
  int index = 0;
  for (const LineRow& row : lineRows) {
    map.insert(map.end(), {base + index, index, row.position, row.line});
    ++index;
  }
  return map;
}

namespace {

void printLeaf(std::ostream& out, const Expression& node) {
  switch (node.kind) {
    case EOperationType::eVARIABLE:
      out << " = " << node.name;
      if (node.type != VarType::eNOTYPE) out << " (" << str(node.type) << ")";
      if (node.direction == EDirection::eOUT) {
        out << " [OUT]";
      } else if (node.direction == EDirection::eIN) {
        out << " [IN]";
      } else {
        out << " [INOUT]";
      }
      break;
    case EOperationType::eVARIABLETYPE:
      out << " = " << str(node.type);
      break;
    case EOperationType::eVALUE:
      if (node.type == VarType::eSTRING) {
        out << " = " << node.name << " (STRING)";
      } else {
        out << " = " << node.value << " (VALUE)";
      }
      break;
    default:
      out << "????";
  }
}

}  // namespace

void Compiler::printAST(std::ostream& out, const ExprPtr& node, const std::string& prefix) const {
  out << std::dec;
  if (!node) {
    out << "NULL\n";
    return;
  }
  out << str(node->kind);
  if (node->kind == EOperationType::eOPERATOR) out << " (" << str(node->op) << ")";
  if (node->kind == EOperationType::eCOMMAND) out << " (" << str(node->command) << ")";
  if (node->children.empty()) {
    printLeaf(out, *node);
    out << "  (line: " << node->line << ")\n";
    return;
  }
  out << "  (line: " << node->line << ")\n";
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    const bool last = i + 1 == node->children.size();
    out << prefix << (last ? "`-" : "|-");
    printAST(out, node->children[i], prefix + (last ? "  " : "| "));
  }
}

}  // namespace vexor
