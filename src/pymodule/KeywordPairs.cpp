#include "pymodule/KeywordPairs.h"

namespace py = pybind11;

namespace vexor {

KeywordPairs keywordPairs(py::handle dictionary) {
  KeywordPairs pairs;
  pairs.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dictionary.ptr())));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  // Nothing here runs the caller's code: the dictionary stays as it is
  // while it is read, and each reference is owned as soon as it is read.
  while (PyDict_Next(dictionary.ptr(), &position, &key, &value)) {
    pairs.push_back({py::reinterpret_borrow<py::object>(key), py::reinterpret_borrow<py::object>(value)});
  }
  return pairs;
}

py::dict keywordDictionary(const KeywordPairs& pairs) {
  py::dict dictionary;
  for (const KeywordPair& pair : pairs) {
    if (PyDict_SetItem(dictionary.ptr(), pair.key.ptr(), pair.value.ptr()) != 0) throw py::error_already_set();
  }
  return dictionary;
}

}  // namespace vexor
