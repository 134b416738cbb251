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

// The quote repr puts around a text or byte string: a double quote when it
// holds single quotes and no double ones.
char reprQuote(bool hasSingle, bool hasDouble) { return hasSingle && !hasDouble ? '"' : '\''; }

}  // namespace

std::string BoundedRepr::strOf(py::handle object, std::size_t limit) {
  BoundedRepr writer(limit);
  PyTypeObject* type = Py_TYPE(object.ptr());
  if (PyUnicode_Check(object.ptr()) && type->tp_str == PyUnicode_Type.tp_str) {
    writer.writeText(object);
  } else if ((isPlainContainer(object) && type->tp_str == PyBaseObject_Type.tp_str) ||
             (PyBytes_Check(object.ptr()) && type->tp_str == PyBytes_Type.tp_str && hasReprOf(object, PyBytes_Type))) {
    writer.writeRepr(object);
  } else {
    writer.writeText(checked(PyObject_Str(object.ptr())));
  }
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
  if (!isPlainContainer(object)) return writeText(checked(PyObject_Repr(object.ptr())));
  const bool isList = PyList_Check(object.ptr());
  const bool isTuple = PyTuple_Check(object.ptr());
  const char* empty = isList ? "[]" : isTuple ? "()" : "{}";
  const char* cycle = isList ? "[...]" : isTuple ? "(...)" : "{...}";
  if (PyObject_Length(object.ptr()) == 0) return appendUtf8(empty);
  if (open.contains(object.ptr())) return appendUtf8(cycle);
  open.insert(object.ptr());
  appendUtf8(std::string_view(empty, 1));
  frames.push_back(Frame{py::reinterpret_borrow<py::object>(object), empty[1]});
}

// One step of the innermost open container: its next element, or its end.
void BoundedRepr::advance(Frame& frame) {
  PyObject* container = frame.container.ptr();
  py::object key;
  py::object value;
  if (PyDict_Check(container)) {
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
    appendUtf8(single ? ",)" : std::string_view(&frame.close, 1));
    open.erase(container);
    frames.pop_back();
    return;
  }
  if (!frame.first) appendUtf8(", ");
  frame.first = false;
  if (key) {
    // A key is a text, a number or a tuple of them: written on its own.
    BoundedRepr keyWriter(left);
    keyWriter.writeRepr(key);
    out += keyWriter.out;
    left = keyWriter.left;
    appendUtf8(": ");
  }
  writeElement(value);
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

// The same for a byte string, whose repr begins with `head`.
void BoundedRepr::writeBytesRepr(py::handle bytes, const char* head) {
  const Py_ssize_t length = PyBytes_GET_SIZE(bytes.ptr());
  if (static_cast<std::size_t>(length) <= left) return appendString(checked(PyObject_Repr(bytes.ptr())));
  const char* data = PyBytes_AS_STRING(bytes.ptr());
  const auto size = static_cast<std::size_t>(length);
  const char quote =
      reprQuote(std::memchr(data, '\'', size) != nullptr, std::memchr(data, '"', size) != nullptr);
  const py::object kept = checked(PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(left)));
  const py::object form = checked(PyObject_Repr(kept.ptr()));
  const Py_ssize_t start = static_cast<Py_ssize_t>(std::strlen(head)) + 1;
  py::object body = checked(PyUnicode_Substring(form.ptr(), start, PyUnicode_GET_LENGTH(form.ptr()) - 1));
  if (PyUnicode_READ_CHAR(form.ptr(), start - 1) != static_cast<Py_UCS4>(quote) && quote == '\'') {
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
