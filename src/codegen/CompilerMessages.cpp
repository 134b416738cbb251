// Compiler messages, the current source line, the line map and the
// diagnostic print of a syntax tree.
#include "codegen/Compiler.h"

#include "eval/AsmCommands.h"
#include "eval/CompilerException.h"
#include "frontend/Expression.h"
#include "waveforms/WavetableFront.h"

#include <functional>
#include <string_view>
#include <utility>
#include <ostream>

namespace vexor {

std::size_t Compiler::messageKey(int line, std::string_view text) {
  return std::hash<std::string_view>()(text) * 31 + std::hash<int>()(line);
}

void Compiler::clearMessages() {
  hadError = false;
  messages.clear();
  messageKeys.clear();
  budgetRefusalRecorded = false;
}

std::vector<CompilerMessage> Compiler::takeCompileMessages() {
  messageKeys.clear();
  return std::exchange(messages, {});
}

// Charges the work of a message; false when the budget refuses it, which
// then holds the refusal. Never throws: messages are recorded where
// exceptions are caught too.
bool Compiler::chargeMessage(std::uint64_t picoseconds) {
  if (budget.exhausted()) return false;
  try {
    WorkMeter::charge(WorkMeter::Work::messages, picoseconds);
  } catch (const CompilerException&) {
    return false;
  }
  return true;
}

// Duplicates are found through a hash of the texts, which are held once, in
// the list: an `info` in an unrolled loop records the same text thousands
// of times, and a scan would be quadratic. Every text is charged for being
// hashed and compared; a distinct one for being stored and copied on its way
// to the caller too, and it is counted as memory as many times as it will
// be copied at once. Once the budget is exhausted, its refusal is recorded
// once, as an error, and nothing after it.
void Compiler::compilerMessage(CompilerMessage::CompilerMessageType type, int line,
                               const std::string& text) {
  std::string_view kept = text;
  if (!kept.empty() && kept.back() == '\n') kept.remove_suffix(1);
  std::string stored;
  std::size_t key = 0;
  if (chargeMessage(WorkMeter::times(kept.size(), workPrices::messageCharacterLookedUp))) {
    key = messageKey(line, kept);
    const auto [first, last] = messageKeys.equal_range(key);
    for (auto match = first; match != last; ++match) {
      const CompilerMessage& message = messages[match->second];
      if (message.line == line && message.text == kept) return;
    }
  }
  if (budget.exhausted() || !chargeMessage(WorkMeter::times(kept.size(), workPrices::messageCharacterStored)) ||
      !budget.admitsMessage(WorkMeter::times(kept.size(), messageCopiesAlive))) {
    if (budgetRefusalRecorded) return;
    budgetRefusalRecorded = true;
    hadError = true;
    type = CompilerMessage::error;
    stored = budget.refusal();
    key = messageKey(line, stored);
  } else {
    stored = kept;
  }
  messageKeys.emplace(key, messages.size());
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
