#pragma once
// The compile-time scalar of the language: an integer, a boolean, a double or
// a text, or unset. Scopes, evaluation results and waveform arguments carry it.

#include "foundation/ComponentException.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace vexor {

// A conversion or comparison of a value that holds nothing usable.
VX_COMPONENT_EXCEPTION(ValueException, "Value Exception");

class Value {
 public:
  // The kind tag; the numbers are part of the value's contract.
  enum Type : int32_t { UNSET = 0, INT = 1, BOOL = 2, DOUBLE = 3, STRING = 4 };

  Value() noexcept : scalar_{} {}
  Value(int32_t v) noexcept : type_(INT), scalar_{} { scalar_.int_ = v; }
  Value(bool v) noexcept : type_(BOOL), scalar_{} { scalar_.bool_ = v; }
  Value(double v) noexcept : type_(DOUBLE), scalar_{} { scalar_.double_ = v; }
  Value(std::string v) : type_(STRING), string_(std::move(v)) {}
  // Without this a string literal would pick the bool constructor.
  Value(const char* v) : type_(STRING), string_(v) {}

  // Values are copied and moved at every declaration, result and definition:
  // a number, a flag or nothing goes as one plain copy, and only a text takes
  // the string's own copy or move.
  Value(const Value& other) { placeCopyOf(other); }
  Value(Value&& other) noexcept { placeMoveOf(std::move(other)); }
  Value& operator=(const Value& other) {
    if (this != &other) {
      if (type_ == STRING && other.type_ == STRING) {
        string_ = other.string_;
      } else {
        becomeCopyOf(other);
      }
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      if (type_ == STRING && other.type_ == STRING) {
        string_ = std::move(other.string_);
      } else {
        becomeMovedFrom(std::move(other));
      }
    }
    return *this;
  }
  ~Value() { dropText(); }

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
  // The number kinds share one plain field; only the one named by type_ is
  // read, and the whole field is what a copy takes.
  union Scalar {
    int32_t int_;
    bool bool_;
    double double_;
  };

  // Puts the other value's content into this one, which holds no text; the
  // kind is set last, so the value stays unset should copying a text throw.
  void placeCopyOf(const Value& other) {
    if (other.type_ == STRING) {
      new (&string_) std::string(other.string_);
    } else {
      scalar_ = other.scalar_;
    }
    type_ = other.type_;
  }
  void placeMoveOf(Value&& other) noexcept {
    if (other.type_ == STRING) {
      new (&string_) std::string(std::move(other.string_));
    } else {
      scalar_ = other.scalar_;
    }
    type_ = other.type_;
  }
  // Assignment between a text and anything else: the old content goes first.
  void becomeCopyOf(const Value& other) {
    dropText();
    placeCopyOf(other);
  }
  void becomeMovedFrom(Value&& other) noexcept {
    dropText();
    placeMoveOf(std::move(other));
  }
  // Ends a held text's life; the value is unset afterwards.
  void dropText() noexcept {
    if (type_ == STRING) string_.~basic_string();
    type_ = UNSET;
  }

  Type type_ = UNSET;
  union {
    Scalar scalar_;
    std::string string_;
  };
};

}  // namespace vexor
