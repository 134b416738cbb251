#include "pymodule/BoundedRepr.h"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace py = pybind11;

namespace vexor {
namespace {

// Classes whose own forms must never be asked for: each raises.
constexpr const char* classes = R"(
class Loud:
    def __repr__(self):
        raise AssertionError("repr asked")
    __str__ = __repr__

class LoudList(list):
    __repr__ = Loud.__repr__

class LoudText(str):
    __str__ = Loud.__repr__

class Sized(Loud):
    def __len__(self):
        return 7
)";

TEST(BoundedReprTest, StringForms) {
  const py::dict scope;
  py::exec(classes, scope);
  struct Case {
    const char* object;
    std::size_t limit;
    const char* form;
  };
  const Case cases[] = {
      // As str() writes them.
      {"'text \\u00e9'", 100, "text \u00e9"},
      {"['a', 1, -2.5, None, True, b'x\\x00', (1,), {'k': ()}]", 100,
       "['a', 1, -2.5, None, True, b'x\\x00', (1,), {'k': ()}]"},
      {"-10 ** 30", 100, "-1000000000000000000000000000000"},
      {"'abcdef'", 3, "abc"},
      {"['abc', 'def']", 8, "['abc', "},
      // Other objects by their type and length, never their own form.
      {"bytearray(b'\\x01' * 1000)", 100, "<bytearray of 1000 items>"},
      {"{'x': [bytearray(3), iter([]), Loud()]}", 100, "{'x': [<bytearray of 3 items>, <list_iterator>, <Loud>]}"},
      {"[Sized(), LoudList([1, 2]), LoudText('t')]", 100, "[<Sized of 7 items>, <LoudList of 2 items>, 't']"},
      {"LoudText('t')", 100, "<LoudText of 1 items>"},
      {"{Loud(): 1}", 100, "{<Loud>: 1}"},
      // An integer too long for the cut by its size.
      {"10 ** 5000", 4096, "<int of 16610 bits>"},
      {"[1, -(1 << 20000)]", 4096, "[1, <int of 20001 bits>]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundedRepr::strOf(py::eval(c.object, scope), c.limit), c.form) << c.object;
  }
}

// Where reprOf writes the interpreter's own form, it is repr()'s text cut:
// a cut text keeps the whole's quote, and its escapes.
TEST(BoundedReprTest, ReprFormsAreReprCut) {
  const py::dict scope;
  py::exec(classes + std::string("\nclass Plain:\n    pass\n"), scope);
  const char* objects[] = {
      "'text \\u00e9\\n\\ud800'",
      "\"it's \" + 'x' * 30 + '\"'",
      "\"it's\" + 'y' * 30",
      "bytearray(b\"it's\" + b'\\x00' * 30 + b'\"')",
      "bytearray(b\"it's\" + b'\\xff' * 30)",
      "[b'\\n', 1.5, -2, None, True, 1j, (1,), (), {}]",
      "{1: {2, 3}, 'k': frozenset({'a', (4, 5)}), (6,): set(), 7: frozenset()}",
      "{'x' * 40, 'y' * 40, 'z'}",
      "[object, Plain(), object(), iter([]), Plain, type('Meta', (type,), {})('Made', (), {})]",
      "bytearray(b\"\\\\'\" * 20)",
  };
  const py::object repr = py::module_::import("builtins").attr("repr");
  for (const char* source : objects) {
    const py::object object = py::eval(source, scope);
    const py::str whole = repr(object);
    for (std::size_t limit : {1, 4, 9, 17, 40, 1000}) {
      const std::string expected = whole[py::slice(0, static_cast<py::ssize_t>(limit), 1)]
                                       .attr("encode")("utf-8", "replace")
                                       .cast<std::string>();
      EXPECT_EQ(BoundedRepr::reprOf(object, limit), expected) << source << " cut at " << limit;
    }
  }
}

// Other objects by their type and length, as strOf writes them: their own
// forms are never asked for.
TEST(BoundedReprTest, ReprFormsNeverAskOtherObjects) {
  const py::dict scope;
  py::exec(classes, scope);
  EXPECT_EQ(BoundedRepr::reprOf(py::eval("[Loud(), LoudList([1, 2]), Sized(), LoudText('t')]", scope), 100),
            "[<Loud>, <LoudList of 2 items>, <Sized of 7 items>, 't']");
  EXPECT_EQ(BoundedRepr::reprOf(py::eval("type('Bytes', (bytearray,), {})(3)", scope), 100), "<Bytes of 3 items>");
}

}  // namespace
}  // namespace vexor
