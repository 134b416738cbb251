#pragma once
// The operand forms that the assembly text of an instruction list needs
// beyond those of the listing, so that every operand reads back as it was
// written:
//
// - a msg or err text is written as it is when it scans as one name (a
//   letter or "_", then letters, digits and "_", and no register such as
//   R12) and when it is empty; any other text is written in double quotes,
//   with \\ for a backslash, \" for a quote, \n for a line feed and \0 for
//   a NUL byte, the only characters that cannot stand on one line between
//   quotes;
// - an address immediate is written as its unsigned decimal number followed
//   by "u" (146u), so that it reads back as an address, not as an integer.
//
// A list without such operands writes the same text as its listing lines.

#include "ir/Immediate.h"

#include <string>
#include <string_view>

namespace vexor {

class ListText {
 public:
  static constexpr char kAddressSuffix = 'u';

  // Whether the text must be quoted to read back as one operand.
  static bool needsQuotes(std::string_view text);
  // The operand of a msg or err line that holds the text.
  static std::string messageOperand(std::string_view text);
  // The text that a quoted operand (its quotes included, as the assembly
  // scanner hands it on) holds. A backslash followed by any other character
  // stands for that character.
  static std::string unquoted(std::string_view operand);
  // The written form of an address immediate: "146u".
  static std::string addressOperand(const Immediate& address);
};

}  // namespace vexor
