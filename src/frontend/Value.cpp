#include "frontend/Value.h"

#include "foundation/Exception.h"
#include "foundation/RecycledAllocator.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Truncates a double toward zero into 32 bits. Values from 2^31 up to 2^32
// are taken as unsigned and come back with their bit pattern, so 4294967295.0
// gives -1. NaN passes neither range test in a meaningful way; it is refused
// with the plain numeric-cast error (neither overflow direction), since
// converting it would be undefined.
int32_t doubleToInt(double d) {
  if (std::isnan(d)) {
    VX_THROW(boost::numeric::bad_numeric_cast());
  }
  if (d <= -2147483649.0) {
    VX_THROW(boost::numeric::negative_overflow());
  }
  if (d < 2147483648.0) {
    return static_cast<int32_t>(std::trunc(d));
  }
  if (d >= 4294967296.0) {
    VX_THROW(boost::numeric::positive_overflow());
  }
  return static_cast<int32_t>(static_cast<uint32_t>(std::trunc(d)));
}

// Base-10 parse as a signed 64-bit number, cut to the low 32 bits.
int32_t stringToInt(const std::string& s) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::stoll(s))));
}

// A new text buffer. Wave names and short texts are made at a high rate:
// their buffers come from the thread's recycled blocks, not the heap.
template <class Buffer>
std::shared_ptr<Buffer> newBuffer(std::string text) {
  return std::allocate_shared<Buffer>(RecycledAllocator<Buffer>(), std::move(text));
}

}  // namespace

void Value::placeText(std::string&& text) {
  if (text.size() <= kShortText) return placeText(std::string_view(text));
  const std::size_t length = text.size();
  new (&text_) Text(newBuffer<Buffer>(std::move(text)), length);
  type_ = STRING;
}

void Value::placeText(std::string_view text) {
  if (text.size() > kShortText) return placeText(std::string(text));
  new (&text_) Text(nullptr, text.size());
  text.copy(text_.inPlace, text.size());
  type_ = STRING;
}

int32_t Value::toInt() const {
  switch (type_) {
    case INT: return scalar_.int_;
    case BOOL: return scalar_.bool_ ? 1 : 0;
    case DOUBLE: return doubleToInt(scalar_.double_);
    case STRING: return stringToInt(std::string(text_.view()));
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toInt conversion"));
}

double Value::toDouble() const {
  switch (type_) {
    case INT: return scalar_.int_;
    case BOOL: return scalar_.bool_ ? 1.0 : 0.0;
    case DOUBLE: return scalar_.double_;
    case STRING: return std::stod(std::string(text_.view()));
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toDouble conversion"));
}

bool Value::toBool() const {
  switch (type_) {
    case INT: return scalar_.int_ != 0;
    case BOOL: return scalar_.bool_;
    case DOUBLE: return std::fabs(scalar_.double_) >= kEpsilon;
    case STRING: return text_.view() == "true";
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toBool conversion"));
}

std::string Value::toString() const {
  switch (type_) {
    case INT: return std::to_string(scalar_.int_);
    case BOOL: return scalar_.bool_ ? "1" : "0";
    case DOUBLE: return std::to_string(scalar_.double_);
    case STRING: return std::string(text_.view());
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toString conversion"));
}

namespace {

// Appends `piece` in steps of 2 KiB. The C library copies a longer block
// with a string instruction that runs some twenty times slower where the
// target lies less than 32 bytes past the source in another page, as equal
// texts made one after the other often do (a string joined to itself); a
// shorter copy takes a vector loop, which does not stall there.
void appendInSteps(std::string& text, std::string_view piece) {
  constexpr std::size_t step = 2048;
  for (std::size_t at = 0; at < piece.size(); at += step) text.append(piece.substr(at, step));
}

}  // namespace

// The piece stays readable until the old block is let go, after the copy.
std::size_t Value::Buffer::grow(std::string_view piece) {
  if (capacity() - size() >= piece.size()) {
    appendInSteps(*this, piece);
    return piece.size();
  }
  std::string moved;
  moved.reserve(std::max(size() + piece.size(), 2 * capacity()));
  appendInSteps(moved, *this);
  appendInSteps(moved, piece);
  swap(moved);
  return size();
}

// Most joins lengthen a string kept in a variable by a short piece: the
// piece is appended where the left text ends its buffer, and the buffer
// grows by doubling. Other texts that share the buffer end earlier and keep
// reading what they read. Appending a text to itself (s + s) is safe: the
// buffer copies the piece before it lets its old storage go.
Value Value::joined(const Value& left, const Value& right, std::size_t* copied) {
  if (left.type_ != STRING || right.type_ != STRING) {
    VX_THROW(ValueException("only texts can be joined"));
  }
  if (copied != nullptr) *copied = 0;
  if (right.text_.length == 0) return left;
  if (left.text_.length == 0) return right;
  const std::string_view tail = right.text_.view();
  if (left.text_.endsBuffer()) {
    Value result = left;
    const std::size_t moved = result.text_.buffer->grow(tail);
    result.text_.length += tail.size();
    if (copied != nullptr) *copied = moved;
    return result;
  }
  std::string joinedText;
  joinedText.reserve(left.text_.length + tail.size());
  appendInSteps(joinedText, left.text_.view());
  appendInSteps(joinedText, tail);
  if (copied != nullptr) *copied = joinedText.size();
  return Value(std::move(joinedText));
}

bool Value::operator==(const Value& other) const {
  if (type_ != other.type_) {
    return false;
  }
  switch (type_) {
    case INT: return scalar_.int_ == other.scalar_.int_;
    case BOOL: return scalar_.bool_ == other.scalar_.bool_;
    case DOUBLE:
      return std::fabs(scalar_.double_ - other.scalar_.double_) < kEpsilon;
    case STRING: return text_.view() == other.text_.view();
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in comparison"));
}

}  // namespace vexor
