// Raw ".wave"/".bin" wave files. The first byte picks the core kind and the
// extension, the rest is the file. Properties: one sample and one marker per
// whole 16-bit word, one channel whose marker bits are those the samples
// use, samples within the full scale; the driver registers the file under
// its stem by that length and reads exactly that signal on first use.

#include "FuzzSupport.h"
#include "device/AWGCompilerConfig.h"
#include "driver/AWGCompilerImpl.h"
#include "waveforms/CsvParser.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableFront.h"

#include <array>
#include <cmath>

using namespace vexor;

namespace {

constexpr std::array kKinds{AwgDeviceType::Doravi,   AwgDeviceType::Kaltor,
                            AwgDeviceType::Pinvel,   AwgDeviceType::MusaroQa,
                            AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx};

// A driver configuration good enough for loading wave files: the FIFO
// settings must match the core's constants or the driver refuses to start.
AWGCompilerConfig configOf(AwgDeviceType kind) {
  AWGCompilerConfig config;
  config.deviceType = kind;
  config.fifoAllocation = kind == AwgDeviceType::Kaltor || kind == AwgDeviceType::MusaroSg ||
                          kind == AwgDeviceType::MusaroSgNx;
  config.fifoMode = kind == AwgDeviceType::Kaltor;
  return config;
}

void checkSignal(const Signal& signal, std::size_t fileSize) {
  FUZZ_CHECK(signal.channels == 1);
  FUZZ_CHECK(signal.length == fileSize / 2);
  FUZZ_CHECK(signal.samples.size() == signal.length);
  FUZZ_CHECK(signal.markers.size() == signal.length);
  std::uint8_t used = 0;
  for (std::size_t i = 0; i < signal.length; ++i) {
    FUZZ_CHECK(std::isfinite(signal.samples[i]) && std::fabs(signal.samples[i]) <= 32768 / 32767.0);
    FUZZ_CHECK(signal.markers[i] <= 3);
    used |= signal.markers[i];
  }
  FUZZ_CHECK(signal.markerBits == MarkerBitsPerChannel{used});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t choice = input.byte();
  const AwgDeviceType kind = kKinds[(choice >> 1) % kKinds.size()];
  const std::string content = input.rest();
  const std::string path = fuzz::writeFile((choice & 1) ? "wave.bin" : "wave.wave", content);

  const Signal signal = AWGCompilerImpl::readRawWave(path);
  checkSignal(signal, content.size());

  const AWGCompilerConfig config = configOf(kind);
  AWGCompilerImpl driver(config);
  driver.addWaveforms({path});
  const auto wave = driver.getWavetableFront().getWaveformByName("wave");
  FUZZ_CHECK(wave != nullptr);
  FUZZ_CHECK(wave->type == Waveform::File::Type::RAW);
  // Registered by its length; the samples come on first use.
  FUZZ_CHECK(wave->signal.length == signal.length && wave->signal.samples.empty());
  CsvParser(0, "").loadWaveform(wave, kind);
  FUZZ_CHECK(wave->signal == signal);
  return 0;
}
