#pragma once
// A text argument of compile_kadl (the program, the device type) taken as the
// caller's object, unconverted. The binding layer's own conversion copies a
// text into a native string before the function runs: before any check of
// its size, outside the request's budget, and with the interpreter's UTF-8
// copy of the text made beside it, so that a program of a gigabyte fails
// there, or ends the process. Here the argument takes exactly what that
// conversion takes (a str that encodes to UTF-8, bytes, a bytearray, and
// their subclasses), and refuses the rest the same way, so that the binding
// layer still raises its TypeError for them; the text is made later, at its
// size counted from the object, straight from the object's characters.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexor {

class TextArgument {
 public:
  TextArgument() = default;
  explicit TextArgument(pybind11::handle object) : object_(pybind11::reinterpret_borrow<pybind11::object>(object)) {}

  // Whether the binding layer's string conversion takes the object: a str
  // without surrogates, bytes or a bytearray. Reads the characters of a str
  // whose kind may hold a surrogate; copies nothing.
  static bool converts(pybind11::handle object);
  // A str's characters in the width its kind stores them, handed to
  // `visit(characters, length)`: read where they lie, never copied.
  template <typename Visit>
  static decltype(auto) withCharacters(pybind11::handle text, Visit&& visit) {
    PyObject* object = text.ptr();
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object));
    switch (PyUnicode_KIND(object)) {
      case PyUnicode_1BYTE_KIND:
        return visit(PyUnicode_1BYTE_DATA(object), length);
      case PyUnicode_2BYTE_KIND:
        return visit(PyUnicode_2BYTE_DATA(object), length);
      default:
        return visit(PyUnicode_4BYTE_DATA(object), length);
    }
  }
  // The size of the conversion's text, in bytes, read from an object that
  // converts: a str's UTF-8 length (counted from its characters when they
  // are not all ASCII), the length of bytes or a bytearray.
  static std::uint64_t utf8Size(pybind11::handle object);
  // What the conversion makes of an object, read from the object without
  // making it, each character once: its UTF-8 bytes and its newlines, or
  // that it converts to no text.
  struct Size {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    bool converts = true;
  };
  static Size sizeOf(pybind11::handle object);
  // The conversion's text, byte for byte, made in one piece of `size`
  // (utf8Size) bytes: a str encoded from its characters, without the
  // interpreter's UTF-8 copy of them; bytes as they are.
  static std::string utf8(pybind11::handle object, std::uint64_t size);
  // The same text appended to `out`, which grows by `size` bytes at once.
  static void appendUtf8(std::string& out, pybind11::handle object, std::uint64_t size);

  const pybind11::object& object() const { return object_; }
  // The program text, refused through this thread's meter before it is
  // made: when holding it would pass the memory limit, or parsing it the
  // work limit (the refusal a compilation refused by its budget throws).
  std::string programText() const;
  // The text as a str, as the binding layer makes one of the native text:
  // a str itself, bytes decoded as UTF-8 (raising UnicodeDecodeError where
  // they do not decode).
  pybind11::str asStr() const;

 private:
  pybind11::object object_;
};

}  // namespace vexor

namespace pybind11::detail {

// Loads a TextArgument from what the string conversion takes, without
// converting it; shown as `str` in signatures and in the TypeError for
// other objects, as a native string is.
template <>
struct type_caster<vexor::TextArgument> {
  PYBIND11_TYPE_CASTER(vexor::TextArgument, const_name("str"));

  bool load(handle source, bool) {
    if (!source || !vexor::TextArgument::converts(source)) return false;
    value = vexor::TextArgument(source);
    return true;
  }
  static handle cast(const vexor::TextArgument& text, return_value_policy, handle) {
    return text.object().inc_ref();
  }
};

}  // namespace pybind11::detail
