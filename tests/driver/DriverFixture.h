#pragma once
// Helpers of the driver tests: the configuration the module entry fills for a
// core kind, standard error captured while a driver warns, and the image of a
// compilation read back.

#include "codegen/CompilerFixture.h"
#include "device/AWGCompilerConfig.h"
#include "driver/AWGCompilerImpl.h"
#include "image/ElfReader.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vexor::testing {

// The module entry's configuration, with the core kind's sample format.
inline AWGCompilerConfig driverConfig(AwgDeviceType kind) {
  AWGCompilerConfig config = moduleConfig(kind);
  switch (kind) {
    case AwgDeviceType::Kaltor:
    case AwgDeviceType::MusaroSg:
    case AwgDeviceType::MusaroSgNx:
      config.sampleFormat = SampleFormat::Kaltor;
      break;
    case AwgDeviceType::MusaroQa:
      config.sampleFormat = SampleFormat::Musaro;
      break;
    default:
      config.sampleFormat = SampleFormat::Doravi;
  }
  return config;
}

inline const AwgDeviceType allCoreKinds[] = {AwgDeviceType::Doravi,   AwgDeviceType::Kaltor,
                                             AwgDeviceType::Pinvel,   AwgDeviceType::MusaroQa,
                                             AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx};

// Everything written to std::cerr while the object lives.
class CapturedStderr {
 public:
  CapturedStderr() : previous(std::cerr.rdbuf(text.rdbuf())) {}
  ~CapturedStderr() { std::cerr.rdbuf(previous); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string str() const { return text.str(); }

 private:
  std::ostringstream text;
  std::streambuf* previous;
};

// The image bytes of the driver's last compilation.
inline std::string imageOf(AWGCompilerImpl& driver, const std::string& outputName = "output") {
  std::ostringstream stream;
  driver.writeToStream(stream, outputName);
  return stream.str();
}

inline std::unique_ptr<ElfReader> readImage(const std::string& image) {
  return std::make_unique<ElfReader>(image.data(), image.size(), "image");
}

inline std::string sectionText(const ElfReader& reader, const std::string& name) {
  const ElfReader::Section& section = reader.getSection(name);
  return std::string(reinterpret_cast<const char*>(section.data()), section.size());
}

// The section's little-endian 32-bit words.
inline std::vector<std::uint32_t> sectionWords(const ElfReader& reader, const std::string& name) {
  const ElfReader::Section& section = reader.getSection(name);
  std::vector<std::uint32_t> words;
  for (std::uint64_t i = 0; i + 4 <= section.size(); i += 4) {
    const std::uint8_t* b = section.data() + i;
    words.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  }
  return words;
}

}  // namespace vexor::testing
