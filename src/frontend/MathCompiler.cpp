/*
 * Evaluates the named math functions over doubles. The constructor fills two tables keyed by name:
 * one-argument functions, some wrapped by checked so that an argument outside their domain throws
 * MathCompilerException, and functions that take a whole list of values. call tries the
 * one-argument table first, where it demands exactly one value, then the list table, and throws
 * for a name in neither. functionExists makes the same lookup without calling: it wants one
 * argument for a one-argument function, at least one for a list function, or any count when
 * anyCount is set.
 */
#include "frontend/MathCompiler.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexor {

namespace {

[[noreturn]] void invalidArgument(const char* name) {
  VX_THROW(MathCompilerException(ErrorMessages::format(ErrorMessageT::mathInvalidArgument, name)));
}

// Wraps f with a domain test; the test compares ordinarily, so NaN passes.
template <typename Outside, typename F>
MathCompiler::UnaryFunction checked(const char* name, Outside outside, F f) {
  // The lambda captures name, outside and f by value, so the wrapper outlives this call; name is
  // only a pointer, and every caller here passes a string literal.
  return [name, outside, f](double x) {
    if (outside(x)) {
      invalidArgument(name);
    }
    return f(x);
  };
}

// Both comparisons are false for NaN, so NaN counts as inside.
bool outsideUnit(double x) { return x > 1.0 || x < -1.0; }
bool negative(double x) { return x < 0.0; }

double sum(const std::vector<double>& values) {
  double total = 0.0;
  for (double v : values) {
    total += v;
  }
  return total;
}

// The first extreme value by `better`; NaN for an empty list.
template <typename Better>
double extreme(const std::vector<double>& values, Better better) {
  // max and min of an empty list give NaN rather than throwing.
  if (values.empty()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  double best = values.front();
  // The loop compares front with itself too, which a strict comparison leaves unchanged, so of
  // equal extremes the first stays: {3, 5, 5} with greater gives the 5 at index 1.
  for (double v : values) {
    if (better(v, best)) {
      best = v;
    }
  }
  return best;
}

}  // namespace

MathCompiler::MathCompiler() {
  using D = double (*)(double);
  unaryFunctions_ = {
      {"abs", D(std::fabs)},
      {"acos", checked("acos", outsideUnit, D(std::acos))},
      {"acosh", checked("acosh", [](double x) { return x < 1.0; }, D(std::acosh))},
      {"asin", checked("asin", outsideUnit, D(std::asin))},
      {"asinh", D(std::asinh)},
      {"atan", D(std::atan)},
      {"atanh", checked("atanh", [](double x) { return x >= 1.0 || x <= -1.0; }, D(std::atanh))},
      {"cos", D(std::cos)},
      {"cosh", D(std::cosh)},
      {"exp", D(std::exp)},
      {"ln", checked("ln", negative, D(std::log))},
      {"log", checked("log", negative, D(std::log10))},
      {"log2", checked("log2", negative, [](double x) { return std::log(x) / std::log(2.0); })},
      {"log10", checked("log10", negative, D(std::log10))},
      {"sign", [](double x) { return std::copysign(1.0, x); }},
      {"sin", D(std::sin)},
      {"sinh", D(std::sinh)},
      {"sqrt", D(std::sqrt)},
      {"tan", D(std::tan)},
      {"tanh", D(std::tanh)},
      {"ceil", D(std::ceil)},
      {"round", D(std::round)},
      {"floor", D(std::floor)},
  };
  listFunctions_ = {
      {"avg", [](const std::vector<double>& v) { return sum(v) / static_cast<double>(v.size()); }},
      {"max", [](const std::vector<double>& v) { return extreme(v, std::greater<double>()); }},
      {"min", [](const std::vector<double>& v) { return extreme(v, std::less<double>()); }},
      {"pow",
       [](const std::vector<double>& v) {
         // functionExists only asks a list function for at least one argument, so the count of two
         // for pow is enforced here.
         if (v.size() != 2) {
           VX_THROW(MathCompilerException(
               ErrorMessages::format(ErrorMessageT::mathExpectsTwoArguments, "pow")));
         }
         return std::pow(v[0], v[1]);
       }},
      {"sum", sum},
  };
}

bool MathCompiler::functionExists(const std::string& name, std::size_t count, bool anyCount) const {
  if (unaryFunctions_.count(name) != 0) {
    return anyCount || count == 1;
  }
  if (listFunctions_.count(name) != 0) {
    return anyCount || count != 0;
  }
  return false;
}

double MathCompiler::call(const std::string& name, const std::vector<double>& values) const {
  if (auto unary = unaryFunctions_.find(name); unary != unaryFunctions_.end()) {
    // A one-argument function takes a single double, so its argument count is checked here, before
    // the call.
    if (values.size() != 1) {
      VX_THROW(MathCompilerException(
          ErrorMessages::format(ErrorMessageT::mathExpectsOneArgument, name)));
    }
    return unary->second(values.front());
  }
  if (auto list = listFunctions_.find(name); list != listFunctions_.end()) {
    return list->second(values);
  }
  VX_THROW(MathCompilerException(ErrorMessages::format(ErrorMessageT::unknownFunction, name)));
}

}  // namespace vexor
