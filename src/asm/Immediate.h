#pragma once
// An immediate operand: an address (what a plain unsigned number becomes too),
// a signed integer or a label name. The kind is kept, so an address and an
// integer of the same value are different operands.

#include "asm/AddressImpl.h"

#include <iosfwd>
#include <string>
#include <variant>

namespace vexor {

class Immediate {
 public:
  using Value = std::variant<AddressImpl<unsigned int>, int, std::string>;

  Immediate(AddressImpl<unsigned int> address) : value_(address) {}  // NOLINT
  Immediate(unsigned int address) : value_(AddressImpl<unsigned int>(address)) {}  // NOLINT
  Immediate(int value) : value_(value) {}  // NOLINT
  Immediate(const std::string& label) : value_(label) {}  // NOLINT
  Immediate(const char* label) : value_(std::string(label)) {}  // NOLINT

  // The operand as the instruction reads it: an address's 32 bits as a signed
  // int, an integer as it is, -1 for a label name.
  operator int() const noexcept;  // NOLINT

  // Which alternative is held: 0 address, 1 integer, 2 label name.
  std::size_t index() const noexcept { return value_.index(); }
  bool isAddress() const noexcept { return value_.index() == 0; }
  bool isInt() const noexcept { return value_.index() == 1; }
  bool isLabel() const noexcept { return value_.index() == 2; }
  const Value& value() const noexcept { return value_; }
  // The label name; empty when the operand is not a label.
  const std::string& label() const noexcept;

  friend bool operator==(const Immediate& a, const Immediate& b) { return a.value_ == b.value_; }

 private:
  Value value_;
};

// Unsigned decimal for an address, signed decimal for an integer, the name
// itself for a label.
std::string toString(const Immediate& immediate);
std::ostream& operator<<(std::ostream& out, const Immediate& immediate);

}  // namespace vexor
