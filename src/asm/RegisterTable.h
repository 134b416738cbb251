#pragma once
// A value per register number, for the optimiser passes and the constant
// splitting. Registers are numbered densely from 1, so the table is flat up
// to a bound that a list of the given length could use, and a stray large
// number read from text costs a hash entry, not memory. The compilation's
// register counter is above every register of a generated list, so the flat
// part starts at that size instead of growing step by step.

#include "ir/CompileCounters.h"
#include "ir/NumberedTable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vexor::optimize {

template <typename T>
class RegisterTable : public NumberedTable<T> {
 public:
  RegisterTable(std::size_t listSize, T empty)
      : NumberedTable<T>(static_cast<std::size_t>(std::max(CompileCounters::regNumber, 0)) + 1,
                         4 * listSize + 1024, std::move(empty)) {}
};

}  // namespace vexor::optimize
