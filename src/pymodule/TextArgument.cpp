/*
 * Measures and converts the text arguments that the binding layer's string conversion accepts
 * (str, bytes, bytearray) into UTF-8 without the interpreter's own UTF-8 copy. `converts` decides
 * whether an object is taken at all, by refusing a str that holds a surrogate. `sizeOf` and
 * `utf8Size` count the bytes from the stored characters, and `utf8`/`appendUtf8` then write
 * exactly that many bytes into room made in one step. The size a caller passes to these must
 * therefore be the one counted for the same object.
 */
#include "pymodule/TextArgument.h"

#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <algorithm>

namespace py = pybind11;

namespace vexor {
namespace {

bool isSurrogate(Py_UCS4 c) { return c >= 0xD800 && c <= 0xDFFF; }

// What UTF-8 adds to each character beyond its first byte.
template <typename Char>
std::uint64_t utf8Length(const Char* characters, std::size_t length) {
  // The count starts at one byte per character, and each threshold a character reaches adds one:
  // 'é' (0xE9) gives 2 bytes, '€' (0x20AC) gives 3, and U+1F600 gives 4.
  std::uint64_t size = length;
  for (std::size_t i = 0; i < length; ++i) {
    const Py_UCS4 c = characters[i];
    size += (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
  }
  return size;
}

// The strict UTF-8 encoder's bytes, for characters without surrogates.
template <typename Char>
void encodeUtf8(const Char* characters, std::size_t length, char* out) {
  const auto put = [&out](Py_UCS4 byte) { *out++ = static_cast<char>(byte); };
  for (std::size_t i = 0; i < length; ++i) {
    const Py_UCS4 c = characters[i];
    // The branches split at the same thresholds as utf8Length, so the bytes written always match
    // the size counted. For example, 'é' (0xE9) becomes 0xC3 0xA9.
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | c >> 6);
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | c >> 12);
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | c >> 18);
      put(0x80 | (c >> 12 & 0x3F));
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
}

// The newlines of a text that converts.
std::uint64_t newlines(py::handle object) {
  const auto count = [](const auto* characters, std::size_t length) {
    return static_cast<std::uint64_t>(std::count(characters, characters + length, '\n'));
  };
  PyObject* text = object.ptr();
  // Bytes and bytearrays count '\n' in their raw bytes, while a str is counted over its stored
  // characters in their own width.
  if (PyBytes_Check(text)) return count(PyBytes_AS_STRING(text), static_cast<std::size_t>(PyBytes_GET_SIZE(text)));
  if (PyByteArray_Check(text)) {
    return count(PyByteArray_AS_STRING(text), static_cast<std::size_t>(PyByteArray_GET_SIZE(text)));
  }
  return TextArgument::withCharacters(object, count);
}

}  // namespace

bool TextArgument::converts(py::handle object) {
  if (PyBytes_Check(object.ptr()) || PyByteArray_Check(object.ptr())) return true;
  if (!PyUnicode_Check(object.ptr())) return false;
  // Only a kind of two or four bytes a character holds a surrogate.
  if (PyUnicode_KIND(object.ptr()) == PyUnicode_1BYTE_KIND) return true;
  return TextArgument::withCharacters(object, [](const auto* characters, std::size_t length) {
    return std::none_of(characters, characters + length, [](Py_UCS4 c) { return isSurrogate(c); });
  });
}

std::uint64_t TextArgument::utf8Size(py::handle object) {
  if (PyBytes_Check(object.ptr())) return static_cast<std::uint64_t>(PyBytes_GET_SIZE(object.ptr()));
  if (PyByteArray_Check(object.ptr())) return static_cast<std::uint64_t>(PyByteArray_GET_SIZE(object.ptr()));
  // In an ASCII str, each character is one UTF-8 byte, so its length is its size and no character
  // is read.
  if (PyUnicode_IS_ASCII(object.ptr())) return static_cast<std::uint64_t>(PyUnicode_GET_LENGTH(object.ptr()));
  return TextArgument::withCharacters(object, [](const auto* characters, std::size_t length) {
    return utf8Length(characters, length);
  });
}

