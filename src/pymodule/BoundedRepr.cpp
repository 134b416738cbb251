#include "pymodule/BoundedRepr.h"

#include "foundation/TextUtils.h"

#include <algorithm>
#include <cstring>

namespace py = pybind11;

namespace vexor {
namespace {

py::object checked(PyObject* result) {
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

bool hasReprOf(py::handle object, const PyTypeObject& type) { return Py_TYPE(object.ptr())->tp_repr == type.tp_repr; }

bool isPlainContainer(py::handle object) {
  return (PyList_Check(object.ptr()) && hasReprOf(object, PyList_Type)) ||
         (PyTuple_Check(object.ptr()) && hasReprOf(object, PyTuple_Type)) ||
         (PyDict_Check(object.ptr()) && hasReprOf(object, PyDict_Type));
}

// None, a bool, a float or a complex number, whose repr is a few characters.
bool isShortScalar(py::handle object) {
  return object.is_none() || PyBool_Check(object.ptr()) ||
         (PyFloat_Check(object.ptr()) && hasReprOf(object, PyFloat_Type)) ||
         (PyComplex_Check(object.ptr()) && hasReprOf(object, PyComplex_Type));
}

// The quote repr puts around a text or byte string: a double quote when it
// holds single quotes and no double ones.
char reprQuote(bool hasSingle, bool hasDouble) { return hasSingle && !hasDouble ? '"' : '\''; }

}  // namespace

std::string BoundedRepr::strOf(py::handle object, std::size_t limit) {
  BoundedRepr writer(limit, limit, false);
  PyTypeObject* type = Py_TYPE(object.ptr());
  if (PyUnicode_Check(object.ptr()) && type->tp_str == PyUnicode_Type.tp_str) {
    writer.writeText(object);
  } else if (type->tp_str == PyBaseObject_Type.tp_str ||
             (PyBytes_Check(object.ptr()) && type->tp_str == PyBytes_Type.tp_str)) {
    // str() is repr() for these.
    writer.writeRepr(object);
  } else {
    writer.writeTypeAndLength(object);
  }
  return std::move(writer.out);
}

std::string BoundedRepr::reprOf(py::handle object, std::size_t limit) {
  BoundedRepr writer(limit, limit, true);
  writer.writeRepr(object);
  return std::move(writer.out);
}

std::string BoundedRepr::strOfKeywords(const KeywordPairs& pairs, std::size_t limit) {
  BoundedRepr writer(limit, limit, false);
  writer.appendUtf8("{");
  bool first = true;
  for (const KeywordPair& pair : pairs) {
    if (writer.full()) break;
    if (!first) writer.appendUtf8(", ");
    first = false;
    writer.writeKey(pair.key);
    writer.writeRepr(pair.value);
  }
  writer.appendUtf8("}");
  return std::move(writer.out);
}

void BoundedRepr::writeRepr(py::handle object) {
  writeElement(object);
  while (!frames.empty() && !full()) advance(frames.back());
}

void BoundedRepr::writeElement(py::handle object) {
  if (full()) return;
  if (PyUnicode_Check(object.ptr()) && hasReprOf(object, PyUnicode_Type)) return writeTextRepr(object);
  if (PyBytes_Check(object.ptr()) && hasReprOf(object, PyBytes_Type)) return writeBytesRepr(object, "b");
  if (PyLong_Check(object.ptr()) && hasReprOf(object, PyLong_Type)) return writeInt(object);
  if (isShortScalar(object)) return writeText(checked(PyObject_Repr(object.ptr())));
  if (reprForms && writeReprForm(object)) return;
  if (!isPlainContainer(object)) return writeTypeAndLength(object);
  const bool isList = PyList_Check(object.ptr());
  const bool isTuple = PyTuple_Check(object.ptr());
  const char* empty = isList ? "[]" : isTuple ? "()" : "{}";
  const char* cycle = isList ? "[...]" : isTuple ? "(...)" : "{...}";
  // The size the interpreter's repr reads, not the class's __len__.
  const Py_ssize_t size = isList    ? PyList_GET_SIZE(object.ptr())
                          : isTuple ? PyTuple_GET_SIZE(object.ptr())
                                    : PyDict_GET_SIZE(object.ptr());
  if (size == 0) return appendUtf8(empty);
  if (open.contains(object.ptr())) return appendUtf8(cycle);
  open.insert(object.ptr());
  appendUtf8(std::string_view(empty, 1));
  frames.push_back(
      Frame{py::reinterpret_borrow<py::object>(object), std::string_view(empty + 1, 1), py::object()});
}

// A bytearray, a set or a frozenset as repr writes them (subclasses name
// themselves in their forms, and are left to writeTypeAndLength), an object
// whose class keeps object's form, which repr makes of its type's names and
// its address, and a class whose metaclass keeps type's form, its names. A
// set's elements are written as a list's are, in the order its iterator
// gives them, which is repr's.
bool BoundedRepr::writeReprForm(py::handle object) {
  if (PyByteArray_CheckExact(object.ptr())) {
    writeBytesRepr(object, "bytearray(b");
    return true;
  }
  if (PyAnySet_CheckExact(object.ptr())) {
    const bool frozen = PyFrozenSet_CheckExact(object.ptr());
    if (PySet_GET_SIZE(object.ptr()) == 0) {
      appendUtf8(frozen ? "frozenset()" : "set()");
      return true;
    }
    // A set holds no list, nor itself: no element leads back to it.
    appendUtf8(frozen ? "frozenset({" : "{");
    frames.push_back(Frame{py::reinterpret_borrow<py::object>(object), frozen ? "})" : "}",
                           checked(PyObject_GetIter(object.ptr()))});
    return true;
  }
  if (hasReprOf(object, PyBaseObject_Type) || hasReprOf(object, PyType_Type)) {
    writeText(checked(PyObject_Repr(object.ptr())));
    return true;
  }
  return false;
}

// An integer whose decimal form fits the cut as repr writes it, which
// raises past the interpreter's limit of digits; a longer one by its size
// alone: its bits are counted, its digits never made.
void BoundedRepr::writeInt(py::handle number) {
  const std::size_t bits = _PyLong_NumBits(number.ptr());
  if (bits == static_cast<std::size_t>(-1)) throw py::error_already_set();
  if (static_cast<double>(bits) * 0.30103 + 2 <= static_cast<double>(limit)) {
    return writeText(checked(PyObject_Repr(number.ptr())));
  }
  appendUtf8("<int of " + std::to_string(bits) + " bits>");
}

// `<type of N items>`, or `<type>` for an object without a length. The
// length is the object's own answer; an object that has none, or fails to
// give it, is written without.
void BoundedRepr::writeTypeAndLength(py::handle object) {
  std::string form = std::string("<") + Py_TYPE(object.ptr())->tp_name;
  const Py_ssize_t length = PyObject_Length(object.ptr());
  if (length >= 0) {
    form += " of " + std::to_string(length) + " items";
  } else {
    PyErr_Clear();
  }
  // A class's name may be any text: cut as a text is.
  appendString(py::str(form + ">"));
}

// One step of the innermost open container: its next element, or its end.
void BoundedRepr::advance(Frame& frame) {
  PyObject* container = frame.container.ptr();
  py::object key;
  py::object value;
  if (frame.iterator) {
    value = py::reinterpret_steal<py::object>(PyIter_Next(frame.iterator.ptr()));
    if (!value && PyErr_Occurred()) throw py::error_already_set();
  } else if (PyDict_Check(container)) {
    PyObject* borrowedKey = nullptr;
    PyObject* borrowedValue = nullptr;
    if (PyDict_Next(container, &frame.position, &borrowedKey, &borrowedValue)) {
      key = py::reinterpret_borrow<py::object>(borrowedKey);
      value = py::reinterpret_borrow<py::object>(borrowedValue);
    }
  } else {
    // A list's size is read again at each step: an element's repr may
    // change it.
    const Py_ssize_t size = PyList_Check(container) ? PyList_GET_SIZE(container) : PyTuple_GET_SIZE(container);
    if (frame.position < size) {
      value = py::reinterpret_borrow<py::object>(PyList_Check(container) ? PyList_GET_ITEM(container, frame.position)
                                                                        : PyTuple_GET_ITEM(container, frame.position));
      ++frame.position;
    }
  }
  if (!value) {
    const bool single = PyTuple_Check(container) && PyTuple_GET_SIZE(container) == 1;
    appendUtf8(single ? ",)" : frame.close);
    open.erase(container);
    frames.pop_back();
    return;
  }
  if (!frame.first) appendUtf8(", ");
  frame.first = false;
  if (key) writeKey(key);
  writeElement(value);
}

// A key is a text, a number or a tuple of them: written on its own, with
// the separator of its value.
void BoundedRepr::writeKey(py::handle key) {
  BoundedRepr keyWriter(limit, left, reprForms);
  keyWriter.writeRepr(key);
  out += keyWriter.out;
  left = keyWriter.left;
  appendUtf8(": ");
}

// A text as it stands, cut.
void BoundedRepr::writeText(py::handle text) { appendString(text); }

// repr of a text, made from no more of it than the cut keeps. repr of the
// kept part may choose another quote than repr of the whole: the whole's is
// taken, and a single quote inside is escaped where the whole escapes it.
void BoundedRepr::writeTextRepr(py::handle text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  if (static_cast<std::size_t>(length) <= left) return appendString(checked(PyObject_Repr(text.ptr())));
  const char quote = reprQuote(PyUnicode_FindChar(text.ptr(), '\'', 0, length, 1) >= 0,
                               PyUnicode_FindChar(text.ptr(), '"', 0, length, 1) >= 0);
  const py::object kept = checked(PyUnicode_Substring(text.ptr(), 0, static_cast<Py_ssize_t>(left)));
  const py::object form = checked(PyObject_Repr(kept.ptr()));
  py::object body = checked(PyUnicode_Substring(form.ptr(), 1, PyUnicode_GET_LENGTH(form.ptr()) - 1));
  if (PyUnicode_READ_CHAR(form.ptr(), 0) != static_cast<Py_UCS4>(quote) && quote == '\'') {
    body = body.attr("replace")("'", "\\'");
  }
  appendUtf8(std::string_view(&quote, 1));
  appendString(body);
}

// The same for bytes or a bytearray, whose repr begins with `head` and the
// quote. The kept part's form is that of bytes (`b` and the quote), which
// escapes a single quote where it is the quote; a bytearray's escapes every
// single quote.
void BoundedRepr::writeBytesRepr(py::handle bytes, const char* head) {
  const bool array = PyByteArray_Check(bytes.ptr());
  const Py_ssize_t length = array ? PyByteArray_GET_SIZE(bytes.ptr()) : PyBytes_GET_SIZE(bytes.ptr());
  if (static_cast<std::size_t>(length) <= left) return appendString(checked(PyObject_Repr(bytes.ptr())));
  const char* data = array ? PyByteArray_AS_STRING(bytes.ptr()) : PyBytes_AS_STRING(bytes.ptr());
  const auto size = static_cast<std::size_t>(length);
  const char quote =
      reprQuote(std::memchr(data, '\'', size) != nullptr, std::memchr(data, '"', size) != nullptr);
  const py::object kept = checked(PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(left)));
  const py::object form = checked(PyObject_Repr(kept.ptr()));
  const Py_ssize_t start = 2;
  py::object body = checked(PyUnicode_Substring(form.ptr(), start, PyUnicode_GET_LENGTH(form.ptr()) - 1));
  if (PyUnicode_READ_CHAR(form.ptr(), start - 1) == '"' && (quote == '\'' || array)) {
    body = body.attr("replace")("'", "\\'");
  }
  appendUtf8(head);
  appendUtf8(std::string_view(&quote, 1));
  appendString(body);
}

// ASCII text of the writer's own, cut.
void BoundedRepr::appendUtf8(std::string_view text) {
  const std::size_t taken = std::min(text.size(), left);
  out.append(text.substr(0, taken));
  left -= taken;
}

// A Python text, cut at the characters left; a surrogate it holds alone
// becomes U+FFFD.
void BoundedRepr::appendString(py::handle text) {
  if (full()) return;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  const Py_ssize_t taken = std::min(length, static_cast<Py_ssize_t>(left));
  const py::object kept = checked(PyUnicode_Substring(text.ptr(), 0, taken));
  const py::object encoded = checked(PyUnicode_AsEncodedString(kept.ptr(), "utf-8", "surrogatepass"));
  std::string piece(PyBytes_AS_STRING(encoded.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  replaceInvalidUtf8(piece);
  out += piece;
  left -= static_cast<std::size_t>(taken);
}

}  // namespace vexor
