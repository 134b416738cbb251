#include "pymodule/TextArgument.h"

#include "codegen/EvaluationBudget.h"
#include "eval/CompilerException.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

namespace py = pybind11;

namespace vexor {
namespace {

// What the binding layer's own conversion to a native string makes of the
// object, or nothing where it refuses it.
std::optional<std::string> bindingConversion(py::handle object) {
  py::detail::make_caster<std::string> caster;
  if (!caster.load(object, true)) return std::nullopt;
  return py::detail::cast_op<std::string>(std::move(caster));
}

TEST(TextArgumentTest, TakesAndConvertsWhatTheBindingLayerDoes) {
  const char* const objects[] = {
      "''",
      "'plain'",
      "'\\u00e9t\\u00e9 \\xff'",                      // one byte a character
      "'\\u0100\\u07ff\\u0800\\uffff'",               // two
      "'\\U0001F600 \\U0010FFFF \\u00e9 \\u4e2d'",    // four
      "'a\\ud800b'",                                  // a lone surrogate
      "'\\U0001F600\\udfff'",
      "'\\ud83d\\ude00'",                             // a pair, which UTF-8 does not join
      "b'\\xff\\x00abc'",
      "bytearray(b'\\xc3')",
      "type('Text', (str,), {})('sub\\u00e9')",
      "type('Bytes', (bytes,), {})(b'sub')",
      "5",
      "None",
      "['a']",
      "memoryview(b'a')",
  };
  for (const char* expression : objects) {
    const py::object object = py::eval(expression);
    const std::optional<std::string> expected = bindingConversion(object);
    ASSERT_EQ(TextArgument::converts(object), expected.has_value()) << expression;
    if (!expected) continue;
    const std::uint64_t size = TextArgument::utf8Size(object);
    EXPECT_EQ(size, expected->size()) << expression;
    EXPECT_EQ(TextArgument::utf8(object, size), *expected) << expression;
    std::string appended = "head";
    TextArgument::appendUtf8(appended, object, size);
    EXPECT_EQ(appended, "head" + *expected) << expression;
  }
}

// The program text under a budget of lowered limits: refused on its exact
// size before it is made (the refusal names the program text, about to be
// taken, at its exact size, not the bound of two bytes a character), and
// made where it fits.
TEST(TextArgumentTest, AProgramTextIsRefusedBeforeItIsMadeOnItsExactSize) {
  struct Case {
    const char* text;
    std::uint64_t work;
    std::uint64_t memoryBytes;
    const char* refusal;  // a part of it; none where the text is admitted
  };
  constexpr std::uint64_t mebibyte = 1 << 20;
  const Case cases[] = {
      {"'\\u00e9' * 600000", workPrices::workLimit, mebibyte, "(1.2 MB for its program text)"},
      {"'\\u00e9' + 'a' * 1500000", workPrices::workLimit, mebibyte, "(1.5 MB for its program text"},
      {"b'\\xff' * 2000000", workPrices::workLimit, mebibyte, "(2.0 MB for its program text"},
      {"'\\u00e9' + 'a' * 600000", workPrices::workLimit, mebibyte, nullptr},
      {"'\\U0001F600' * 200000", workPrices::workLimit, mebibyte, nullptr},
      {"'a' * 400000", 1'000'000'000, mebibyte, "most of it parsing its text (the program is too long)"},
      {"'a' * 300000", 1'000'000'000, mebibyte, nullptr},
  };
  for (const Case& c : cases) {
    const TextArgument text(py::eval(c.text));
    EvaluationBudget::Limits limits = EvaluationBudget::standard();
    limits.work = c.work;
    limits.memoryBytes = c.memoryBytes;
    EvaluationBudget budget(limits);
    std::optional<std::string> made;
    std::string refusal;
    {
      const WorkMeter::Session metering(budget);
      try {
        made = text.programText();
      } catch (const CompilerException& e) {
        refusal = e.what();
      }
    }
    if (c.refusal == nullptr) {
      ASSERT_TRUE(made.has_value()) << c.text << ": " << refusal;
      EXPECT_EQ(*made, *bindingConversion(text.object())) << c.text;
      continue;
    }
    EXPECT_FALSE(made.has_value()) << c.text;
    EXPECT_EQ(refusal.rfind("compilation stopped: the program ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.text << ": " << refusal;
  }
}

}  // namespace
}  // namespace vexor
