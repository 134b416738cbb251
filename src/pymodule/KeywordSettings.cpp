#include "pymodule/KeywordSettings.h"

#include "foundation/WorkMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace py = pybind11;

namespace vexor {
namespace {

// The keys whose texts the native entry reads; a text at any other key
// only has to parse.
constexpr std::array<std::string_view, 4> textKeys = {"sequencer", "filename", "wavepath", "waveforms"};

py::object checked(PyObject* result) {
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

// Read from the key's characters: a long key is never encoded.
bool isTextKey(py::handle key) {
  if (!PyUnicode_IS_ASCII(key.ptr())) return false;
  const std::string_view name(static_cast<const char*>(PyUnicode_DATA(key.ptr())),
                              static_cast<std::size_t>(PyUnicode_GET_LENGTH(key.ptr())));
  return std::find(textKeys.begin(), textKeys.end(), name) != textKeys.end();
}

// What json.dumps writes for a code point, ensure_ascii on: the character,
// a two-letter escape, \uXXXX, or a surrogate pair of two.
constexpr std::uint64_t escapedLength(Py_UCS4 c) {
  if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return 2;
  if (c >= 0x20 && c <= 0x7e) return 1;
  return c >= 0x10000 ? 12 : 6;
}

// The length of a text as json.dumps writes it, quotes included, or more
// than `cap` once that is certain.
std::uint64_t jsonTextLength(py::handle text, std::uint64_t cap) {
  const auto length = static_cast<std::uint64_t>(PyUnicode_GET_LENGTH(text.ptr()));
  if (length + 2 > cap) return length + 2;
  const int kind = PyUnicode_KIND(text.ptr());
  const void* data = PyUnicode_DATA(text.ptr());
  std::uint64_t total = 2;
  for (std::uint64_t i = 0; i < length; ++i) total += escapedLength(PyUnicode_READ(kind, data, i));
  return total;
}

// Whether json.dumps writes a surrogate of the text that no other pairs
// with: the native parser refuses the text that holds it.
bool hasLoneSurrogate(py::handle text) {
  const int kind = PyUnicode_KIND(text.ptr());
  if (kind == PyUnicode_1BYTE_KIND) return false;
  const void* data = PyUnicode_DATA(text.ptr());
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c >= 0xDC00 || i + 1 == length) return true;
    const Py_UCS4 next = PyUnicode_READ(kind, data, i + 1);
    if (next < 0xDC00 || next > 0xDFFF) return true;
    ++i;
  }
  return false;
}

bool isContainer(py::handle object) {
  return PyList_Check(object.ptr()) || PyTuple_Check(object.ptr()) || PyDict_Check(object.ptr());
}

// `depth` lists, each inside the one before.
py::list nestedLists(std::uint64_t depth) {
  py::list inner;
  for (std::uint64_t level = 1; level < depth; ++level) {
    py::list outer;
    outer.append(std::move(inner));
    inner = std::move(outer);
  }
  return inner;
}

// Whether json.dumps refuses to write an integer in decimal (with
// int.__repr__, for the interpreter's limit of digits), decided as the
// interpreter (3.12) decides it, from the integer's size, without writing
// it: writing one of a hundred thousand digits takes milliseconds, and a
// list may hold thousands. The interpreter refuses no integer within the
// limit; past it, it refuses one whose count of PyLong_SHIFT-bit digits is
// surely too large, writes one of more than 1000 such digits with the
// module _pylong, which checks nothing more, and refuses a shorter one by
// the length of its decimal form (known here by comparing the integer with
// 10 ** limit, which such an integer keeps small).
class DigitLimit {
 public:
  DigitLimit() {
    const py::module_ sys = py::module_::import("sys");
    maxDigits = sys.attr("get_int_max_str_digits")().cast<int>();
    checkThreshold = sys.attr("int_info").attr("str_digits_check_threshold").cast<int>();
  }

