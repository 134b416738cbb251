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

#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <string>
#include <vector>

namespace vexor::testing {

struct ListingOptions {
  enum class Indent { Tab, None };
  Indent indent = Indent::Tab;
};

std::vector<std::string> listing(const AsmList& list, const ListingOptions& options = {});
std::vector<std::string> listing(const std::vector<Assembler>& records, const ListingOptions& options = {});

// Lines without the leading tab of instructions.
inline constexpr ListingOptions bareListing{ListingOptions::Indent::None};

}  // namespace vexor::testing
