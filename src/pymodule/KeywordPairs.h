#pragma once
// The keyword arguments of a call as pairs of owned references, taken from
// the keywords' dictionary before any of the caller's code runs. The
// caller's code runs inside the methods of its own objects (a key's
// `__str__`, `__len__`, `__hash__` or `__eq__`, a value's `items()`), and
// may empty any dictionary that holds them, the keywords' own and a copy
// made of them among them: a key or a value read from such a dictionary is
// then freed under the reader. The pairs keep every key and value alive
// until they go, whatever becomes of the dictionaries, and no walk of
// them calls into Python.

#include <pybind11/pybind11.h>

#include <vector>

namespace vexor {

struct KeywordPair {
  pybind11::object key;
  pybind11::object value;
};

using KeywordPairs = std::vector<KeywordPair>;

// The pairs of a dictionary, in its order, read without calling into
// Python.
KeywordPairs keywordPairs(pybind11::handle dictionary);

// A new dictionary of the pairs, for a function that takes them as keyword
// arguments. Inserting them calls their keys' `__hash__`; the pairs, which
// the caller keeps, hold them meanwhile.
pybind11::dict keywordDictionary(const KeywordPairs& pairs);

}  // namespace vexor
