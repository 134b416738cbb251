#pragma once
// The Python string form of an argument, cut after a number of characters
// and made only as far as that: a trace attribute holds at most a few
// kilobytes, as the attribute length limit of the tracing front bounds it,
// while str() of a list that holds one list twice at each of 30 levels runs
// for hours first, and repr of a bytearray of 400 MB makes 1.6 GB. Lists,
// tuples and dictionaries (whose form the interpreter's own repr gives) are
// written element by element, texts and byte strings from as much of them
// as the cut keeps, numbers and None as repr writes them (an integer too
// long for the cut as `<int of N bits>`). Any other object, and any of
// those whose class writes its own form, is never asked for it: it is
// written as its type and its length, `<bytearray of 400000000 items>`, or
// as its type alone when it has no length.
//
// reprOf writes repr's form the same way, and in the interpreter's own words
// for a few more objects whose form it can bound: a bytearray, a set and a
// frozenset, an object whose class keeps object's form (its type and
// address) and a class, so that a message quoting small arguments quotes
// them exactly.

#include "pymodule/KeywordPairs.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vexor {

class BoundedRepr {
 public:
  // str(object)[:limit], as UTF-8 (a lone surrogate of a text becomes
  // U+FFFD). Raises what the objects' own repr raises.
  static std::string strOf(pybind11::handle object, std::size_t limit);
  // repr(object)[:limit], as UTF-8, for the objects above and those reprOf
  // adds. An object's own repr is asked for only where it is the
  // interpreter's and short (numbers, None, object's and type's forms); what
  // that raises is raised.
  static std::string reprOf(pybind11::handle object, std::size_t limit);
  // str() of a dictionary of the pairs, cut as strOf cuts it, written
  // from the pairs, which hold each key and value while the forms of the
  // others run the caller's code.
  static std::string strOfKeywords(const KeywordPairs& pairs, std::size_t limit);

 private:
  BoundedRepr(std::size_t limit, std::size_t left, bool reprForms)
      : limit(limit), left(left), reprForms(reprForms) {}

  // An open list, tuple, dictionary, set or frozenset, and where its
  // writing stands: a position in the first three, an iterator of a set.
  struct Frame {
    pybind11::object container;
    std::string_view close;
    pybind11::object iterator;
    Py_ssize_t position = 0;
    bool first = true;
  };

  bool full() const { return left == 0; }
  void writeRepr(pybind11::handle object);
  void writeInt(pybind11::handle number);
  void writeTypeAndLength(pybind11::handle object);
  // Writes the element's form, or opens a frame for a container.
  void writeElement(pybind11::handle object);
  void advance(Frame& frame);
  // A dictionary's key, written on its own.
  void writeKey(pybind11::handle key);
  void writeText(pybind11::handle text);
  void writeTextRepr(pybind11::handle text);
  void writeBytesRepr(pybind11::handle bytes, const char* head);
  // Writes what reprOf adds to an element, or returns false.
  bool writeReprForm(pybind11::handle object);
  void appendUtf8(std::string_view text);
  void appendString(pybind11::handle text);

  // The characters the whole form may have, and those left of them.
  std::size_t limit;
  std::size_t left;
  // Whether reprOf's forms are written.
  bool reprForms;
  std::string out;
  std::vector<Frame> frames;
  // The containers open on the way down, shown as "[...]" when met again
  // inside themselves, as repr shows them.
  std::unordered_set<PyObject*> open;
};

}  // namespace vexor
