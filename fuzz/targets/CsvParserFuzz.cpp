// CSV wave files. The first byte picks the core kind, the rest is the
// file. Properties: a parsed wave's sample, marker and channel counts agree;
// parsing the same file again through the wave-file cache gives what the
// first parse gave, and a new cache object over the same folder finds it.

#include "FuzzSupport.h"
#include "device/DeviceConstants.h"
#include "waveforms/CsvException.h"
#include "waveforms/CsvParser.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"

#include <boost/filesystem/operations.hpp>

#include <array>
#include <optional>

using namespace vexor;

namespace {

constexpr std::array kKinds{AwgDeviceType::Doravi,   AwgDeviceType::Kaltor,
                            AwgDeviceType::Pinvel,   AwgDeviceType::MusaroQa,
                            AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx};

const DeviceConstants& constantsOf(AwgDeviceType kind) {
  static const std::array<DeviceConstants, kKinds.size()> all = [] {
    std::array<DeviceConstants, kKinds.size()> result;
    for (std::size_t i = 0; i < kKinds.size(); ++i) result[i] = getDeviceConstants(kKinds[i]);
    return result;
  }();
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == kind) return all[i];
  }
  return all[0];
}

// The signal of the file, or nothing when the parser refused it.
std::optional<Signal> parse(CsvParser& parser, const std::string& path, AwgDeviceType kind) {
  auto wave = std::make_shared<WaveformFront>("w", Waveform::File::Type::CSV, constantsOf(kind));
  wave->file = std::make_shared<Waveform::File>(path);
  try {
    parser.csvFileToWaveform(wave, kind);
  } catch (const CsvException&) {
    return std::nullopt;
  } catch (const WavetableException&) {  // beyond the sample budget
    return std::nullopt;
  }
  return wave->signal;
}

void checkCounts(const Signal& signal) {
  FUZZ_CHECK(signal.channels > 0);
  FUZZ_CHECK(signal.markerBits.size() == signal.channels);
  FUZZ_CHECK(signal.samples.size() == signal.length * signal.channels);
  FUZZ_CHECK(signal.markers.size() == signal.samples.size());
  FUZZ_CHECK(!signal.reserveOnly);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const AwgDeviceType kind = kKinds[input.byte() % kKinds.size()];
  const std::string path = fuzz::writeFile("wave.csv", input.rest());

  CsvParser plain(0, "");
  const std::optional<Signal> fresh = parse(plain, path, kind);
  if (!fresh) return 0;
  checkCounts(*fresh);

  const auto cacheFolder = fuzz::processFolder() / "cache";
  boost::filesystem::remove_all(cacheFolder);
  {
    CsvParser cached(std::uint64_t{1} << 24, cacheFolder);
    const auto stored = parse(cached, path, kind);
    FUZZ_CHECK(stored && *stored == *fresh);
  }
  CsvParser reopened(std::uint64_t{1} << 24, cacheFolder);
  const auto hit = parse(reopened, path, kind);
  FUZZ_CHECK(hit && *hit == *fresh);
  return 0;
}
