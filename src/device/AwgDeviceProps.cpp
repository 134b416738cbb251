/*
 * Builds the AwgDeviceProps record of each AWG core kind from small per-field switches, and picks
 * the record for a device and a requested sequencer. chooseAwgDeviceProps maps the pair to a core
 * kind with toAwgDeviceType. It then calls the getAwgDeviceProps instantiation for that kind. That
 * instantiation takes path patterns, wave-cache flag and revision node from defaultsOf, and the
 * size, offset and sample format from their own switches. The three exported pattern sets come
 * from the same literal tables, so a record's pathPatterns compares equal to one of them.
 */
#include "device/AwgDeviceProps.h"

#include "device/DeviceType.h"
#include "foundation/Exception.h"

namespace vexor {

namespace {

// The pattern texts are literals so that a record can be built at any time,
// even from another file's static initialisation.
struct PatternTexts {
  const char* elfDataNode;
  const char* elfProgressNode;
  const char* enableNode;
};

// Shared by Kaltor and by every kind that reaches the default branch of defaultsOf, Doravi and
// Pinvel among them.
constexpr PatternTexts defaultTexts{
    "/$device$/awgs/$index$/elf/data",
    "/$device$/awgs/$index$/elf/progress",
    "/$device$/awgs/$index$/enable",
};

// Used by MusaroQa only.
constexpr PatternTexts musaroQaTexts{
    "/$device$/qachannels/$index$/generator/elf/data",
    "/$device$/qachannels/$index$/generator/elf/progress",
    "/$device$/qachannels/$index$/generator/enable",
};

// Shared by MusaroSg and MusaroSgNx.
constexpr PatternTexts musaroSgTexts{
    "/$device$/sgchannels/$index$/awg/elf/data",
    "/$device$/sgchannels/$index$/awg/elf/progress",
    "/$device$/sgchannels/$index$/awg/enable",
};

// The brace list follows the field order of AwgPathPatterns; each literal becomes a std::string.
AwgPathPatterns toPatterns(const PatternTexts& texts) {
  return {texts.elfDataNode, texts.elfProgressNode, texts.enableNode};
}

constexpr uint64_t maxElfSizeSmall = 268435456;   // 256 MiB
constexpr uint64_t maxElfSizeLarge = 2147483648;  // 2 GiB
const char* const fpgaRevisionNode = "/$device$/system/fpgarevision";

// What distinguishes the core kinds apart from the plain constants below.
struct AwgDevicePropsWithDefault {
  AwgPathPatterns pathPatterns;
  bool waveCache;
  std::string revisionNode;
};

// The default branch serves Doravi, Pinvel and None alike. Only Kaltor reads its revision from a
// node other than the FPGA revision node.
AwgDevicePropsWithDefault defaultsOf(AwgDeviceType kind) {
  switch (kind) {
    case AwgDeviceType::Kaltor:
      return {toPatterns(defaultTexts), true, "/$device$/system/slaverevision"};
    case AwgDeviceType::MusaroQa:
      return {toPatterns(musaroQaTexts), false, fpgaRevisionNode};
    case AwgDeviceType::MusaroSg:
    case AwgDeviceType::MusaroSgNx:
      return {toPatterns(musaroSgTexts), true, fpgaRevisionNode};
    default:
      return {toPatterns(defaultTexts), false, fpgaRevisionNode};
  }
}

// Doravi and Pinvel are always small, and Kaltor is large only with option ME installed. The
// default gives every Musaro kind, and None, the large limit. Example: a Kaltor device without ME
// gets 268435456.
uint64_t maxElfSizeOf(AwgDeviceType kind, const DeviceType& device) {
  switch (kind) {
    case AwgDeviceType::Doravi:
    case AwgDeviceType::Pinvel:
      return maxElfSizeSmall;
    case AwgDeviceType::Kaltor:
      return device.hasOption(DeviceOption::ME) ? maxElfSizeLarge : maxElfSizeSmall;
    default:
      return maxElfSizeLarge;
  }
}

// The Musaro kinds fall to the default and get offset 0.
uint32_t memoryOffsetOf(AwgDeviceType kind) {
  switch (kind) {
    case AwgDeviceType::Doravi:
    case AwgDeviceType::Pinvel:
      return 0xD0000000;
    case AwgDeviceType::Kaltor:
      return 0x80000000;
    default:
      return 0;
  }
}

// Kaltor and both SG kinds share one format; Doravi and Pinvel take the default branch.
SampleFormat sampleFormatOf(AwgDeviceType kind) {
  switch (kind) {
    case AwgDeviceType::Kaltor:
    case AwgDeviceType::MusaroSg:
    case AwgDeviceType::MusaroSgNx:
      return SampleFormat::Kaltor;
    case AwgDeviceType::MusaroQa:
      return SampleFormat::Musaro;
    default:
      return SampleFormat::Doravi;
  }
}

}  // namespace

// These globals are initialised dynamically. getAwgDeviceProps never reads them; it builds its
// patterns from the constexpr tables directly.
const AwgPathPatterns awgPathPatternsDefault = toPatterns(defaultTexts);
const AwgPathPatterns awgPathPatternsMusaroQa = toPatterns(musaroQaTexts);
const AwgPathPatterns awgPathPatternsMusaroSg = toPatterns(musaroSgTexts);

template <AwgDeviceType T>
AwgDeviceProps getAwgDeviceProps(const DeviceType& device) {
  // defaults is a local copy, so its strings can be moved into the result.
  AwgDevicePropsWithDefault defaults = defaultsOf(T);
  // Designated initialisers must follow the declaration order of AwgDeviceProps. A new field has
  // to be placed to match, or it is value-initialised if left out.
  return AwgDeviceProps{
      .awgDeviceType = T,
      .pathPatterns = std::move(defaults.pathPatterns),
      .maxElfSize = maxElfSizeOf(T, device),
      .memoryOffset = memoryOffsetOf(T),
      .sampleFormat = sampleFormatOf(T),
      .waveCache = defaults.waveCache,
      .revisionNode = std::move(defaults.revisionNode),
  };
}

// The template body exists only in this file. These six explicit instantiations, paired with the
// header's extern declarations, are the only ones other files can link against.
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::Doravi>(const DeviceType&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::Kaltor>(const DeviceType&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::Pinvel>(const DeviceType&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::MusaroQa>(const DeviceType&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::MusaroSg>(const DeviceType&);
template AwgDeviceProps getAwgDeviceProps<AwgDeviceType::MusaroSgNx>(const DeviceType&);

AwgDeviceProps chooseAwgDeviceProps(const DeviceType& device, AwgSequencerType sequencer) {
  // Each supported kind goes to its own instantiation; None leaves the switch.
  switch (toAwgDeviceType(device.code(), sequencer)) {
    case AwgDeviceType::Doravi: return getAwgDeviceProps<AwgDeviceType::Doravi>(device);
    case AwgDeviceType::Kaltor: return getAwgDeviceProps<AwgDeviceType::Kaltor>(device);
    case AwgDeviceType::Pinvel: return getAwgDeviceProps<AwgDeviceType::Pinvel>(device);
    case AwgDeviceType::MusaroQa: return getAwgDeviceProps<AwgDeviceType::MusaroQa>(device);
    case AwgDeviceType::MusaroSg: return getAwgDeviceProps<AwgDeviceType::MusaroSg>(device);
    case AwgDeviceType::MusaroSgNx: return getAwgDeviceProps<AwgDeviceType::MusaroSgNx>(device);
    case AwgDeviceType::None: break;
  }
  // Reached for None and for any value outside the listed enumerators; the message names the model
  // code and the sequencer as given.
  VX_THROW(Exception(VX_ERROR_INVALID_ARGUMENT, makeUnsupportedAwgSequencerErrorMessage(device.code(), sequencer)));
}

}  // namespace vexor