  bool refuses(py::handle number) {
    if (maxDigits <= 0) return false;
    const std::size_t bits = _PyLong_NumBits(number.ptr());
    if (bits == static_cast<std::size_t>(-1)) throw py::error_already_set();
    if (static_cast<double>(bits) * 0.30103 + 1 <= maxDigits) return false;
    const std::size_t digits = (bits + PyLong_SHIFT - 1) / PyLong_SHIFT;
    if (refusedBySize(digits)) return true;
    if (digits > writtenByModule) return false;
    return !shorterThanLimit(number);
  }

 private:
  // The interpreter's quick check, which rests on 10/3 >= log2(10).
  bool refusedBySize(std::size_t digits) const {
    const auto checked = static_cast<std::size_t>(10 * checkThreshold / (3 * PyLong_SHIFT) + 2);
    if (digits < checked) return false;
    const auto most = static_cast<std::size_t>(maxDigits / (3 * PyLong_SHIFT));
    return most <= (digits - 11) / 10;
  }

  // -10 ** limit < number < 10 ** limit
  bool shorterThanLimit(py::handle number) {
    if (!power) power = py::int_(10).attr("__pow__")(maxDigits);
    const py::object magnitude = py::reinterpret_steal<py::object>(PyNumber_Absolute(number.ptr()));
    if (!magnitude) throw py::error_already_set();
    return magnitude < power;
  }

  static constexpr std::size_t writtenByModule = 1000;
  int maxDigits = 0;
  int checkThreshold = 0;
  py::object power;
};

// One value of the settings walked, each object it holds once. The levels
// are json.dumps' own: the settings' dictionary is level 1, the value
// level 2, and each container inside one more; json.dumps raises its
// RecursionError when it enters a level too deep, whichever container is
// there.
class ValueWalk {
 public:
  explicit ValueWalk(DigitLimit& digitLimit) : digitLimit(digitLimit) {}

  // The value json.dumps may be given in place of `value`.
  py::object reduce(py::handle value);
  bool failed() const { return failure != Failure::none; }
  // The most json.dumps writes of the reduced value.
  std::uint64_t reducedBytes() const { return 2 * deepest + 32; }

 private:
  struct Frame {
    py::object container;
    // The items of a dictionary whose class is not dict itself, as
    // json.dumps takes them (from its items()).
    py::object items;
    Py_ssize_t position = 0;
    std::uint64_t deepestChild = 0;
  };
  // What json.dumps raises on, as a small object that raises it there: the
  // innermost container of the way down, made anew.
  enum class Failure { none, value, key, cycle, items };

  void walk(py::handle value);
  bool nextChild(Frame& frame, py::object& key, py::object& child);
  void visitKey(py::handle key);
  void visitChild(py::handle child);
  void enter(py::handle container);
  void leave();
  void fail(Failure kind, py::handle culprit) {
    failure = kind;
    failing = py::reinterpret_borrow<py::object>(culprit);
  }
  py::object failingValue() const;
  py::object parsingValue(std::uint64_t height) const;

