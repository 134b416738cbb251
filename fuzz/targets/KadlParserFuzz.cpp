// Kadl program text to syntax tree. Properties: the parser answers 0, 1 or
// 2, not 0 exactly when it marked a syntax error, and then with an error
// reported (a lexical error is reported too, but leaves the answer to the
// compiler, which refuses the program after the parse); a deep copy of the
// tree has the same nodes and shares none with it. A base-2 number beyond
// 64 bits ends the parse with std::out_of_range.

#include "FuzzSupport.h"
#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "frontend/KadlParserContext.h"

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace vexor;

namespace {

bool sameFields(const Expression& a, const Expression& b) {
  const bool sameValue = a.value == b.value || (a.value != a.value && b.value != b.value);
  return a.kind == b.kind && a.category == b.category && a.line == b.line && sameValue &&
         a.name == b.name && a.children.size() == b.children.size() && a.op == b.op &&
         a.command == b.command && a.type == b.type && a.direction == b.direction;
}

// Walks both trees side by side without recursion; a pair met before (a
// subtree the tree shares) is not walked again.
void checkCopy(const Expression* original, const Expression* copy) {
  std::vector<std::pair<const Expression*, const Expression*>> pending{{original, copy}};
  std::set<std::pair<const Expression*, const Expression*>> seen;
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    FUZZ_CHECK((a == nullptr) == (b == nullptr));
    if (a == nullptr || !seen.insert({a, b}).second) continue;
    FUZZ_CHECK(a != b);
    FUZZ_CHECK(sameFields(*a, *b));
    for (std::size_t i = 0; i < a->children.size(); ++i) {
      pending.emplace_back(a->children[i].get(), b->children[i].get());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KadlParserContext context;
  context.reset();
  int errors = 0;
  context.setErrorCallback([&](int, const std::string&) { ++errors; });
  std::shared_ptr<Expression> root;
  int result = 0;
  try {
    result = parseKadl(context, text, root);
  } catch (const std::out_of_range&) {
    return 0;
  }
  FUZZ_CHECK(result == 0 || result == 1 || result == 2);
  FUZZ_CHECK((result != 0) == context.hadSyntaxError());
  FUZZ_CHECK(result == 0 || errors > 0);
  if (result == 0) checkCopy(root.get(), copyExpression(root).get());
  return 0;
}
