#pragma once
// The configuration of one compilation. The native entry fills it once per
// request; every stage reads it by constant reference while the driver lives.

#include "device/AwgDeviceType.h"
#include "device/SampleFormat.h"
#include "foundation/AddressImpl.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// The bits of AWGCompilerConfig::debugPrintFlags: what a compile prints to
// standard output as it goes.
namespace debugPrint {
inline constexpr uint64_t listing = 1;      // the final instruction list
inline constexpr uint64_t syntaxTree = 2;
inline constexpr uint64_t flowTree = 4;     // the program-flow tree the planner reads
inline constexpr uint64_t scopes = 8;       // every scope with its names
inline constexpr uint64_t machineCode = 16; // the words after assembly
}  // namespace debugPrint

struct AWGCompilerConfig {
  AwgDeviceType deviceType = AwgDeviceType::None;
  SampleFormat sampleFormat = SampleFormat::Doravi;
  // Requested sample rate in samples per second; NaN when the caller gave
  // none, and then the core's sample clock stands in.
  double sampleRate = std::numeric_limits<double>::quiet_NaN();
  AddressImpl<uint32_t> memoryOffset = 0;  // start of wave memory and of the image
  int16_t playChannels = 2;                // channels of one play per grouping unit
  int16_t auxPlayChannels = 4;             // channels of one auxiliary play per unit
  bool fifoAllocation = false;             // the core supports explicit wave prefetch
  bool fifoMode = false;                   // FIFO play mode; must match the core's constants
  int32_t channelGrouping = 1;             // 1, 2 or 4; also the number of devices activated
  int32_t awgIndex = 0;
  int32_t deviceNumber = 0;                // device of the grouping being compiled
  bool serializationCheck = false;         // round-trip lists and wavetable through text
  std::optional<std::string> asmListDumpPath;
  std::optional<std::string> wavetableDumpPath;
  std::vector<std::string> deviceOptions;  // installed option codes, upper case
  uint64_t optimizerPasses = 255;
  uint64_t debugPrintFlags = 0;
  int32_t unrollLimit = 0x20000;           // most iterations a compile-time loop may unroll
  // Most processor time a request may take, in picoseconds, whatever its
  // work was charged; 0: the standard ceiling.
  std::uint64_t processorTimeCeiling = 0;
  bool sourceLineComments = false;
  bool compressSections = false;
  int32_t waveCacheSize = 0;               // 0: no disk cache of parsed wave files
  boost::filesystem::path waveCacheDir;

  // For benchmarks that check the compile's charges against what it really
  // costs: the limits the compile runs with (0: the standard one), and what
  // it charged and counted, filled in after the code generator ran, whether
  // it succeeded or failed.
  struct BudgetAudit {
    std::uint64_t workLimit = 0;    // picoseconds at the measured prices
    std::uint64_t memoryLimit = 0;  // counted bytes
    std::uint64_t workCharged = 0;  // picoseconds
    std::uint64_t peakBytesCounted = 0;
  };
  std::shared_ptr<BudgetAudit> budgetAudit;

  // Name of a core kind in messages; the empty text for anything else.
  static std::string getAwgDeviceTypeString(AwgDeviceType type);
  // Core kind from its code name, letter case ignored. An unknown name throws
  // VXAWGCompilerException (message 216).
  static AwgDeviceType getAwgDeviceTypeFromString(const std::string& name);
  // "4x2", "2x4" or "1x8" for the kaltor core; the empty text otherwise.
  std::string getChannelGroupingModeString() const;
};

}  // namespace vexor
