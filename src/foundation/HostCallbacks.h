#pragma once
// Callbacks a host may install on a compilation, and the message callables
// the code generator hands to the components it creates. Components hold the
// host callbacks weakly: one whose owner released it counts as absent.

#include <functional>
#include <memory>
#include <string>

namespace vexor {

// Receives the compilation's progress as a fraction between 0 and 1. The base
// class ignores it and stands in when the host installed none.
class ProgressCallback {
 public:
  virtual ~ProgressCallback() = default;
  virtual void setProgress(double /*fraction*/) {}
};

// Asked whether the compilation is to stop; hosts provide the implementation.
class CancelCallback {
 public:
  virtual ~CancelCallback() = default;
  virtual bool isCancelled() = 0;
};

// True when a live cancel callback asks to stop; an absent one never does.
inline bool isCancelled(const std::weak_ptr<CancelCallback>& callback) {
  auto live = callback.lock();
  return live && live->isCancelled();
}

// A message with its source line (negative: the line being evaluated).
using LineMessageCallback = std::function<void(const std::string& text, int line)>;
// A warning at the line being evaluated.
using WarningCallback = std::function<void(const std::string& text)>;
// A syntax error reported by the parser at a line.
using ParserErrorCallback = std::function<void(int line, const std::string& text)>;

}  // namespace vexor
