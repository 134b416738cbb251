// A small demonstration of the compiler library: raises and reports an
// exception the way every subsystem does.
#include "foundation/Exception.h"

#include <iostream>

int main() {
  try {
    VX_THROW(vexor::VXAWGCompilerException("demo: the compiler library is linked and working"));
  } catch (const vexor::Exception& e) {
    std::cout << e.info() << "\n";
  }
  return 0;
}
