#include "pymodule/KeywordSettings.h"

#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "pymodule/RequestText.h"
#include "pymodule/TextArgument.h"

#include <pybind11/eval.h>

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
  if (!PyUnicode_Check(key.ptr()) || !PyUnicode_IS_ASCII(key.ptr())) return false;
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

// A text as json.dumps writes it with ensure_ascii, quotes included: two
// letters for the characters JSON names, \u and four lowercase hex digits
// for the other controls and everything past ASCII, a pair of surrogates
// for a character past the first plane.
void appendJsonText(std::string& out, py::handle text) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto unit = [&out](Py_UCS4 c) {
    const char escape[] = {'\\', 'u', hex[c >> 12 & 0xF], hex[c >> 8 & 0xF], hex[c >> 4 & 0xF], hex[c & 0xF]};
    out.append(escape, sizeof escape);
  };
  out += '"';
  TextArgument::withCharacters(text, [&out, &unit](const auto* characters, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const Py_UCS4 c = characters[i];
      if (c >= 0x20 && c <= 0x7e && c != '"' && c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c >= 0x10000) {
            unit(0xD800 | (c - 0x10000) >> 10);
            unit(0xDC00 | (c & 0x3FF));
          } else {
            unit(c);
          }
      }
    }
  });
  out += '"';
}

