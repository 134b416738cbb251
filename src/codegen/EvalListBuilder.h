#pragma once
// Joins the results of the items of a declaration or argument list into the
// list's result: instructions, values and program-flow chains in item
// order, the returned mark as an OR, the texts separated by ", ". An item's
// chain goes where its instructions go: a placeholder whose node the planner
// cannot reach would vanish from the program.

#include "codegen/NodeChain.h"
#include "eval/EvalResults.h"

#include <memory>

namespace vexor {

class EvalListBuilder {
 public:
  // Takes over the item's instructions and items (the item is left
  // without them).
  void append(EvalResults& item) {
    result->takeAsmOf(item);
    result->takeValuesOf(item);
    result->returned = result->returned || item.returned;
    if (!first) result->text += ", ";
    result->text += item.text;
    first = false;
    chain.append(item.node);
  }

  // The joined result; the builder is done with it.
  std::shared_ptr<EvalResults> finish() {
    result->node = chain.head();
    return result;
  }

 private:
  std::shared_ptr<EvalResults> result = EvalResults::make();
  NodeChain chain;
  bool first = true;
};

}  // namespace vexor
