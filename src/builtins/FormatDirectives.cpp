#include "builtins/FormatDirectives.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vexor {

namespace {

// Far above any accepted number, far below an overflow of the sums.
constexpr uint64_t numberCeiling = uint64_t{1} << 32;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The flags the formatter takes between a directive's '%' (or its argument
// number) and its width; '\'' is accepted and ignored.
bool isFlag(char c) { return c != '\0' && std::strchr("'-=_ +0#", c) != nullptr; }

// The length of the length modifier at `pos` (which the formatter skips),
// the Microsoft size forms I32 and I64 among them; 0 where there is none.
std::size_t modifierLength(const std::string& text, std::size_t pos) {
  if (text.compare(pos, 3, "I32") == 0 || text.compare(pos, 3, "I64") == 0) return 3;
  return std::strchr("hljzLwI", text[pos]) != nullptr && text[pos] != '\0' ? 1 : 0;
}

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
FormatDirectives::FormatDirectives(const std::string& format) : quickItemCount(quickCountOf(format)) {
  uint64_t itemsTaken = 0;
  std::size_t pos = 0;
  while (pos < format.size()) {
    if (format[pos] != '%') {
      ++literalLength;
      ++pos;
    } else if (pos + 1 < format.size() && format[pos + 1] == '%') {
      ++literalLength;
      ++escapes;
      pos += 2;
    } else {
      ++directiveCount;
      itemsWritten = std::max(itemsWritten, itemsTaken + 1);
      lastWasIgnored = false;
      pos = readDirective(format, pos + 1);
      if (!lastWasIgnored) ++itemsTaken;
    }
  }
}

// Boost's scan: "%%" is skipped, any other '%' counts one item and skips the
// digits after it and a '%' behind them ("%N%"). A text ending in a lone '%'
// Boost refuses before it allocates anything, so nothing can be overrun.
uint64_t FormatDirectives::quickCountOf(const std::string& format) {
  uint64_t count = 0;
  std::size_t pos = 0;
  while ((pos = format.find('%', pos)) != std::string::npos) {
    if (pos + 1 >= format.size()) return std::numeric_limits<uint64_t>::max();
    if (format[pos + 1] == '%') {
      pos += 2;
      continue;
    }
    ++pos;
    while (pos < format.size() && isDigit(format[pos])) ++pos;
    if (pos < format.size() && format[pos] == '%') ++pos;
    ++count;
  }
  return count;
}

// Reads a directive the way the formatter does, so that every number it
// would parse is seen here first: "N%" (positional), or "[N$][flags][width]
// [.precision][modifiers]type", either of them between pipes. Where the
// formatter would stop with an error, the rest of the text is never parsed,
// and neither is it here.
std::size_t FormatDirectives::readDirective(const std::string& text, std::size_t pos) {
  const std::size_t end = text.size();
  const bool piped = pos < end && text[pos] == '|';
  if (piped) ++pos;
  if (pos < end && isDigit(text[pos]) && text[pos] != '0') {  // '0' is a flag
    pos = readNumber(text, pos);
    if (pos < end && text[pos] == '%') return piped ? end : pos + 1;
    if (pos < end && text[pos] == '$') ++pos;
    else return readConversion(text, readPrecision(text, pos), piped);  // it was the width
  }
  while (pos < end && isFlag(text[pos])) ++pos;
  if (pos < end && text[pos] == '*') {
    ++pos;
  } else if (pos < end && isDigit(text[pos])) {
    pos = readNumber(text, pos);
  }
  return readConversion(text, readPrecision(text, pos), piped);
}

std::size_t FormatDirectives::readPrecision(const std::string& text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '.') return pos;
  ++pos;
  if (pos < text.size() && text[pos] == '*') return pos + 1;
  return pos < text.size() && isDigit(text[pos]) ? readNumber(text, pos) : pos;
}

// The modifiers, the conversion character (the tabulation 'T' takes the fill
// character after it) and, between pipes, the closing pipe. An error ends
// the reading of the whole text: the formatter refuses it there.
std::size_t FormatDirectives::readConversion(const std::string& text, std::size_t pos, bool piped) {
  const std::size_t end = text.size();
  while (pos < end && modifierLength(text, pos) > 0) pos += modifierLength(text, pos);
  if (pos >= end) return end;
  if (piped && text[pos] == '|') return pos + 1;
  lastWasIgnored = text[pos] == 'n';
  if (text[pos] == 'T') ++pos;
  if (pos >= end) return end;
  ++pos;
  if (!piped) return pos;
  return pos < end && text[pos] == '|' ? pos + 1 : end;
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