// A text's size in one reading of its characters, and whether it converts:
// its UTF-8 length and its newlines, or at its first surrogate none.
TextArgument::Size TextArgument::sizeOf(py::handle object) {
  PyObject* text = object.ptr();
  if (PyBytes_Check(text) || PyByteArray_Check(text)) return {utf8Size(object), newlines(object)};
  // Any other object is reported as not converting, and optionsText raises the binding layer's
  // cast error for it.
  if (!PyUnicode_Check(text)) return {0, 0, false};
  if (PyUnicode_IS_ASCII(text)) return {utf8Size(object), newlines(object)};
  return TextArgument::withCharacters(object, [](const auto* characters, std::size_t length) -> Size {
    std::uint64_t bytes = length;
    std::uint64_t lines = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const Py_UCS4 c = characters[i];
      // The walk stops at the first surrogate without reading the rest. In that case the bytes and
      // lines are left at zero.
      if (isSurrogate(c)) return {0, 0, false};
      bytes += (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
      lines += c == '\n';
    }
    return {bytes, lines};
  });
}

std::string TextArgument::utf8(py::handle object, std::uint64_t size) {
  std::string text;
  appendUtf8(text, object, size);
  return text;
}

void TextArgument::appendUtf8(std::string& out, py::handle object, std::uint64_t size) {
  PyObject* text = object.ptr();
  const auto bytes = static_cast<std::size_t>(size);
  // Bytes, bytearrays and ASCII strs already hold their UTF-8 form, so the first `size` bytes of
  // their data are copied as they lie.
  if (PyBytes_Check(text)) return void(out.append(PyBytes_AS_STRING(text), bytes));
  if (PyByteArray_Check(text)) return void(out.append(PyByteArray_AS_STRING(text), bytes));
  if (PyUnicode_IS_ASCII(text)) return void(out.append(static_cast<const char*>(PyUnicode_DATA(text)), bytes));
  const std::size_t start = out.size();
  // The string grows once by the counted size, and the encoder then fills that room in place, with
  // no second buffer.
  out.resize(start + bytes);
  TextArgument::withCharacters(object, [&out, start](const auto* characters, std::size_t length) {
    encodeUtf8(characters, length, out.data() + start);
  });
}

std::string TextArgument::programText() const {
  const std::uint64_t size = utf8Size(object_);
  // The parser charges each character it scans: a text it could not scan
  // within the work limit is refused before it is made.
  WorkMeter::expect(WorkMeter::Work::parsing, WorkMeter::times(size, workPrices::parsedCharacter));
  // Both limits are checked before utf8 runs: first the parser's work, then the text's memory. A
  // text past either limit is therefore refused before its memory is taken.
  WorkMeter::expectMemory(WorkMeter::Memory::programText, size);
  return utf8(object_, size);
}

py::str TextArgument::asStr() const {
  PyObject* text = object_.ptr();
  // An exact str is handed back itself as a new reference. A str subclass is copied into a plain
  // str, and bytes are decoded as strict UTF-8, so bytes that do not decode raise
  // UnicodeDecodeError.
  if (PyUnicode_CheckExact(text)) return py::reinterpret_borrow<py::str>(text);
  PyObject* made = nullptr;
  if (PyUnicode_Check(text)) {
    made = PyUnicode_FromObject(text);
  } else if (PyBytes_Check(text)) {
    made = PyUnicode_DecodeUTF8(PyBytes_AS_STRING(text), PyBytes_GET_SIZE(text), nullptr);
  } else {
    made = PyUnicode_DecodeUTF8(PyByteArray_AS_STRING(text), PyByteArray_GET_SIZE(text), nullptr);
  }
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(made);
}

}  // namespace vexor
