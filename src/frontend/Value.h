#pragma once
// The compile-time scalar of the language: an integer, a boolean, a double or
// a text, or unset. Scopes, evaluation results and waveform arguments carry it.

#include "foundation/ComponentException.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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
  Value(std::string v) : scalar_{} { placeText(std::move(v)); }
  // Without this a string literal would pick the bool constructor.
  Value(const char* v) : scalar_{} { placeText(std::string_view(v)); }

  // Values are copied and moved at every declaration, result and definition:
  // a number, a flag or nothing goes as one plain copy, and a text shares
  // its buffer, whatever its length.
  Value(const Value& other) noexcept { placeCopyOf(other); }
  Value(Value&& other) noexcept { placeMoveOf(std::move(other)); }
  Value& operator=(const Value& other) noexcept {
    if (this != &other) {
      if (type_ == STRING && other.type_ == STRING) {
        text_ = other.text_;
      } else {
        becomeCopyOf(other);
      }
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      if (type_ == STRING && other.type_ == STRING) {
        text_ = std::move(other.text_);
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
  // The number of characters of a text, read without copying it; 0 for a
  // value of any other kind.
  std::size_t textLength() const { return type_ == STRING ? text_.length : 0; }

  // The text of `left` followed by the text of `right`; both must hold a
  // text (ValueException otherwise). A text that ends its buffer is
  // lengthened in place, so a string grown step by step in a loop costs the
  // length of each step, not of the whole.
  // `copied`, when given, tells how many characters the join copied: the
  // right text's where the left one was lengthened in place, and the left
  // one's too where its buffer moved to grow.
  static Value joined(const Value& left, const Value& right, std::size_t* copied = nullptr);

  // Values of different kinds are never equal; doubles compare within the
  // double epsilon (absolute).
  bool operator==(const Value& other) const;

 private:
  // A text: the first `length` characters of a buffer shared by every copy
  // of it. A buffer is only ever lengthened, never changed where it is
  // written, so each value sharing it keeps its own text however the others
  // grow. A short text (most names of waves and variables) is held in place
  // instead, with no buffer: it costs a copy of a few bytes, where a buffer
  // would cost an allocation and a shared count.
  struct Buffer : std::string {
    explicit Buffer(std::string text) : std::string(std::move(text)) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    // Appends the piece, which may lie in this buffer, moving the text to a
    // block twice as large where it has no room; returns the characters
    // copied, the text moved included.
    std::size_t grow(std::string_view piece);
  };

  static constexpr std::size_t kShortText = 16;
  struct Text {
    std::shared_ptr<Buffer> buffer;  // none for a text held in place
    std::size_t length = 0;
    char inPlace[kShortText];

    Text() = default;
    Text(std::shared_ptr<Buffer> buffer, std::size_t length) noexcept
        : buffer(std::move(buffer)), length(length), inPlace{} {}
    Text(const Text&) = default;
    Text& operator=(const Text&) = default;
    // The text moved from is left empty: with its buffer gone, its length
    // would otherwise read past the room held in place.
    Text(Text&& other) noexcept : buffer(std::move(other.buffer)), length(std::exchange(other.length, 0)) {
      std::memcpy(inPlace, other.inPlace, kShortText);
    }
    Text& operator=(Text&& other) noexcept {
      buffer = std::move(other.buffer);
      length = std::exchange(other.length, 0);
      std::memcpy(inPlace, other.inPlace, kShortText);
      return *this;
    }

    std::string_view view() const {
      return buffer ? std::string_view(buffer->data(), length) : std::string_view(inPlace, length);
    }
    // Whether the text reaches the end of its buffer: what is appended to
    // the buffer then follows it, and no other text reads that far.
    bool endsBuffer() const { return buffer && buffer->size() == length; }
  };

  // The number kinds share one plain field; only the one named by type_ is
  // read, and the whole field is what a copy takes. It spans a text's bytes
  // too, so that a number's copy writes all that a text would read: g++
  // cannot rule out the text branches of an assignment and otherwise warns
  // of reading them uninitialised.
  union Scalar {
    int32_t int_;
    bool bool_;
    double double_;
    unsigned char span_[sizeof(Text)];
  };

  // Makes this value, which holds nothing, the text `text`.
  void placeText(std::string&& text);
  void placeText(std::string_view text);
  // Puts the other value's content into this one, which holds no text.
  void placeCopyOf(const Value& other) noexcept {
    if (other.type_ == STRING) {
      new (&text_) Text(other.text_);
    } else {
      scalar_ = other.scalar_;
    }
    type_ = other.type_;
  }
  void placeMoveOf(Value&& other) noexcept {
    if (other.type_ == STRING) {
      new (&text_) Text(std::move(other.text_));
    } else {
      scalar_ = other.scalar_;
    }
    type_ = other.type_;
  }
  // Assignment between a text and anything else: the old content goes first.
  void becomeCopyOf(const Value& other) noexcept {
    dropText();
    placeCopyOf(other);
  }
  void becomeMovedFrom(Value&& other) noexcept {
    dropText();
    placeMoveOf(std::move(other));
  }
  // Ends a held text's life; the value is unset afterwards.
  void dropText() noexcept {
    if (type_ == STRING) text_.~Text();
    type_ = UNSET;
  }

  Type type_ = UNSET;
  union {
    Scalar scalar_;
    Text text_;
  };
};

}  // namespace vexor
