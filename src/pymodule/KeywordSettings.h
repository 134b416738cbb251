#pragma once
// The keyword arguments of a call, made small before json.dumps turns them
// into the native entry's JSON text. json.dumps writes a list once for each
// time it is named: a list that holds one list twice at each of 20 levels,
// a kilobyte in memory, is a text of gigabytes. The native entry only asks
// of a list or a dictionary that it is not a text, and of a value at a key
// it ignores nothing but that the whole text parses; so each such value is
// walked here once for each object it holds (what json.dumps would raise on
// the way is raised, by handing json.dumps a few objects that raise it the
// same way) and handed on as a list that parses the same: nested as deep,
// and holding a NaN or a lone surrogate when the value held one.

#include <pybind11/pybind11.h>

#include <cstdint>

namespace vexor {

class KeywordSettings {
 public:
  struct Reduced {
    pybind11::dict settings;
    // The length json.dumps(settings) has, or more than `cap` when it
    // would pass it (a long text is then not read to its end).
    std::uint64_t jsonBytes = 0;
  };

  // Raises what json.dumps raises for a value it cannot write only when
  // json.dumps is called with `settings`; never converts a text whole.
  static Reduced reduce(const pybind11::dict& kwargs, std::uint64_t cap);
};

}  // namespace vexor
