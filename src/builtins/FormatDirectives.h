#pragma once
// What the directives of an `info` or `error` format text ask for, read
// before Boost.Format parses the text. Boost trusts a directive's numbers: a
// huge precision is allocated on the stack, a huge width builds a string of
// that size, and ten digits overflow its integer parser. Reading them first
// lets the caller refuse such a text, and bound the length of what it would
// produce.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexor {

class FormatDirectives {
 public:
  explicit FormatDirectives(const std::string& format);

  // The largest argument number, width or precision of any directive
  // (saturating far above any sensible value).
  uint64_t largestNumber() const { return largest; }
  // An upper bound of the formatted length when no argument prints longer
  // than `longestArgument` characters before width and precision apply.
  uint64_t lengthBound(uint64_t longestArgument) const;
  // Whether Boost would write past the items it set aside for the text.
  // Boost sizes that array by a quick count of the '%' signs, which takes a
  // tabulation's fill character '%' ("%T%") for the start of an escape or
  // of another directive; where the full reading then finds more
  // directives than that count, it writes beyond the array.
  bool overrunsFormatterItems() const { return itemsWritten > quickItemCount; }
  // The escapes "%%" of the text, each a piece Boost appends on its own.
  uint64_t escapeCount() const { return escapes; }

 private:
  // Each reads from `pos` and returns the position after what it read.
  std::size_t readDirective(const std::string& text, std::size_t pos);
  std::size_t readPrecision(const std::string& text, std::size_t pos);
  std::size_t readConversion(const std::string& text, std::size_t pos, bool piped);
  std::size_t readNumber(const std::string& text, std::size_t pos);

  // The item count Boost allocates by, from its quick scan of the text.
  static uint64_t quickCountOf(const std::string& format);

  uint64_t literalLength = 0;
  uint64_t escapes = 0;
  uint64_t directiveCount = 0;
  uint64_t numberSum = 0;  // of every directive's numbers together
  uint64_t largest = 0;
  // Boost writes a directive's settings into the item after the last one
  // that took an argument ("%n" takes none, so the next directive reuses
  // its item): the number of items so written, against its quick count.
  uint64_t itemsWritten = 0;
  uint64_t quickItemCount = 0;
  bool lastWasIgnored = false;  // set by readConversion for "%n"
};

}  // namespace vexor
