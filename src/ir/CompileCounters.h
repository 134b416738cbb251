#pragma once
// The numbering of the compilation running on the calling thread: virtual
// register numbers from 1 and label numbers from 0. A new global scope resets
// both; the scopes, the emitters and the optimiser draw from them, and the
// counts outlive the scopes until the next compilation on the same thread.

namespace vexor {

class CompileCounters {
 public:
  static int nextRegister() { return regNumber++; }
  static int nextLabel() { return labelIndex++; }
  static void reset();

  static thread_local int regNumber;
  static thread_local int labelIndex;
};

}  // namespace vexor
