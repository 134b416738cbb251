#pragma once
// The Python string form of an argument, cut after a number of characters
// and made only as far as that: a trace attribute holds at most a few
// kilobytes, as the attribute length limit of the tracing front bounds it,
// while str() of a list that holds one list twice at each of 30 levels runs
// for hours first. Lists, tuples and dictionaries (whose form the
// interpreter's own repr gives) are written element by element, texts and
// byte strings from as much of them as the cut keeps; any other object is
// asked for its own repr, as str() would ask it.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace vexor {

class BoundedRepr {
 public:
  // str(object)[:limit], as UTF-8 (a lone surrogate of a text becomes
  // U+FFFD). Raises what the objects' own repr raises.
  static std::string strOf(pybind11::handle object, std::size_t limit);

 private:
  explicit BoundedRepr(std::size_t limit) : left(limit) {}

  // An open list, tuple or dictionary, and where its writing stands.
  struct Frame {
    pybind11::object container;
    char close;
    Py_ssize_t position = 0;
    bool first = true;
  };

  bool full() const { return left == 0; }
  void writeRepr(pybind11::handle object);
  // Writes the element's form, or opens a frame for a container.
  void writeElement(pybind11::handle object);
  void advance(Frame& frame);
  void writeText(pybind11::handle text);
  void writeTextRepr(pybind11::handle text);
  void writeBytesRepr(pybind11::handle bytes, const char* head);
  void appendUtf8(std::string_view text);
  void appendString(pybind11::handle text);

  std::size_t left;
  std::string out;
  std::vector<Frame> frames;
  // The containers open on the way down, shown as "[...]" when met again
  // inside themselves, as repr shows them.
  std::unordered_set<PyObject*> open;
};

}  // namespace vexor