  DigitLimit& digitLimit;
  std::vector<Frame> frames;
  // Containers walked, by identity: their height (the levels they span),
  // or 0 while they are open.
  std::unordered_map<PyObject*, std::uint64_t> heights;
  std::unordered_set<PyObject*> textsRead;
  // The objects walked between two looks of the budget.
  static constexpr std::uint64_t stepsPerCheck = 4096;
  // Objects made on the way (the items of dictionaries), kept alive so that
  // no identity is reused while the walk runs.
  py::list made;
  std::uint64_t deepest = 0;
  bool nonFinite = false;
  bool loneSurrogate = false;
  Failure failure = Failure::none;
  py::object failing;
};

py::object ValueWalk::reduce(py::handle value) {
  walk(value);
  if (failure != Failure::none) return failingValue();
  return parsingValue(heights.at(value.ptr()));
}

void ValueWalk::walk(py::handle value) {
  enter(value);
  std::uint64_t steps = 0;
  while (!frames.empty() && failure == Failure::none) {
    // The walk is priced nowhere: the request's budget looks at its
    // processor time and memory every so many objects.
    if (++steps % stepsPerCheck == 0) WorkMeter::expectMemory(WorkMeter::Memory::requestText, 0);
    py::object key;
    py::object child;
    if (!nextChild(frames.back(), key, child)) {
      leave();
      continue;
    }
    if (key) visitKey(key);
    if (failure == Failure::none) visitChild(child);
  }
}

// The next element of the innermost container (for a dictionary, its key
// too), or false at its end.
bool ValueWalk::nextChild(Frame& frame, py::object& key, py::object& child) {
  PyObject* container = frame.container.ptr();
  if (PyDict_Check(container) && frame.items) {
    if (frame.position >= PyList_GET_SIZE(frame.items.ptr())) return false;
    PyObject* item = PyList_GET_ITEM(frame.items.ptr(), frame.position++);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
      fail(Failure::items, container);
      return false;
    }
    key = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(item, 0));
    child = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(item, 1));
    return true;
  }
  if (PyDict_Check(container)) {
    PyObject* borrowedKey = nullptr;
    PyObject* borrowedValue = nullptr;
    if (!PyDict_Next(container, &frame.position, &borrowedKey, &borrowedValue)) return false;
    key = py::reinterpret_borrow<py::object>(borrowedKey);
    child = py::reinterpret_borrow<py::object>(borrowedValue);
    return true;
  }
  const bool isList = PyList_Check(container);
  const Py_ssize_t size = isList ? PyList_GET_SIZE(container) : PyTuple_GET_SIZE(container);
  if (frame.position >= size) return false;
  PyObject* element = isList ? PyList_GET_ITEM(container, frame.position) : PyTuple_GET_ITEM(container, frame.position);
  ++frame.position;
  child = py::reinterpret_borrow<py::object>(element);
  return true;
}

// A key json.dumps turns into a text, or refuses.
void ValueWalk::visitKey(py::handle key) {
  PyObject* object = key.ptr();
  if (PyUnicode_Check(object)) {
    if (!loneSurrogate && textsRead.insert(object).second) loneSurrogate = hasLoneSurrogate(key);
  } else if (PyFloat_Check(object) || object == Py_True || object == Py_False || object == Py_None) {
    return;
  } else if (!PyLong_Check(object) || digitLimit.refuses(key)) {
    fail(Failure::key, key);
  }
}

void ValueWalk::visitChild(py::handle child) {
  PyObject* object = child.ptr();
  if (object == Py_None || object == Py_True || object == Py_False) return;
  if (PyUnicode_Check(object)) {
    if (!loneSurrogate && textsRead.insert(object).second) loneSurrogate = hasLoneSurrogate(child);
  } else if (PyLong_Check(object)) {
    if (digitLimit.refuses(child)) fail(Failure::value, child);
  } else if (PyFloat_Check(object)) {
    if (!std::isfinite(PyFloat_AS_DOUBLE(object))) nonFinite = true;
  } else if (!isContainer(child)) {
    fail(Failure::value, child);
  } else if (const auto found = heights.find(object); found == heights.end()) {
    enter(child);
  } else if (found->second == 0) {
    fail(Failure::cycle, child);
  } else {
    // Written again as it was the first time, from this level down.
    const std::uint64_t level = frames.size() + 2;
    deepest = std::max(deepest, level + found->second - 1);
    frames.back().deepestChild = std::max(frames.back().deepestChild, found->second);
  }
}

void ValueWalk::enter(py::handle container) {
  const std::uint64_t level = frames.size() + 2;
  deepest = std::max(deepest, level);
  Frame frame{py::reinterpret_borrow<py::object>(container), py::object()};
  // An empty dictionary is written without asking its items().
  if (PyDict_Check(container.ptr()) && !PyDict_CheckExact(container.ptr()) && PyDict_GET_SIZE(container.ptr()) != 0) {
    frame.items = checked(PyMapping_Items(container.ptr()));
    made.append(frame.items);
  }
  heights[container.ptr()] = 0;
  frames.push_back(std::move(frame));
}

