#pragma once
// The text of an instruction list, one line an entry, for tests to compare
// line by line:
// - an instruction as the compiler's listing prints it (Assembler::str
//   without comment), with or without its leading tab;
// - a label as "name:";
// - an entry holding a flow node (a placeholder) as "<" and the node's type
//   name and ">", e.g. "<play>";
// - any other empty entry as its comment, "-" when it has none;
// - a comment entry as "// " and its text.
// With Labels::InOrder every label is renamed after the order in which the
// list first names it: its letters stay, and its number counts the labels
// with those letters named before it ("end7", "loop9", "end3" become "end0",
// "loop0", "end1"). A test whose subject is not the compiler's label counter
// then does not change when a case before it, or a change to what the
// compiler draws first, moves the numbers.

#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <string>
#include <vector>

namespace vexor::testing {

struct ListingOptions {
  enum class Indent { Tab, None };
  enum class Labels { AsEmitted, InOrder };
  Indent indent = Indent::Tab;
  Labels labels = Labels::AsEmitted;
};

std::vector<std::string> listing(const AsmList& list, const ListingOptions& options = {});
std::vector<std::string> listing(const std::vector<Assembler>& records, const ListingOptions& options = {});

// Lines without the leading tab of instructions.
inline constexpr ListingOptions bareListing{ListingOptions::Indent::None, ListingOptions::Labels::AsEmitted};
// Lines with their labels renamed in order of first appearance.
inline constexpr ListingOptions labelsInOrder{ListingOptions::Indent::Tab, ListingOptions::Labels::InOrder};

}  // namespace vexor::testing
