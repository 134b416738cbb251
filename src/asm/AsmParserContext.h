#pragma once
// State carried from line to line while assembly is encoded: the line being
// worked on, the error flag and the callback through which errors reach the
// assembler's message list.

#include <cstdint>
#include <functional>
#include <string>

namespace vexor {

class AsmParserContext {
 public:
  // A label of a line: the word address it names and its name. Labels are
  // the same label when their names are.
  struct Label {
    std::int32_t address = 0;
    std::string name;
    friend bool operator==(const Label& a, const Label& b) { return a.name == b.name; }
  };

  using ErrorCallback = std::function<void(std::int32_t line, const std::string& text)>;

  void setErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }
  // Hands the text with the current line to the callback. Without a callback
  // the error is not tracked and the flag stays as it is.
  void raiseError(const std::string& text) const;

  bool hadSyntaxError() const { return syntaxError_; }
  void setSyntaxError() { syntaxError_ = true; }
  // Starts a new text: line 1, no error.
  void clearSyntaxError();

  void disableOpt() { optimize_ = false; }
  void enableOpt() { optimize_ = true; }
  bool doOpt() const { return optimize_; }

  std::uint32_t currentLineNumber() const { return lineNumber_; }
  void incrementLineNumber() { ++lineNumber_; }

 private:
  bool syntaxError_ = false;
  bool optimize_ = true;
  std::uint32_t lineNumber_ = 1;
  ErrorCallback errorCallback_;
};

}  // namespace vexor
