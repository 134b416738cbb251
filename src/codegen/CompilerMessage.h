#pragma once
// One diagnostic of a compilation: its kind, its source line and its text.

#include <cstdint>
#include <string>

namespace vexor {

struct CompilerMessage {
  enum CompilerMessageType : int32_t { error = 0, warning = 1, info = 2 };

  CompilerMessageType type = error;
  int line = 0;  // below 1: the message has no line
  std::string text;

  // "Compiler Error", "Warning" or "Info", then " (line: N): " when there is
  // a line and noLine is false, else ": ", then the text.
  std::string str(bool noLine) const;
};

}  // namespace vexor
