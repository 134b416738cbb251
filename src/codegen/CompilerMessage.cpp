/*
 * Builds a diagnostic's printed form: its kind label, then its line when it has one and it is
 * wanted, then its text.
 */
#include "codegen/CompilerMessage.h"

namespace vexor {

namespace {

const char* kindText(CompilerMessage::CompilerMessageType type) {
  switch (type) {
    case CompilerMessage::error:
      return "Compiler Error";
    case CompilerMessage::warning:
      return "Warning";
    case CompilerMessage::info:
      return "Info";
  }
  return "";
}

}  // namespace

std::string CompilerMessage::str(bool noLine) const {
  std::string out = kindText(type);
  if (line >= 1 && !noLine) {
    out += " (line: " + std::to_string(line) + "): ";
  } else {
    out += ": ";
  }
  return out + text;
}

}  // namespace vexor
