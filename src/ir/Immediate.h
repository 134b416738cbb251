#pragma once
// An immediate operand: an address (what a plain unsigned number becomes too),
// a signed integer or a label name. The kind is kept, so an address and an
// integer of the same value are different operands.

#include "foundation/AddressImpl.h"

#include <iosfwd>
#include <string>

namespace vexor {

class Immediate {
 public:
  // Which kind of operand is held.
  enum Kind : std::size_t { Address = 0, Integer = 1, Label = 2 };

  Immediate(AddressImpl<unsigned int> address) : kind_(Address), number_(address.value()) {}  // NOLINT
  Immediate(unsigned int address) : kind_(Address), number_(address) {}  // NOLINT
  Immediate(int value) : kind_(Integer), number_(static_cast<unsigned int>(value)) {}  // NOLINT
  Immediate(const std::string& label) : kind_(Label), label_(label) {}  // NOLINT
  Immediate(const char* label) : kind_(Label), label_(label) {}  // NOLINT

  // The operand as the instruction reads it: an address's 32 bits as a signed
  // int, an integer as it is, -1 for a label name.
  operator int() const noexcept;  // NOLINT

  // Which alternative is held: 0 address, 1 integer, 2 label name.
  std::size_t index() const noexcept { return kind_; }
  bool isAddress() const noexcept { return kind_ == Address; }
  bool isInt() const noexcept { return kind_ == Integer; }
  bool isLabel() const noexcept { return kind_ == Label; }
  // The label name; empty when the operand is not a label.
  const std::string& label() const noexcept { return label_; }

  friend bool operator==(const Immediate& a, const Immediate& b) {
    return a.kind_ == b.kind_ && (a.kind_ == Label ? a.label_ == b.label_ : a.number_ == b.number_);
  }

 private:
  // Plain fields rather than a variant: only those of kind_ are read.
  Kind kind_;
  unsigned int number_ = 0;  // an address, or an integer's bits
  std::string label_;
};

// Unsigned decimal for an address, signed decimal for an integer, the name
// itself for a label.
std::string toString(const Immediate& immediate);
std::ostream& operator<<(std::ostream& out, const Immediate& immediate);

}  // namespace vexor
