#include "builtins/FormatDirectives.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vexor {

namespace {

// Far above any accepted number, far below an overflow of the sums.
constexpr uint64_t numberCeiling = uint64_t{1} << 32;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Flags, the argument-number mark, the precision point and length modifiers:
// what may stand between a directive's '%' and its conversion character.
bool continuesDirective(char c) { return c != '\0' && std::strchr("-+ #'$.*hlLqjzt", c) != nullptr; }

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
  return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max()
                                                                : a * b;
}

}  // namespace

// "%%" is a literal percent sign; any other '%' starts a directive: "%N%",
// the printf form "%[N$][flags][width][.precision][modifiers]type", or either
// between pipes, "%|...|".
FormatDirectives::FormatDirectives(const std::string& format) {
  std::size_t pos = 0;
  while (pos < format.size()) {
    if (format[pos] != '%') {
      ++literalLength;
      ++pos;
    } else if (pos + 1 < format.size() && format[pos + 1] == '%') {
      ++literalLength;
      pos += 2;
    } else {
      ++directiveCount;
      pos = readDirective(format, pos + 1);
    }
  }
}

std::size_t FormatDirectives::readDirective(const std::string& text, std::size_t pos) {
  const bool piped = pos < text.size() && text[pos] == '|';
  if (piped) ++pos;
  while (pos < text.size()) {
    const char c = text[pos];
    if (isDigit(c)) {
      pos = readNumber(text, pos);
      continue;
    }
    ++pos;
    if (piped ? c == '|' : !continuesDirective(c)) break;  // the end: '|', '%' or the type
  }
  return pos;
}

std::size_t FormatDirectives::readNumber(const std::string& text, std::size_t pos) {
  uint64_t number = 0;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    number = std::min(number * 10 + static_cast<uint64_t>(text[pos] - '0'), numberCeiling);
  }
  largest = std::max(largest, number);
  numberSum = saturatingAdd(numberSum, number);
  return pos;
}

// A directive prints at most its width, or its argument with at most its
// precision more; counting both and the argument bounds either.
uint64_t FormatDirectives::lengthBound(uint64_t longestArgument) const {
  return saturatingAdd(saturatingAdd(literalLength, numberSum),
                       saturatingMultiply(directiveCount, longestArgument));
}

}  // namespace vexor
