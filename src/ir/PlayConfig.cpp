/*
 * Packs a play configuration into its 32-bit word, tells when two configurations need different
 * words, and reads and writes the configuration as a JSON object through the shared JSON field
 * helpers.
 */
#include "ir/PlayConfig.h"

#include "foundation/JsonFields.h"

#include <boost/json/value.hpp>

namespace vexor {

namespace {

// Shifts first and masks after, so bits pushed past the field are dropped: a rate of 5 gives (5 <<
// 2) & 0x3C = 20, while a rate of 17 keeps only its low four bits and gives 4.
constexpr uint32_t field(uint32_t value, uint32_t shift, uint32_t mask) {
  return (value << shift) & mask;
}

}  // namespace

uint32_t PlayConfig::toWord() const {
  // A dummy or hold play names no wave: it packs channel mask 1 and sets the dummy bit.
  const bool noWave = dummy || hold;
  const uint32_t channels = noWave ? 1u : channelMask;
  // A negative rate packs 0 here and sets the default-rate bit below instead.
  const uint32_t rateValue = rate > 0 ? static_cast<uint32_t>(rate) : 0u;
  const uint32_t suppressValue = hold ? holdSuppressExceptSigouts : suppress;
  return field(channels, channelsShift, channelsMask) |
         field(rateValue, rateShift, rateMask) |
         field(suppressValue, suppressShift, suppressMask) |
         field(is4Channel ? channelMask : 0u, fourChannelShift, fourChannelMask) |
         field(rate < 0 ? 1u : 0u, defaultRateShift, defaultRateMask) |
         field(noWave ? 1u : 0u, dummyShift, dummyMask) |
         field(markerBits, markerBitsShift, markerBitsMask) |
         field(trigger, triggerShift, triggerMask) |
         field(precompFlags, precompFlagShift, precompFlagMask);
}

bool PlayConfig::operator!=(const PlayConfig& other) const {
  if (channelMask != other.channelMask || rate != other.rate || suppress != other.suppress ||
      is4Channel != other.is4Channel || markerBits != other.markerBits ||
      trigger != other.trigger || precompFlags != other.precompFlags || dummy != other.dummy) {
    return true;
  }
  // A hold only changes the word when an explicit rate is packed with it.
  return hold != other.hold && rate > 0;
}

boost::json::object PlayConfig::toJson() const {
  return {
      {"channelMask", channelMask},
      {"rate", rate},
      {"suppress", suppress},
      {"is4Channel", is4Channel},
      {"markerBits", markerBits},
      {"trigger", trigger},
      {"precompFlags", precompFlags},
      {"now", now},
      {"hold", hold},
      {"dummy", dummy},
  };
}

// The keys are read in this order, so the first problem in it is reported.
PlayConfig PlayConfig::fromJson(const boost::json::value& json) {
  using namespace detail;
  const auto& object = jsonObject(json);
  const auto flag = [&](const char* key) { return jsonBool(jsonMember(object, key)); };
  const auto word = [&](const char* key) {
    return static_cast<uint32_t>(jsonUnsigned(jsonMember(object, key)));
  };
  PlayConfig config;
  config.now = flag("now");
  config.hold = flag("hold");
  config.dummy = flag("dummy");
  config.channelMask = word("channelMask");
  // Read as signed so that a negative rate, meaning the device default, survives; the other words
  // go through the unsigned reader.
  config.rate = static_cast<int32_t>(jsonSigned(jsonMember(object, "rate")));
  config.suppress = word("suppress");
  config.is4Channel = flag("is4Channel");
  config.markerBits = word("markerBits");
  config.trigger = word("trigger");
  config.precompFlags = word("precompFlags");
  return config;
}

}  // namespace vexor
