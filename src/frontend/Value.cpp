#include "frontend/Value.h"

#include "foundation/Exception.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <cmath>
#include <limits>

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

}  // namespace

int32_t Value::toInt() const {
  switch (type_) {
    case INT: return scalar_.int_;
    case BOOL: return scalar_.bool_ ? 1 : 0;
    case DOUBLE: return doubleToInt(scalar_.double_);
    case STRING: return stringToInt(string_);
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toInt conversion"));
}

double Value::toDouble() const {
  switch (type_) {
    case INT: return scalar_.int_;
    case BOOL: return scalar_.bool_ ? 1.0 : 0.0;
    case DOUBLE: return scalar_.double_;
    case STRING: return std::stod(string_);
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toDouble conversion"));
}

bool Value::toBool() const {
  switch (type_) {
    case INT: return scalar_.int_ != 0;
    case BOOL: return scalar_.bool_;
    case DOUBLE: return std::fabs(scalar_.double_) >= kEpsilon;
    case STRING: return string_ == "true";
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toBool conversion"));
}

std::string Value::toString() const {
  switch (type_) {
    case INT: return std::to_string(scalar_.int_);
    case BOOL: return scalar_.bool_ ? "1" : "0";
    case DOUBLE: return std::to_string(scalar_.double_);
    case STRING: return string_;
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in toString conversion"));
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
    case STRING: return string_ == other.string_;
    default: break;
  }
  VX_THROW(ValueException("unknown value type detected in comparison"));
}

}  // namespace vexor
