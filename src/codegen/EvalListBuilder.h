#pragma once
// Joins the results of the items of a declaration or argument list into the
// list's result: instructions, values and program-flow chains in item
// order, the returned mark as an OR, the texts separated by ", ". An item's
// chain goes where its instructions go: a placeholder whose node the planner
// cannot reach would vanish from the program.

#include "ir/NodeChain.h"
#include "eval/EvalResults.h"

#include <memory>
#include <utility>

namespace vexor {

class EvalListBuilder {
 public:
  // Whether an item's result can stand as the joined result: the list would
  // take over exactly its code, items, text, chain and returned mark, and
  // nothing else of it. One that only the caller holds and that was not read
  // from a variable and carries no wave or element is such a result.
  static bool canStandForList(const std::shared_ptr<EvalResults>& item) {
    return item.use_count() == 1 && !item->readFromVariable && !item->hasWaveOrElement();
  }

  // Takes the item over. The first one that can stand for the list becomes
  // its result: most lists hold one item or few, and no new result is made.
  void append(std::shared_ptr<EvalResults> item) {
    if (!result && canStandForList(item)) {
      result = std::move(item);
      first = false;
      chain.append(std::move(result->chain));
      return;
    }
    append(*item);
  }

  // Takes over the item's instructions and items (the item is left
  // without them).
  void append(EvalResults& item) {
    if (!result) result = EvalResults::make();
    result->takeAsmOf(item);
    result->takeValuesOf(item);
    result->returned = result->returned || item.returned;
    if (!first) result->text += ", ";
    result->text += item.text;
    first = false;
    chain.append(item.chain);
  }

  // The joined result; the builder is done with it.
  std::shared_ptr<EvalResults> finish() {
    if (!result) result = EvalResults::make();
    result->chain = std::move(chain);
    return result;
  }

 private:
  std::shared_ptr<EvalResults> result;
  NodeChain chain;
  bool first = true;
};

}  // namespace vexor
