#pragma once
// The text of the WavetableException a call throws, for tables of cases.

#include "waveforms/WavetableException.h"

#include <string>

namespace vexor::testing {

// The exception's text, or "no failure".
template <class F>
std::string wavetableFailure(F f) {
  try {
    f();
  } catch (const WavetableException& e) {
    return e.what();
  }
  return "no failure";
}

}  // namespace vexor::testing
