#pragma once
// The state that the Kadl scanner, the parser and the syntax-tree builders
// share during one parse: comment flags, the current source line, the
// syntax-error flag, the callback through which errors are reported and the
// storage of the tree being built.

#include "frontend/NodeArena.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vexor {

struct Expression;

struct KadlParserContext {
  using ErrorCallback = std::function<void(int line, const std::string& message)>;

  bool inComment = false;
  bool inLineComment = false;
  bool inBlockComment = false;
  bool syntaxError = false;
  int line = 1;
  // The length of the text of the identifier or literal the scanner handed
  // over last. The parser builds the token's node before it reads another
  // token (as it must: the text ends where the scanner put its end mark,
  // which the next token's scan takes back), so the builder takes the
  // length from here instead of measuring the text.
  std::size_t textLength = 0;
  ErrorCallback errorCallback;
  // The nodes built so far; finishTree hands them to the tree's root, and
  // notes how many there were.
  std::shared_ptr<NodeArena<Expression>> tree;
  // The nodes, with the memory of the long child lists counted as nodes
  // (see NodeArena::holdBeside).
  std::size_t finishedNodes = 0;
  // Tokens the parser may still take before the next batch is charged; the
  // first token charges the first batch.
  std::uint32_t tokensBeforeCharge = 1;
  static constexpr std::uint32_t kTokensPerCharge = 4096;
  // How many tokens the text may still hold (one per character and the end),
  // as chargeText noted: a batch charges no more, so a short text is not
  // charged a whole batch.
  std::uint64_t tokensInText = ~std::uint64_t{0};

  // The blocks the parser's stack grew into, beyond the room it starts with
  // on the machine's stack: owned here, so that a parse a refusal ends by
  // throwing (the work or the tree past its limit) leaves none behind.
  std::vector<std::unique_ptr<char[]>> parserStacks;
  void* takeParserStack(std::size_t bytes) {
    parserStacks.push_back(std::make_unique<char[]>(bytes));
    return parserStacks.back().get();
  }
  void giveParserStack(void* block) noexcept {
    for (auto& held : parserStacks) {
      if (held.get() == block) {
        held.reset();
        std::swap(held, parserStacks.back());
        parserStacks.pop_back();
        return;
      }
    }
  }

  // Clears the flags, restarts at line 1 and releases a tree left unfinished;
  // called before every parse.
  void reset() {
    inComment = inLineComment = inBlockComment = syntaxError = false;
    line = 1;
    parserStacks.clear();
    tree.reset();
    finishedNodes = 0;
    tokensBeforeCharge = 1;
    tokensInText = ~std::uint64_t{0};
  }
  // The storage of the tree being built, started on first use.
  NodeArena<Expression>& nodes() {
    if (!tree) startTree();
    return *tree;
  }
  // The storage of a tree that nodes() has started, without the test: for
  // the tree builders, whose callers start the tree first (the parser before
  // its first token), as a parse makes a node for nearly every token.
  NodeArena<Expression>& startedNodes() { return *tree; }
  void setErrorCallback(ErrorCallback callback) { errorCallback = std::move(callback); }
  // Hands (line, message) to the callback; without one the message is logged
  // as a warning. Does not mark the parse as failed by itself.
  void raiseError(const std::string& message) const;

  bool isComment() const { return inComment; }
  // A line comment cannot start or end inside a block comment, and the other
  // way round.
  void startLineComment() {
    if (!inBlockComment) inComment = inLineComment = true;
  }
  void endLineComment() {
    if (!inBlockComment) inComment = inLineComment = false;
  }
  void startBlockComment() {
    if (!inLineComment) inComment = inBlockComment = true;
  }
  void endBlockComment() {
    if (!inLineComment) inComment = inBlockComment = false;
  }

  void startTree();
  // Starts the storage of the tree of a text of `length` characters, before
  // the parse: a large text's tree takes its room in one block. A tree of
  // more than `most` nodes is refused at the first node too many (see
  // NodeArena::limit).
  void startTreeFor(std::size_t length,
                    std::size_t most = std::numeric_limits<std::size_t>::max());
  // Whether the parse stopped because the tree reached that limit.
  bool treeFull() const { return tree && tree->full(); }

  // The work of scanning a text of `length` characters, charged to this
  // thread's compilation before the scan (see WorkMeter).
  void chargeText(std::size_t length);
  // Counts a token the parser takes; charges the next batch of tokens
  // before the first of them is read.
  [[gnu::always_inline]] void countToken() {
    if (--tokensBeforeCharge == 0) [[unlikely]] chargeTokens();
  }

  int currentLineNumber() const { return line; }
  void incrementLineNumber() { ++line; }
  bool hadSyntaxError() const { return syntaxError; }
  void setSyntaxError() { syntaxError = true; }

 private:
  [[gnu::noinline]] void chargeTokens();
};

}  // namespace vexor
