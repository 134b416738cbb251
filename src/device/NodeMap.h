#pragma once
// The node map of one AWG core kind: every instrument node a program of that
// core kind may write, keyed by its device-relative path.

#include "device/AwgDeviceType.h"
#include "device/NodeMapItem.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexor {

class NodeMap {
 public:
  using Items = std::map<std::string, NodeMapItem>;

  // Deep-copies a completely built map; read-only afterwards.
  explicit NodeMap(const Items& items) : items_(items) {}

  // A copy of the item stored under exactly `path` (no normalisation of case
  // or slashes), or nothing.
  std::optional<NodeMapItem> retrieve(const std::string& path) const;

  std::size_t size() const { return items_.size(); }
  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }

  // An oscillator frequency in Hz as the 64-bit phase increment per sample
  // clock period, in units of 2^-48 turns (truncated toward zero). Throws
  // Exception when the increment is not a number or does not fit 64 bits.
  static int64_t toFrequency(double frequency, double sampleClock);
  // A phase in degrees as the core's 23-bit phase word (one turn = 2^23).
  // Throws Exception when the phase is not a number or too large in
  // magnitude for a 32-bit intermediate.
  static uint32_t toPhase(float degrees);
  // Sign-extends the low 23 bits of a phase word; exactly 0x400000 (+180
  // degrees) stays positive.
  static uint32_t pauPoffIwrap(uint32_t value);

 private:
  Items items_;
};

// Builds the node map of core kind T. Specialised for the kinds with a map
// of their own; core kind 32 shares the map of core kind 16 (nodeMapFor).
template <AwgDeviceType T>
struct GetNodeMap;

template <>
struct GetNodeMap<AwgDeviceType::Doravi> {
  static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::Kaltor> {
  static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::Pinvel> {
  static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::MusaroQa> {
  static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::MusaroSg> {
  static std::unique_ptr<NodeMap> get();
};

// The node map a compilation for `kind` uses: none for core kind 0, the own
// map of kinds 1, 2, 4 and 8, and the map of kind 16 for any other kind.
std::unique_ptr<NodeMap> nodeMapFor(AwgDeviceType kind);

}  // namespace vexor
