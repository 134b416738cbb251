#pragma once
// A compact text of an emitted entry for table tests: the mnemonic, the
// registers by slot, each immediate with its kind (# integer, @ address,
// 'text' label name), a branch target after "->", and "!" when the entry is
// kept from the optimiser. Leading immediates come first, marked "L".

#include "ir/AsmList.h"

#include <string>
#include <vector>

namespace vexor::testing {

inline std::string immediateText(const Immediate& v) {
  if (v.isInt()) return "#" + std::to_string(int(v));
  if (v.isAddress()) return "@" + std::to_string(static_cast<unsigned>(int(v)));
  return "'" + std::string(v.label()) + "'";
}

inline std::string describe(const AsmList::Asm& entry) {
  const Assembler& r = entry.instruction;
  std::string text;
  switch (r.command) {
    case Assembler::EMPTY: text = "empty"; break;
    case Assembler::LABEL: text = "label"; break;
    default: text = Assembler::commandToString(r.command); break;
  }
  for (const Immediate& v : r.leadingImmediates) text += " L" + immediateText(v);
  if (r.dst.isValid()) text += " dst=R" + std::to_string(int(r.dst));
  if (r.acc.isValid()) text += " acc=R" + std::to_string(int(r.acc));
  if (r.src.isValid()) text += " src=R" + std::to_string(int(r.src));
  for (const Immediate& v : r.immediates) text += " " + immediateText(v);
  if (!r.label.empty()) text += " ->" + std::string(r.label);
  if (entry.optDisabled) text += " !";
  return text;
}

inline std::vector<std::string> describe(const AsmList& list) {
  std::vector<std::string> lines;
  for (const AsmList::Asm& entry : list) lines.push_back(describe(entry));
  return lines;
}

}  // namespace vexor::testing
