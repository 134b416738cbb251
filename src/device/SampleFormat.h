#pragma once

#include <cstdint>

namespace vexor {

// The raw sample packing of a core kind, carried as a 32-bit integer. Only
// Kaltor selects the Kaltor packing; every other value packs the Doravi way
// (a 14-bit sample and two marker bits).
enum class SampleFormat : uint32_t {
  Doravi = 0,  // core kinds 1 and 4
  Kaltor = 1,  // core kinds 2, 16 and 32
  Musaro = 2,  // core kind 8
};

}  // namespace vexor
