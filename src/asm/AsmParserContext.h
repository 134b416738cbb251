#pragma once
// State carried from line to line while assembly is parsed and encoded:
// comment state, the line being worked on, the program counter, the labels
// defined so far, the per-line optimisation marker, the error flag, the
// token texts handed to the parser and the callback through which errors
// reach the assembler's message list.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>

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
  // the error is only logged as a warning and the flag stays as it is.
  void raiseError(const std::string& text) const;

  bool isComment() const { return inComment_; }
  bool isLineComment() const { return lineComment_; }
  // The scanner counts the columns of the line it reads, so that the text of
  // the line's "//" comment is known: what follows the "//" that started it,
  // not one inside a quoted text or a block comment.
  void startLine() {
    column_ = 0;
    lineCommentAt_ = std::string::npos;
  }
  void advanceColumn(std::size_t count) { column_ += count; }
  // The line's comment text; empty when no "//" started a comment in it.
  std::string lineCommentText(const std::string& line) const {
    return lineCommentAt_ < line.size() ? line.substr(lineCommentAt_) : std::string();
  }
  // A line comment neither starts nor ends inside a block comment, and the
  // other way round.
  void startLineComment();
  void endLineComment();
  void startBlockComment();
  void endBlockComment();

  bool hadSyntaxError() const { return syntaxError_; }
  void setSyntaxError() { syntaxError_ = true; }
  // Starts a new text: line 1, no comment, no error. The optimisation flag,
  // the program counter, the labels and the token copies stay.
  void clearSyntaxError();

  void disableOpt() { optimize_ = false; }
  void enableOpt() { optimize_ = true; }
  bool doOpt() const { return optimize_; }

  std::uint32_t currentLineNumber() const { return lineNumber_; }
  void incrementLineNumber() { ++lineNumber_; }
  // The word address that the next instruction line takes.
  std::uint32_t programCounter() const { return programCounter_; }
  void incrementProgramCounter() { ++programCounter_; }

  // A copy of a token text owned by the context until cleanStringCopies; the
  // returned pointer stays valid until then.
  const char* trackedStringCopy(const std::string& text);
  void cleanStringCopies() { copies_.clear(); }

  void addLabel(const std::string& name) { labels_.insert(name); }
  bool hasLabel(const std::string& name) const { return labels_.count(name) != 0; }

 private:
  bool inComment_ = false;
  std::size_t column_ = 0;
  std::size_t lineCommentAt_ = std::string::npos;
  bool lineComment_ = false;
  bool blockComment_ = false;
  bool syntaxError_ = false;
  bool optimize_ = true;
  std::uint32_t lineNumber_ = 1;
  std::uint32_t programCounter_ = 0;
  ErrorCallback errorCallback_;
  std::deque<std::string> copies_;  // a deque never moves its elements
  std::unordered_set<std::string> labels_;
};

}  // namespace vexor
