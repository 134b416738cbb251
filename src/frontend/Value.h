#pragma once
// The compile-time scalar of the language: an integer, a boolean, a double or
// a text, or unset. Scopes, evaluation results and waveform arguments carry it.

#include "foundation/ComponentException.h"

#include <cstdint>
#include <exception>
#include <string>

namespace vexor {

// A conversion or comparison of a value that holds nothing usable.
VX_COMPONENT_EXCEPTION(ValueException, "Value Exception");

class Value {
 public:
  // The kind tag; the numbers are part of the value's contract.
  enum Type : int32_t { UNSET = 0, INT = 1, BOOL = 2, DOUBLE = 3, STRING = 4 };

  Value() = default;
  Value(int32_t v) : type_(INT), int_(v) {}
  Value(bool v) : type_(BOOL), bool_(v) {}
  Value(double v) : type_(DOUBLE), double_(v) {}
  Value(std::string v) : type_(STRING), string_(std::move(v)) {}
  // Without this a string literal would pick the bool constructor.
  Value(const char* v) : type_(STRING), string_(v) {}

  Type type() const { return type_; }
  bool isUnset() const { return type_ == UNSET; }
  bool isString() const { return type_ == STRING; }

  int32_t toInt() const;
  double toDouble() const;
  bool toBool() const;
  std::string toString() const;

  // Values of different kinds are never equal; doubles compare within the
  // double epsilon (absolute).
  bool operator==(const Value& other) const;

 private:
  Type type_ = UNSET;
  // Plain fields rather than a variant: only the one named by type_ is read.
  int32_t int_ = 0;
  bool bool_ = false;
  double double_ = 0.0;
  std::string string_;
};

}  // namespace vexor
