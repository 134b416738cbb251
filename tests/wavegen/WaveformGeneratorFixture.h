#pragma once
// A generator over a fresh wavetable that records its warnings, and a way to
// read what a failing call threw.

#include "wavegen/WaveformGenerator.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/DeviceConstantsFixture.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexor::testing {

// What a call threw: which of the two exceptions, its text and position.
struct Failure {
  std::string kind;  // "malformed", "value" or "none"
  std::string text;
  uint64_t position = 0;

  bool operator==(const Failure&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Failure& f) {
  return out << f.kind << " '" << f.text << "' at " << f.position;
}

inline Failure failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const WaveformGeneratorException& e) {
    return {"malformed", e.what(), 0};
  } catch (const WaveformGeneratorValueException& e) {
    return {"value", e.what(), e.argumentIndex};
  }
  return {"none", "", 0};
}

// Bit patterns, so that -0.0 differs from 0.0 and any last-bit change shows.
inline std::vector<uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<uint64_t> bits(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) std::memcpy(&bits[i], &values[i], 8);
  return bits;
}

// s is a one-channel wave without markers holding exactly these samples.
inline void expectPlainWave(const Signal& s, const std::vector<double>& samples,
                            const std::string& what) {
  EXPECT_EQ(bitsOf(s.samples), bitsOf(samples)) << what;
  EXPECT_EQ(s.length, samples.size()) << what;
  EXPECT_EQ(s.channels, 1) << what;
  EXPECT_EQ(s.markerBits, MarkerBitsPerChannel{0}) << what;
  EXPECT_EQ(s.markers, std::vector<uint8_t>(samples.size(), 0)) << what;
  EXPECT_FALSE(s.reserveOnly) << what;
}

class WaveformGeneratorFixture : public ::testing::Test {
 protected:
  std::size_t tableSize() const { return std::distance(table->begin(), table->end()); }

  std::shared_ptr<WavetableFront> table = std::make_shared<WavetableFront>(kaltor(), 0, 0, "");
  std::vector<std::string> warnings;
  WaveformGenerator generator{table, [this](const std::string& text) { warnings.push_back(text); }};
};

}  // namespace vexor::testing
