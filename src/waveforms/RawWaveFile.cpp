#include "waveforms/RawWaveFile.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveUtil.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vexor {

namespace {

// Bytes read at a time: the samples are built as the file is read, without
// a copy of the whole file.
constexpr std::size_t chunkBytes = std::size_t{1} << 16;

RegularFile opened(const std::string& path) {
  std::optional<RegularFile> file = RegularFile::open(path);
  if (!file) {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::waveformDoesNotExist, path)));
  }
  return std::move(*file);
}

}  // namespace

// The size is checked against the sample budget before anything is
// allocated.
RawWaveFile::RawWaveFile(const std::string& path)
    : path_(path), file_(opened(path)), count_(file_.size() / 2) {
  if (count_ > Signal::maxSamples) {
    VX_THROW(VXAWGCompilerException("wave file '" + path + "' is too large: it holds " +
                                    std::to_string(count_) + " samples, at most " +
                                    std::to_string(Signal::maxSamples) + " are allowed"));
  }
}

// A file cut short since it was measured cannot give the samples its wave
// was registered with.
Signal RawWaveFile::read(uint64_t count) const {
  if (count > count_) VX_THROW(VXAWGCompilerException("Could not read wave file '" + path_ + "'"));
  // Counted and charged as every wave's samples are, before they are made.
  WorkMeter::chargeSamples(count);
  std::vector<double> samples;
  std::vector<std::uint8_t> markers;
  samples.reserve(count);
  markers.reserve(count);
  std::uint8_t markerBits = 0;
  std::vector<char> chunk(static_cast<std::size_t>(std::min<uint64_t>(chunkBytes, 2 * count)));
  for (uint64_t offset = 0; offset < 2 * count; offset += chunk.size()) {
    const auto bytes = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), 2 * count - offset));
    WorkMeter::charge(WorkMeter::Work::waveFiles, WorkMeter::times(bytes / 2, workPrices::rawWaveWord));
    if (!file_.readExactly(offset, chunk.data(), bytes)) {
      VX_THROW(VXAWGCompilerException("Could not read wave file '" + path_ + "'"));
    }
    for (std::size_t i = 0; i < bytes; i += 2) {
      const auto word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(chunk[i]) |
                                                   static_cast<std::uint8_t>(chunk[i + 1]) << 8);
      samples.push_back(util::wave::awg2double(word));
      markers.push_back(util::wave::awg2marker(word));
      markerBits |= markers.back();
    }
  }
  const std::size_t length = samples.size();
  return Signal(std::move(samples), std::move(markers), {markerBits}, 1, false, length);
}

Signal RawWaveFile::unread(uint64_t count) {
  return Signal({}, {}, {0}, 1, false, static_cast<std::size_t>(count));
}

bool RawWaveFile::isUnread(const Signal& signal) {
  return signal.samples.empty() && signal.length != 0 && !signal.reserveOnly;
}

}  // namespace vexor