// Whether json.dumps writes a surrogate of the text that no other pairs
// with: the native parser refuses the text that holds it. A text of one
// byte a character holds none; a wider one is read, charged first.
bool hasLoneSurrogate(py::handle text) {
  const int kind = PyUnicode_KIND(text.ptr());
  if (kind == PyUnicode_1BYTE_KIND) return false;
  const void* data = PyUnicode_DATA(text.ptr());
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  WorkMeter::charge(WorkMeter::Work::requestText,
                    WorkMeter::times(static_cast<std::uint64_t>(length), workPrices::surrogateScanned));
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

// An ASCII text the interpreter made (a number's form, json.dumps' text).
std::string_view asciiOf(py::handle text) {
  if (!PyUnicode_Check(text.ptr()) || !PyUnicode_IS_ASCII(text.ptr())) {
    throw py::type_error("json.dumps made no ASCII text");
  }
  return {static_cast<const char*>(PyUnicode_DATA(text.ptr())),
          static_cast<std::size_t>(PyUnicode_GET_LENGTH(text.ptr()))};
}

std::size_t bitsOf(py::handle number) {
  const std::size_t bits = _PyLong_NumBits(number.ptr());
  if (bits == static_cast<std::size_t>(-1)) throw py::error_already_set();
  return bits;
}

// A float as json.dumps writes it: float's own repr, whatever its class
// writes, and the names JavaScript gives the values JSON has none for.
std::string floatText(py::handle number) {
  const double value = PyFloat_AS_DOUBLE(number.ptr());
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return std::string(asciiOf(checked(PyFloat_Type.tp_repr(number.ptr()))));
}

// The interpreter (3.12) writes an integer of up to 1000 digits of
// PyLong_SHIFT bits in decimal in a time that grows with the square of its
// digits, and a longer one with its module _pylong, in a time a digit that
// grows slowly with the digits: the work of writing one of `bits` bits,
// charged before it is written.
std::uint64_t decimalWork(std::size_t bits) {
  constexpr std::size_t quadraticWords = 1000;
  const auto digits = static_cast<std::uint64_t>(static_cast<double>(bits) * 0.30103) + 1;
  if ((bits + PyLong_SHIFT - 1) / PyLong_SHIFT <= quadraticWords) {
    return WorkMeter::times(WorkMeter::times(digits, digits), workPrices::decimalDigitSquared);
  }
  const double doublings =
      std::max(0.0, std::log2(static_cast<double>(digits) / workPrices::largeDecimalDigitsPriced));
  const auto perDigit = static_cast<std::uint64_t>(workPrices::largeDecimalDigit * (1 + doublings / 8));
  return WorkMeter::times(digits, perDigit);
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

// A non-empty dictionary whose items() gives no pairs, which json.dumps
// refuses as it refuses the caller's that gave none: handing it the
// caller's own would ask its items() again.
py::object unpairedItems() {
  py::dict scope;
  py::exec(
      "class Unpaired(dict):\n"
      "    def items(self):\n"
      "        return [None]\n"
      "value = Unpaired(a=0)\n",
      scope);
  return scope["value"];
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
// 10 ** limit, which such an integer keeps small). Nothing here runs the
// caller's code, whatever the integer's class.
class DigitLimit {
 public:
  DigitLimit() {
    const py::module_ sys = py::module_::import("sys");
    maxDigits = sys.attr("get_int_max_str_digits")().cast<int>();
    checkThreshold = sys.attr("int_info").attr("str_digits_check_threshold").cast<int>();
  }

  bool refuses(py::handle number) {
    if (maxDigits <= 0) return false;
    const std::size_t bits = bitsOf(number);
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

  // -10 ** limit < number < 10 ** limit, on the integer's own value: int's
  // abs, not its class's.
  bool shorterThanLimit(py::handle number) {
    if (!power) power = py::int_(10).attr("__pow__")(maxDigits);
    const py::object magnitude = checked(PyLong_Type.tp_as_number->nb_absolute(number.ptr()));
    const int shorter = PyObject_RichCompareBool(magnitude.ptr(), power.ptr(), Py_LT);
    if (shorter < 0) throw py::error_already_set();
    return shorter != 0;
  }

  static constexpr std::size_t writtenByModule = 1000;
  int maxDigits = 0;
  int checkThreshold = 0;
  py::object power;
};

// One value of the settings walked, each object it holds once, each
// charged as it is read. The levels are json.dumps' own: the settings'
// dictionary is level 1, the value level 2, and each container inside one
// more; json.dumps raises its RecursionError when it enters a level too
// deep, whichever container is there.
//
// The caller's code may run on the way (a dictionary's items()) and change
// what is walked: every object is owned while it is read, and from the
// first call of the caller's code on, every object the walk knows by its
// identity is kept alive until the walk ends, so that no identity is reused
// by another object meanwhile. Until then the containers hold them.
class ValueWalk {
 public:
  explicit ValueWalk(DigitLimit& digitLimit) : digitLimit(digitLimit) {}

  // The value json.dumps may be given in place of `value`.
  py::object reduce(py::handle value);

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
  void visitText(py::handle text);
  void enter(py::handle container);
  void leave();
  // An object the walk knows by its identity from now on.
  void known(py::handle object) {
    if (keepKnown) kept.push_back(py::reinterpret_borrow<py::object>(object));
  }
  void keepEveryKnown();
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
  // Once the caller's code ran: every object known by its identity above,
  // and the items of dictionaries made on the way.
  std::vector<py::object> kept;
  bool keepKnown = false;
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
  while (!frames.empty() && failure == Failure::none) {
    py::object key;
    py::object child;
    if (!nextChild(frames.back(), key, child)) {
      leave();
      continue;
    }
    // Each object read is charged, however often it is named: the charge
    // looks at the budget's limits and its clock.
    WorkMeter::charge(WorkMeter::Work::requestText, workPrices::settingElement);
    if (key) visitKey(key);
    if (failure == Failure::none) visitChild(child);
  }
}

// The next element of the innermost container (for a dictionary, its key
// too), or false at its end. The container's size is read again at each
// step: the caller's code may have changed it.
bool ValueWalk::nextChild(Frame& frame, py::object& key, py::object& child) {
  PyObject* container = frame.container.ptr();
  if (PyDict_Check(container) && frame.items) {
    if (frame.position >= PyList_GET_SIZE(frame.items.ptr())) return false;
    const py::object item =
        py::reinterpret_borrow<py::object>(PyList_GET_ITEM(frame.items.ptr(), frame.position++));
    if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 2) {
      fail(Failure::items, container);
      return false;
    }
    key = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(item.ptr(), 0));
    child = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(item.ptr(), 1));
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
    visitText(key);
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
    visitText(child);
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

// A text is read once for a surrogate, until one is found; a text of one
// byte a character holds none, and is not read.
void ValueWalk::visitText(py::handle text) {
  if (loneSurrogate || PyUnicode_KIND(text.ptr()) == PyUnicode_1BYTE_KIND) return;
  if (!textsRead.insert(text.ptr()).second) return;
  WorkMeter::charge(WorkMeter::Work::requestText, workPrices::settingObjectKnown);
  known(text);
  loneSurrogate = hasLoneSurrogate(text);
}

void ValueWalk::enter(py::handle container) {
  WorkMeter::charge(WorkMeter::Work::requestText, workPrices::settingObjectKnown);
  const std::uint64_t level = frames.size() + 2;
  deepest = std::max(deepest, level);
  Frame frame{py::reinterpret_borrow<py::object>(container), py::object()};
  heights[container.ptr()] = 0;
  known(container);
  // An empty dictionary is written without asking its items(), which are
  // the caller's code.
  if (PyDict_Check(container.ptr()) && !PyDict_CheckExact(container.ptr()) && PyDict_GET_SIZE(container.ptr()) != 0) {
    keepEveryKnown();
    frame.items = checked(PyMapping_Items(container.ptr()));
    kept.push_back(frame.items);
  }
  frames.push_back(std::move(frame));
}

// Nothing freed an object the walk knows before the caller's code first
// runs: the containers walked, which no code but the caller's changes, hold
// them.
void ValueWalk::keepEveryKnown() {
  if (keepKnown) return;
  keepKnown = true;
  kept.reserve(heights.size() + textsRead.size());
  for (const auto& [object, height] : heights) kept.push_back(py::reinterpret_borrow<py::object>(object));
  for (PyObject* text : textsRead) kept.push_back(py::reinterpret_borrow<py::object>(text));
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
      if (PyDict_SetItem(piece.ptr(), failing.ptr(), Py_None) != 0) throw py::error_already_set();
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
      innermost = unpairedItems();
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
    if (PyList_Insert(innermost.ptr(), 0, nest.ptr()) != 0) throw py::error_already_set();
    return innermost;
  }
  if (PyDict_CheckExact(innermost.ptr())) {
    py::dict piece;
    piece[""] = nest;
    if (PyDict_Update(piece.ptr(), innermost.ptr()) != 0) throw py::error_already_set();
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

// The settings' text, written setting by setting as json.dumps writes them
// (separators ", " and ": ", the dictionary's braces).
class SettingsWriter {
 public:
  SettingsWriter(RequestTextSizes sizes, std::uint64_t textCap) : sizes(sizes), textCap(textCap) {}

  void write(const KeywordPair& pair);
  std::string finish() {
    makeRoom(0);
    text += '}';
    return std::move(text);
  }

 private:
  // Room for `bytes` more, and the closing brace: the text's length so far
  // compared with the limits.
  void makeRoom(std::uint64_t bytes) {
    const std::uint64_t more = WorkMeter::plus(bytes, 1);
    sizes.keywordBytes = WorkMeter::plus(text.size(), more);
    reserveRequestText(text, more, sizes);
  }
  std::string keyText(py::handle key);
  std::string dumped(py::handle value);

  RequestTextSizes sizes;
  std::uint64_t textCap;
  DigitLimit digitLimit;
  py::object dumps;
  std::string text = "{";
};

// A key that is no text, as json.dumps turns it into one: a float's or an
// integer's form, the name of a constant; or what json.dumps raises.
std::string SettingsWriter::keyText(py::handle key) {
  PyObject* object = key.ptr();
  std::string form;
  if (PyFloat_Check(object)) {
    form = floatText(key);
  } else if (object == Py_True || object == Py_False || object == Py_None) {
    form = object == Py_True ? "true" : object == Py_False ? "false" : "null";
  } else if (PyLong_Check(object) && !digitLimit.refuses(key)) {
    WorkMeter::charge(WorkMeter::Work::requestText, decimalWork(bitsOf(key)));
    form = asciiOf(checked(PyLong_Type.tp_repr(object)));
  } else {
    // Raises, for its key.
    py::dict piece;
    if (PyDict_SetItem(piece.ptr(), object, Py_None) != 0) throw py::error_already_set();
    const std::string written = dumped(piece);
    return written.substr(1, written.find(": null}") - 1);
  }
  return '"' + form + '"';
}

// What json.dumps writes of a value at the settings' level, or raises
// there: the value is handed over in a list, whose brackets are dropped.
std::string SettingsWriter::dumped(py::handle value) {
  if (!dumps) dumps = py::module_::import("json").attr("dumps");
  py::list holder;
  holder.append(value);
  const py::object written = dumps(holder);
  const std::string_view form = asciiOf(written);
  return std::string(form.substr(1, form.size() - 2));
}

void SettingsWriter::write(const KeywordPair& pair) {
  WorkMeter::charge(WorkMeter::Work::requestText, workPrices::settingWritten);
  const py::handle key = pair.key;
  const py::handle value = pair.value;
  PyObject* object = value.ptr();
  // json.dumps writes the key first, or raises on it.
  const bool textKey = PyUnicode_Check(key.ptr());
  const std::string otherKey = textKey ? std::string() : keyText(key);
  const std::uint64_t keyBytes = textKey ? jsonTextLength(key, textCap) : otherKey.size();
  // The value: a text or an integer written whole, or a short form.
  bool wholeText = false;
  py::object digits;
  std::string form;
  if (object == Py_None || object == Py_True || object == Py_False) {
    form = object == Py_None ? "null" : object == Py_True ? "true" : "false";
  } else if (PyUnicode_Check(object) && isTextKey(key)) {
    wholeText = true;
  } else if (PyUnicode_Check(object)) {
    // Dropped, but for what the parser would refuse.
    form = hasLoneSurrogate(value) ? "\"\\ud800\"" : "\"\"";
  } else if (PyLong_Check(object) && !digitLimit.refuses(value)) {
    WorkMeter::charge(WorkMeter::Work::requestText, decimalWork(bitsOf(value)));
    digits = checked(PyLong_Type.tp_repr(object));
  } else if (PyFloat_Check(object)) {
    form = floatText(value);
  } else if (isContainer(value)) {
    ValueWalk walk(digitLimit);
    form = dumped(walk.reduce(value));
  } else {
    // What json.dumps raises on (an integer past the limit of digits, an
    // object it cannot write).
    form = dumped(value);
  }
  const std::uint64_t valueBytes = wholeText ? jsonTextLength(value, textCap)
                                   : digits  ? static_cast<std::uint64_t>(PyUnicode_GET_LENGTH(digits.ptr()))
                                             : form.size();
  makeRoom(WorkMeter::plus(WorkMeter::plus(keyBytes, valueBytes), 4));
  if (text.size() > 1) text += ", ";
  if (textKey) {
    appendJsonText(text, key);
  } else {
    text += otherKey;
  }
  text += ": ";
  if (wholeText) {
    appendJsonText(text, value);
  } else if (digits) {
    text += asciiOf(digits);
  } else {
    text += form;
  }
}

}  // namespace

std::string KeywordSettings::jsonText(const KeywordPairs& settings, RequestTextSizes sizes, std::uint64_t textCap) {
  SettingsWriter writer(sizes, textCap);
  for (const KeywordPair& pair : settings) writer.write(pair);
  return writer.finish();
}

}  // namespace vexor
