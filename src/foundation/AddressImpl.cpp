/*
 * Gives AddressImpl<unsigned int> its JSON form for Boost.JSON's value_from and value_to: the
 * address is written as an unsigned integer and read back from any number that converts exactly.
 */
#include "foundation/AddressImpl.h"

#include "foundation/Exception.h"

#include <boost/json.hpp>

#include <limits>

namespace vexor::detail {

void tag_invoke(const boost::json::value_from_tag&, boost::json::value& json,
                const AddressImpl<unsigned int>& address) {
  json = static_cast<std::uint64_t>(address.value());
}

// Accepts any JSON number that is a whole value in the unsigned 32-bit range.
AddressImpl<unsigned int> tag_invoke(const boost::json::value_to_tag<AddressImpl<unsigned int>>&,
                                     const boost::json::value& json) {
  boost::system::error_code ec;
  const auto value = json.to_number<std::uint64_t>(ec);
  // to_number sets ec for a negative or fractional number, and the bound rejects e.g. 4294967296,
  // which fits 64 bits but not 32.
  if (ec || value > std::numeric_limits<unsigned int>::max()) {
    VX_THROW(Exception("address out of range: " + boost::json::serialize(json)));
  }
  return AddressImpl<unsigned int>(static_cast<unsigned int>(value));
}

}  // namespace vexor::detail
