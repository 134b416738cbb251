#pragma once
// What the generator members share: the constants of their formulas, the
// argument-count test and the making of a one-channel wave without markers.

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "frontend/Value.h"
#include "wavegen/WaveformGeneratorException.h"
#include "waveforms/Signal.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor::wavegen {

// pi and 2 pi as the doubles every formula uses.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double k2Pi = 6.283185307179586;

// Message 91 unless the call has one of the counts; the message names
// countInMessage, the shortest form, as the count expected.
inline void expectCount(const std::vector<Value>& args, std::initializer_list<std::size_t> counts,
                        int countInMessage, std::string_view name) {
  for (std::size_t count : counts) {
    if (args.size() == count) return;
  }
  VX_THROW(WaveformGeneratorException(ErrorMessages::format(
      ErrorMessageT::builtinArgumentCount, name, countInMessage, args.size())));
}

// The given samples as one channel without markers.
inline Signal oneChannel(std::vector<double>&& samples) {
  std::size_t count = samples.size();
  return Signal(std::move(samples), std::vector<uint8_t>(count, 0), std::vector<uint8_t>{0}, 1,
                false, count);
}

// The samples a wave of length n has: none for a negative length.
inline std::uint64_t sampleCount(int n) { return static_cast<std::uint64_t>(n < 0 ? 0 : n); }

// n samples, sample(j) for j = 0 .. n - 1, one channel without markers.
template <class SampleAt>
Signal oneChannel(int n, SampleAt sampleAt) {
  auto count = static_cast<std::size_t>(sampleCount(n));
  // Reserved, not sized: every sample is written once, never zeroed first.
  std::vector<double> samples;
  samples.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    samples.push_back(sampleAt(static_cast<int>(j)));
  }
  return oneChannel(std::move(samples));
}

}  // namespace vexor::wavegen