void ValueWalk::leave() {
  const std::uint64_t height = frames.back().deepestChild + 1;
  heights[frames.back().container.ptr()] = height;
  frames.pop_back();
  if (!frames.empty()) frames.back().deepestChild = std::max(frames.back().deepestChild, height);
}

// The way down to the failure, anew: a list at each level, the innermost
// raising as json.dumps raised there, and first a nest of lists as deep as
// the walk went before it, for json.dumps to raise its RecursionError first
// where it would have.
py::object ValueWalk::failingValue() const {
  py::object innermost;
  switch (failure) {
    case Failure::key: {
      py::dict piece;
      PyDict_SetItem(piece.ptr(), failing.ptr(), Py_None);
      innermost = std::move(piece);
      break;
    }
    case Failure::cycle: {
      py::list piece;
      piece.append(piece);
      innermost = std::move(piece);
      break;
    }
    case Failure::items:
      innermost = failing;
      break;
    default: {
      py::list piece;
      piece.append(failing);
      innermost = std::move(piece);
      break;
    }
  }
  for (std::size_t level = frames.size(); level > 1; --level) {
    py::list outer;
    outer.append(std::move(innermost));
    innermost = std::move(outer);
  }
  if (deepest <= frames.size() + 1) return innermost;
  // Level 2 holds the nest first, then the way down.
  py::list nest = nestedLists(deepest - 2);
  if (PyList_Check(innermost.ptr())) {
    PyList_Insert(innermost.ptr(), 0, nest.ptr());
    return innermost;
  }
  if (PyDict_CheckExact(innermost.ptr())) {
    py::dict piece;
    piece[""] = nest;
    PyDict_Update(piece.ptr(), innermost.ptr());
    return piece;
  }
  py::list piece;
  piece.append(nest);
  piece.append(innermost);
  return piece;
}

// A list as deep as the value, holding what made the value unparsable.
py::object ValueWalk::parsingValue(std::uint64_t height) const {
  py::list value;
  if (height > 1) value.append(nestedLists(height - 1));
  if (nonFinite) value.append(py::float_(std::nan("")));
  if (loneSurrogate) value.append(checked(PyUnicode_FromOrdinal(0xD800)));
  return value;
}

}  // namespace

KeywordSettings::Reduced KeywordSettings::reduce(const py::dict& kwargs, std::uint64_t cap) {
  DigitLimit digitLimit;
  Reduced reduced;
  std::uint64_t bytes = 1;  // {
  for (const auto& [key, value] : kwargs) {
    if (reduced.settings.size() != 0) bytes += 2;  // ", "
    bytes += jsonTextLength(key, cap) + 2;         // ": "
    PyObject* object = value.ptr();
    // json.dumps raises at the first value it cannot write: the settings
    // after it are never written.
    bool raises = false;
    if (PyUnicode_Check(object) && isTextKey(key)) {
      reduced.settings[key] = value;
      bytes += jsonTextLength(value, cap);
    } else if (PyUnicode_Check(object)) {
      // Dropped, but for what the parser would refuse.
      reduced.settings[key] = hasLoneSurrogate(value) ? checked(PyUnicode_FromOrdinal(0xD800)) : py::str("");
      bytes += 8;
    } else if (isContainer(value)) {
      ValueWalk walk(digitLimit);
      reduced.settings[key] = walk.reduce(value);
      bytes += walk.reducedBytes();
      raises = walk.failed();
    } else {
      // Numbers and None as they are, and what json.dumps raises on.
      reduced.settings[key] = value;
      const bool scalar = object == Py_None || PyBool_Check(object) || PyLong_Check(object) || PyFloat_Check(object);
      raises = !scalar || (PyLong_Check(object) && digitLimit.refuses(value));
      bytes += PyLong_Check(object) ? static_cast<std::uint64_t>(static_cast<double>(_PyLong_NumBits(object)) * 0.30103) + 2 : 24;
    }
    if (raises || bytes > cap) break;
  }
  reduced.jsonBytes = bytes + 1;  // }
  return reduced;
}

}  // namespace vexor
