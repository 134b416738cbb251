/*
 * Checks MathCompiler through its two entry points: functionExists, which looks up a name against
 * an argument count, and call, which evaluates a named function on a list of doubles. Results are
 * compared exactly, sign of zero included, except where a tolerance is given. Inputs outside a
 * function's domain make call throw MathCompilerException with a fixed message, while zero, NaN
 * and empty-list edges return infinity or NaN instead.
 */
#include "frontend/MathCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexor {
namespace {

TEST(MathCompilerTest, FunctionExistsChecksTheCount) {
  const MathCompiler math;
  EXPECT_TRUE(math.functionExists("sin", 1, false));
  EXPECT_FALSE(math.functionExists("sin", 2, false));
  // With the third argument true the count is not checked, but the name must still be known, so
  // "sine" and "" fail.
  EXPECT_TRUE(math.functionExists("sin", 2, true));
  // "max" is refused with no arguments here, although call below still accepts an empty list.
  EXPECT_FALSE(math.functionExists("max", 0, false));
  EXPECT_TRUE(math.functionExists("max", 3, false));
  EXPECT_TRUE(math.functionExists("max", 0, true));
  EXPECT_FALSE(math.functionExists("sine", 1, true));
  EXPECT_FALSE(math.functionExists("", 1, true));
}

TEST(MathCompilerTest, Values) {
  const MathCompiler math;
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  };
  // "log" is base 10 and "ln" natural; round goes half away from zero; sign gives 1 for +0.0 and
  // -1 for -0.0.
  const Case cases[] = {
      {"log", {100}, 2.0},       {"log10", {1000}, 3.0},   {"ln", {1}, 0.0},
      {"acos", {1}, 0.0},        {"atanh", {0}, 0.0},
      {"sign", {0.0}, 1.0},      {"sign", {-0.0}, -1.0},   {"sign", {-3}, -1.0},
      {"round", {2.5}, 3.0},     {"round", {-2.5}, -3.0},  {"round", {2.4}, 2.0},
      {"ceil", {-1.5}, -1.0},    {"floor", {-1.5}, -2.0},  {"abs", {-2}, 2.0},
      {"pow", {2, 10}, 1024.0},  {"avg", {1, 2, 6}, 3.0},  {"sum", {1, 2, 6}, 9.0},
      {"sum", {}, 0.0},          {"max", {3, 7, 7}, 7.0},  {"min", {3, -7, 7}, -7.0},
      {"acosh", {1}, 0.0},       {"sqrt", {16}, 4.0},
  };
  for (const auto& c : cases) {
    const double got = math.call(c.name, c.args);
    EXPECT_EQ(got, c.result) << c.name;
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so this line makes a zero result such as acos(1)
    // come out positive.
    EXPECT_EQ(std::signbit(got), std::signbit(c.result)) << c.name;
  }
  EXPECT_NEAR(math.call("log2", {8}), 3.0, 1e-15);
  EXPECT_NEAR(math.call("atanh", {0.5}), 0.5493061443340549, 1e-15);
}

// The functions without a domain check map to the library function of the
// same meaning (a swapped or missing name would compile programs wrongly).
TEST(MathCompilerTest, UncheckedFunctionsMapToTheirLibraryFunction) {
  const MathCompiler math;
  using D = double (*)(double);
  const std::pair<const char*, D> cases[] = {
      {"asinh", std::asinh}, {"atan", std::atan}, {"cos", std::cos},   {"cosh", std::cosh},
      {"exp", std::exp},     {"sin", std::sin},   {"sinh", std::sinh}, {"tan", std::tan},
      {"tanh", std::tanh},
  };
  for (const auto& [name, f] : cases) {
    EXPECT_TRUE(math.functionExists(name, 1, false)) << name;
    // Compared bit for bit at 0.7, so a name mapped to another function of this list would fail.
    EXPECT_EQ(math.call(name, {0.7}), f(0.7)) << name;
  }
}

TEST(MathCompilerTest, EdgesThatAreNoErrors) {
  const MathCompiler math;
  // Zero is not an error for log and ln, unlike negatives; sqrt of a negative also returns NaN
  // quietly.
  EXPECT_EQ(math.call("log", {0}), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(math.call("ln", {0}), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(math.call("sqrt", {-4})));
  EXPECT_TRUE(std::isnan(math.call("acos", {std::nan("")})));
  // An empty average is NaN, while an empty sum is 0.
  EXPECT_TRUE(std::isnan(math.call("avg", {})));
  // Left to us: an empty extreme reads nothing and gives NaN.
  EXPECT_TRUE(std::isnan(math.call("max", {})));
  EXPECT_TRUE(std::isnan(math.call("min", {})));
}

TEST(MathCompilerTest, Errors) {
  const MathCompiler math;
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* text;
  };
  const Case cases[] = {
      {"sin", {1, 2}, "function 'sin' accepts a single argument"},
      {"sin", {}, "function 'sin' accepts a single argument"},
      {"nosuch", {1}, "calling unknown function 'nosuch'"},
      {"pow", {2}, "function 'pow' accepts exactly two arguments"},
      {"pow", {1, 2, 3}, "function 'pow' accepts exactly two arguments"},
      {"acos", {1.5}, "acos: invalid argument"},
      {"asin", {-1.0001}, "asin: invalid argument"},
      {"acosh", {0.999}, "acosh: invalid argument"},
      {"atanh", {1}, "atanh: invalid argument"},
      {"atanh", {-1}, "atanh: invalid argument"},
      {"log", {-1}, "log: invalid argument"},
      {"ln", {-1}, "ln: invalid argument"},
      {"log2", {-1}, "log2: invalid argument"},
      {"log10", {-1e-300}, "log10: invalid argument"},
  };
  // Domain limits are exact: atanh fails at ±1 itself, acosh just below 1, log10 at any negative
  // value however small.
  for (const auto& c : cases) {
    try {
      (void)math.call(c.name, c.args);
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const MathCompilerException& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
  // A default-constructed exception carries only this generic text.
  EXPECT_STREQ(MathCompilerException().what(), "MathCompiler Exception");
}

}  // namespace
}  // namespace vexor
