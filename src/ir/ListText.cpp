/*
 * Writes and reads the quoted msg/err operand form and the suffixed address form. messageOperand
 * quotes and escapes only when needsQuotes says so, and unquoted strips the quotes and undoes the
 * escapes, so unquoted(messageOperand(t)) gives back t.
 */
#include "ir/ListText.h"

namespace vexor {
namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ListText::needsQuotes(std::string_view text) {
  if (text.empty()) return false;  // no operand at all reads back as the empty text
  if (!isNameStart(text[0])) return true;
  // Starts true only when a character follows the first, so a lone "r" stays unquoted; any
  // non-digit clears it, so "r1a" stays unquoted as well.
  bool digitsAfterFirst = text.size() > 1;
  for (char c : text.substr(1)) {
    if (!isNameStart(c) && !isDigit(c)) return true;
    if (!isDigit(c)) digitsAfterFirst = false;
  }
  // R12 and r12 scan as registers.
  return (text[0] == 'r' || text[0] == 'R') && digitsAfterFirst;
}

std::string ListText::messageOperand(std::string_view text) {
  if (!needsQuotes(text)) return std::string(text);
  std::string operand;
  operand.reserve(text.size() + 2);
  operand += '"';
  for (char c : text) {
    switch (c) {
      case '\\': operand += "\\\\"; break;
      case '"': operand += "\\\""; break;
      case '\n': operand += "\\n"; break;
      case '\0': operand += "\\0"; break;
      default: operand += c;
    }
  }
  operand += '"';
  return operand;
}

std::string ListText::unquoted(std::string_view operand) {
  // A single quote character (size 1) is kept as text rather than stripped.
  if (operand.size() >= 2 && operand.front() == '"' && operand.back() == '"') {
    operand = operand.substr(1, operand.size() - 2);
  }
  std::string text;
  text.reserve(operand.size());
  for (std::size_t i = 0; i < operand.size(); ++i) {
    char c = operand[i];
    // A backslash at the very end is kept as it is.
    if (c == '\\' && i + 1 < operand.size()) {
      c = operand[++i];
      if (c == 'n') c = '\n';
      if (c == '0') c = '\0';
    }
    text += c;
  }
  return text;
}

std::string ListText::addressOperand(const Immediate& address) {
  return toString(address) + kAddressSuffix;
}

}  // namespace vexor
