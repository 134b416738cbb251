#pragma once
// An immediate operand: an address (what a plain unsigned number becomes too),
// a signed integer or a label name. The kind is kept, so an address and an
// integer of the same value are different operands.

#include "foundation/AddressImpl.h"
#include "ir/OutOfLineText.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vexor {

class Immediate {
 public:
  // Which kind of operand is held.
  enum Kind : std::uint8_t { Address = 0, Integer = 1, Label = 2 };

  Immediate(AddressImpl<unsigned int> address) : kind_(Address), number_(address.value()) {}  // NOLINT
  Immediate(unsigned int address) : kind_(Address), number_(address) {}  // NOLINT
  Immediate(int value) : kind_(Integer), number_(static_cast<unsigned int>(value)) {}  // NOLINT
  Immediate(const std::string& label) : kind_(Label), text_(label) {}  // NOLINT
  Immediate(const char* label) : Immediate(std::string(label)) {}  // NOLINT

  Immediate(const Immediate&) = default;
  Immediate(Immediate&&) noexcept = default;
  Immediate& operator=(const Immediate&) = default;
  Immediate& operator=(Immediate&&) noexcept = default;
  ~Immediate() = default;

  // The operand as the instruction reads it: an address's 32 bits as a signed
  // int, an integer as it is, -1 for a label name.
  operator int() const noexcept {  // NOLINT
    return kind_ == Label ? -1 : static_cast<int>(number_);
  }

  // Which alternative is held: 0 address, 1 integer, 2 label name.
  std::size_t index() const noexcept { return kind_; }
  bool isAddress() const noexcept { return kind_ == Address; }
  bool isInt() const noexcept { return kind_ == Integer; }
  bool isLabel() const noexcept { return kind_ == Label; }
  // The label name; empty when the operand is not a label.
  std::string_view label() const noexcept { return text_.str(); }

  friend bool operator==(const Immediate& a, const Immediate& b) {
    return a.kind_ == b.kind_ && (a.kind_ == Label ? a.label() == b.label() : a.number_ == b.number_);
  }

 private:
  // Plain fields rather than a variant, and the label text behind a pointer:
  // few records name one (msg and err lines), so the numbers, which nearly
  // every instruction has, stay small to hold and to copy. Every field stays
  // valid at any address, so a list may relocate an immediate as plain bytes.
  Kind kind_;
  unsigned int number_ = 0;  // an address, or an integer's bits
  OutOfLineText text_;  // a label's name
};

// Unsigned decimal for an address, signed decimal for an integer, the name
// itself for a label.
std::string toString(const Immediate& immediate);
// Appends toString(immediate) to the text.
void appendTo(std::string& text, const Immediate& immediate);
// A sign and the ten digits of a 32-bit number.
inline constexpr std::size_t kWidestImmediateNumber = 11;
// At least the length of toString(immediate): a number's widest text, or
// the label's length. Inline, as a listing asks it for every operand.
inline std::size_t textWidthBound(const Immediate& immediate) noexcept {
  return immediate.isLabel() ? immediate.label().size() : kWidestImmediateNumber;
}
// Writes toString(immediate) at `out`, which has room for
// textWidthBound(immediate) characters; returns the end of the text.
char* writeText(char* out, const Immediate& immediate) noexcept;
std::ostream& operator<<(std::ostream& out, const Immediate& immediate);

}  // namespace vexor
