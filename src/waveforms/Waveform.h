#pragma once

#include "foundation/AddressImpl.h"
#include "waveforms/Signal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::json {
class value;
}

namespace vexor {

struct DeviceConstants;

// One waveform of a compilation: where its samples come from, the samples,
// and what wave-memory planning fills in. WaveformFront and WaveformIR extend
// it for the two halves of the wavetable.
class Waveform {
 public:
  // The wave file behind a file-backed waveform, shared by every copy of the
  // record that came from it.
  struct File {
    // Where the samples come from; stored as a 32-bit number, so a record
    // read from elsewhere may hold a value outside the three.
    enum class Type : int32_t { CSV = 0, RAW = 1, GEN = 2 };

    explicit File(std::string fileName) : fileName(std::move(fileName)) {}

    // "csv", "raw", "gen"; any other value throws std::out_of_range.
    static std::string typeToStr(Type type);
    // The inverse, exact lower-case text only; else std::out_of_range.
    static Type typeFromStr(const std::string& text);

    bool operator==(const File& other) const;

    std::string fileName;
    int32_t csvFormat = 0;
    int32_t columnPerChannel = 1;
    int32_t rawWords = 1;
    std::vector<uint32_t> hash;
  };

  Waveform(std::string name, File::Type type, std::string functionArgs, std::shared_ptr<File> file,
           bool load, AddressImpl<uint32_t> globalAddress, std::string genFunc, int32_t playConfig,
           int32_t waveIndex, int32_t minLengthSamples, AddressImpl<uint32_t> allocationSize,
           const DeviceConstants& deviceConstants, Signal signal);
  // A new record: no file, no function, no samples, not loaded, no index,
  // at address 0. Made at every wave declaration, so nothing is built only
  // to be moved in.
  Waveform(std::string name, File::Type type, int32_t minLengthSamples,
           const DeviceConstants& deviceConstants);
  // A copy of source's record under name; the file record stays shared.
  Waveform(const std::shared_ptr<Waveform>& source, std::string name);

  // Every common field; the device constants and the fields of the derived
  // forms are not compared.
  bool operator==(const Waveform& other) const;

  // Bytes the samples take in wave memory per core: the length per channel
  // rounded up to the play granularity and raised to the minimum play
  // length (an empty wave stays 0). Throws WavetableException when the size
  // does not fit 32 bits.
  uint32_t getSizePerDevice() const;

  boost::json::value toJson() const;
  static Waveform fromJson(const boost::json::value& json, const DeviceConstants& deviceConstants);

  std::string name;
  File::Type type;
  std::string functionArgs;
  std::shared_ptr<File> file;
  bool load = false;
  AddressImpl<uint32_t> globalAddress;
  std::string genFunc;
  int32_t playConfig = 0;
  int32_t waveIndex = -1;
  int32_t minLengthSamples;
  AddressImpl<uint32_t> allocationSize;
  const DeviceConstants& deviceConstants;
  Signal signal;
};

}  // namespace vexor
