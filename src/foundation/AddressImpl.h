#pragma once
// An address or byte count in the sequencer's I/O space or wave memory. It has
// a type of its own so that an immediate built from an address stays apart
// from one built from a plain integer; arithmetic and comparison act on the
// held value through the conversion to the underlying integer.

#include <boost/json/fwd.hpp>

#include <cstdio>
#include <ostream>
#include <type_traits>

namespace vexor {
namespace detail {

template <typename T>
class AddressImpl {
  static_assert(std::is_unsigned_v<T>, "addresses are unsigned");

 public:
  using value_type = T;

  constexpr AddressImpl() noexcept = default;
  constexpr AddressImpl(T value) noexcept : value_(value) {}  // NOLINT: converts on purpose

  constexpr operator T() const noexcept { return value_; }  // NOLINT: converts on purpose
  constexpr T value() const noexcept { return value_; }

  constexpr AddressImpl& operator+=(T rhs) noexcept { value_ += rhs; return *this; }
  constexpr AddressImpl& operator-=(T rhs) noexcept { value_ -= rhs; return *this; }
  constexpr AddressImpl& operator*=(T rhs) noexcept { value_ *= rhs; return *this; }
  constexpr AddressImpl& operator/=(T rhs) noexcept { value_ /= rhs; return *this; }
  constexpr AddressImpl& operator%=(T rhs) noexcept { value_ %= rhs; return *this; }
  constexpr AddressImpl& operator&=(T rhs) noexcept { value_ &= rhs; return *this; }
  constexpr AddressImpl& operator|=(T rhs) noexcept { value_ |= rhs; return *this; }
  constexpr AddressImpl& operator^=(T rhs) noexcept { value_ ^= rhs; return *this; }
  constexpr AddressImpl& operator<<=(unsigned rhs) noexcept { value_ <<= rhs; return *this; }
  constexpr AddressImpl& operator>>=(unsigned rhs) noexcept { value_ >>= rhs; return *this; }
  constexpr AddressImpl& operator++() noexcept { ++value_; return *this; }
  constexpr AddressImpl& operator--() noexcept { --value_; return *this; }
  constexpr AddressImpl operator++(int) noexcept { AddressImpl old = *this; ++value_; return old; }
  constexpr AddressImpl operator--(int) noexcept { AddressImpl old = *this; --value_; return old; }

 private:
  T value_ = 0;
};

// Written as one unsigned decimal piece, so a field width applies to the whole
// number and the stream's base setting does not.
template <typename T>
std::ostream& operator<<(std::ostream& out, const AddressImpl<T>& address) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(address.value()));
  return out << text;
}

// JSON form: the value as an unsigned integer (defined in AddressImpl.cpp).
void tag_invoke(const boost::json::value_from_tag&, boost::json::value& json,
                const AddressImpl<unsigned int>& address);
AddressImpl<unsigned int> tag_invoke(const boost::json::value_to_tag<AddressImpl<unsigned int>>&,
                                     const boost::json::value& json);

}  // namespace detail

using detail::AddressImpl;

}  // namespace vexor
