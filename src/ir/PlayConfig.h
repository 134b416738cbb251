#pragma once
// How the AWG core plays one wave, and its packing into the 32-bit
// play-configuration word that cwvf writes, play tables hold and waveform
// records keep.

#include <boost/json/fwd.hpp>

#include <cstdint>

namespace vexor {

struct PlayConfig {
  // Word layout: one shift and one mask per field of the word.
  static constexpr uint32_t channelsShift = 0;
  static constexpr uint32_t channelsMask = 0x3;
  static constexpr uint32_t rateShift = 2;
  static constexpr uint32_t rateMask = 0x3C;
  static constexpr uint32_t suppressShift = 6;
  static constexpr uint32_t suppressMask = 0xFFFC0;
  static constexpr uint32_t fourChannelShift = 20;
  static constexpr uint32_t fourChannelMask = 0x300000;
  static constexpr uint32_t defaultRateShift = 22;
  static constexpr uint32_t defaultRateMask = 0x400000;
  static constexpr uint32_t dummyShift = 23;
  static constexpr uint32_t dummyMask = 0x800000;
  static constexpr uint32_t markerBitsShift = 24;
  static constexpr uint32_t markerBitsMask = 0xF000000;
  static constexpr uint32_t triggerShift = 28;
  static constexpr uint32_t triggerMask = 0x30000000;
  static constexpr uint32_t precompFlagShift = 30;
  static constexpr uint32_t precompFlagMask = 0xC0000000;
  // Suppress value of a hold play: every output but the signal outputs.
  static constexpr uint32_t holdSuppressExceptSigouts = 636;

  // All ones marks a configuration that has not been set yet.
  uint32_t channelMask = 0xFFFFFFFF;
  // Negative: the device's default rate.
  int32_t rate = 0;
  uint32_t suppress = 0;
  uint32_t markerBits = 0;
  uint32_t trigger = 0;
  uint32_t precompFlags = 0;
  // The flags follow the words, so that they share one word of padding:
  // every program-flow node holds two configurations.
  bool is4Channel = false;
  // Emit the play in its immediate form; not part of the word.
  bool now = false;
  bool hold = false;
  bool dummy = false;

  // The packed word. Values wider than their field keep only their low bits.
  uint32_t toWord() const;

  // Whether a new word must be emitted to go from one configuration to the
  // other: `now` never counts, `hold` only at an explicit rate.
  bool operator!=(const PlayConfig& other) const;
  bool operator==(const PlayConfig& other) const { return !(*this != other); }

  // The JSON object of the ten fields, in field order but for is4Channel,
  // which the text keeps after suppress.
  boost::json::object toJson() const;
  // Every key is required; unsigned fields take any exact non-negative
  // integer and keep its low 32 bits, "rate" only the library's signed kind.
  // Failures throw the JSON library's system error.
  static PlayConfig fromJson(const boost::json::value& json);
};

}  // namespace vexor
