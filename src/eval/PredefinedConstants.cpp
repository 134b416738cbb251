// The predefined constants of the Kadl language, per core kind.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/StaticResources.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <span>

namespace vexor {

namespace {

// One predefined name and its value: every value is held as a double, integer codes and bit masks
// included, and the name points at a string literal, so the tables own no text.
struct Constant {
  const char* name;
  double value;
};

constexpr AwgDeviceTypeMask kAllKinds = ~AwgDeviceTypeMask{0};
// All kinds but MusaroQa: the cores that get the channel, marker and oscillator-register names.
constexpr AwgDeviceTypeMask kAllButMusaroQa = ~toMask(AwgDeviceType::MusaroQa);
// Doravi's rate table also serves Pinvel, and both take their sample rate from the core's clock.
constexpr AwgDeviceTypeMask kDoraviPinvel =
    toMask(AwgDeviceType::Doravi) | toMask(AwgDeviceType::Pinvel);
// The kinds that get the link's data-source codes from defineLinkData.
constexpr AwgDeviceTypeMask kKaltorMusaroSg = toMask(AwgDeviceType::Kaltor) |
                                              toMask(AwgDeviceType::MusaroSg) |
                                              toMask(AwgDeviceType::MusaroSgNx);
// All three Musaro kinds share one rate table and have a known sample clock.
constexpr AwgDeviceTypeMask kMusaro = toMask(AwgDeviceType::MusaroQa) |
                                      toMask(AwgDeviceType::MusaroSg) |
                                      toMask(AwgDeviceType::MusaroSgNx);

// Sample-rate codes: clock / 2^n, spelled in MHz or kHz ("P" for a point).
// The last three are legacy readout constants, deprecated in favour of startQA.
const Constant kDoraviRates[] = {
    {"AWG_RATE_1800MHZ", 0},  {"AWG_RATE_900MHZ", 1},   {"AWG_RATE_450MHZ", 2},
    {"AWG_RATE_225MHZ", 3},   {"AWG_RATE_112MHZ", 4},   {"AWG_RATE_56MHZ", 5},
    {"AWG_RATE_28MHZ", 6},    {"AWG_RATE_14MHZ", 7},    {"AWG_RATE_7MHZ", 8},
    {"AWG_RATE_3P5MHZ", 9},   {"AWG_RATE_1P8MHZ", 10},  {"AWG_RATE_880KHZ", 11},
    {"AWG_RATE_440KHZ", 12},  {"AWG_RATE_220KHZ", 13},
    {"AWG_MONITOR_TRIGGER", 32}, {"AWG_INTEGRATION_TRIGGER", 16},
    {"AWG_INTEGRATION_ARM", 67043328},
};

// By the rule above, code 2 gives 2400 MHz / 2^2 = 600 MHz, hence AWG_RATE_600MHZ.
const Constant kKaltorRates[] = {
    {"AWG_RATE_2400MHZ", 0},  {"AWG_RATE_1200MHZ", 1},  {"AWG_RATE_600MHZ", 2},
    {"AWG_RATE_300MHZ", 3},   {"AWG_RATE_150MHZ", 4},   {"AWG_RATE_75MHZ", 5},
    {"AWG_RATE_37P5MHZ", 6},  {"AWG_RATE_18P75MHZ", 7}, {"AWG_RATE_9P4MHZ", 8},
    {"AWG_RATE_4P5MHZ", 9},   {"AWG_RATE_2P34MHZ", 10}, {"AWG_RATE_1P2MHZ", 11},
    {"AWG_RATE_586KHZ", 12},  {"AWG_RATE_293KHZ", 13},
};

// Code 5 gives 2000 MHz / 2^5 = 62.5 MHz, spelled AWG_RATE_62P5MHZ.
const Constant kMusaroRates[] = {
    {"AWG_RATE_2000MHZ", 0},  {"AWG_RATE_1000MHZ", 1},  {"AWG_RATE_500MHZ", 2},
    {"AWG_RATE_250MHZ", 3},   {"AWG_RATE_125MHZ", 4},   {"AWG_RATE_62P5MHZ", 5},
    {"AWG_RATE_31P25MHZ", 6}, {"AWG_RATE_15P63MHZ", 7}, {"AWG_RATE_7P81MHZ", 8},
    {"AWG_RATE_3P9MHZ", 9},   {"AWG_RATE_1P95MHZ", 10}, {"AWG_RATE_976KHZ", 11},
    {"AWG_RATE_488KHZ", 12},  {"AWG_RATE_244KHZ", 13},
};

// QA_INT_n is bit n, so QA_INT_ALL = 2^10 − 1 sets all ten. The other sources of TLINK_DATA_RAW,
// the MusaroQa table and defineLinkData, are selected for other kinds, so this is the only place
// Pinvel gets that name.
const Constant kPinvelReadout[] = {
    {"QA_INT_0", 1},     {"QA_INT_1", 2},     {"QA_INT_2", 4},      {"QA_INT_3", 8},
    {"QA_INT_4", 16},    {"QA_INT_5", 32},    {"QA_INT_6", 64},     {"QA_INT_7", 128},
    {"QA_INT_8", 256},   {"QA_INT_9", 512},   {"QA_INT_ALL", 1023}, {"QA_INT_NONE", 0},
    {"TLINK_DATA_RAW", 0},
};

// The same layout over sixteen bits: QA_INT_ALL and QA_GEN_ALL are 2^16 − 1, and each QA_GEN_n
// equals QA_INT_n.
const Constant kMusaroQaReadout[] = {
    {"QA_INT_0", 1},       {"QA_INT_1", 2},       {"QA_INT_2", 4},       {"QA_INT_3", 8},
    {"QA_INT_4", 16},      {"QA_INT_5", 32},      {"QA_INT_6", 64},      {"QA_INT_7", 128},
    {"QA_INT_8", 256},     {"QA_INT_9", 512},     {"QA_INT_10", 1024},   {"QA_INT_11", 2048},
    {"QA_INT_12", 4096},   {"QA_INT_13", 8192},   {"QA_INT_14", 16384},  {"QA_INT_15", 32768},
    {"QA_INT_ALL", 65535}, {"QA_INT_NONE", 0},
    {"QA_GEN_0", 1},       {"QA_GEN_1", 2},       {"QA_GEN_2", 4},       {"QA_GEN_3", 8},
    {"QA_GEN_4", 16},      {"QA_GEN_5", 32},      {"QA_GEN_6", 64},      {"QA_GEN_7", 128},
    {"QA_GEN_8", 256},     {"QA_GEN_9", 512},     {"QA_GEN_10", 1024},   {"QA_GEN_11", 2048},
    {"QA_GEN_12", 4096},   {"QA_GEN_13", 8192},   {"QA_GEN_14", 16384},  {"QA_GEN_15", 32768},
    {"QA_GEN_ALL", 65535}, {"QA_GEN_NONE", 0},
    {"TLINK_DATA_RAW", 0},
};

// Consecutive indices 0 to 31, one per trigger source. Each is the bit position of the same-named
// mask in kTriggerMasks: index 28 goes with AWG_MAP_TRIGGER = 2^28 = 268435456.
const Constant kTriggerIndices[] = {
    {"AWG_ANA_TRIGGER1_INDEX", 0},           {"AWG_ANA_TRIGGER2_INDEX", 1},
    {"AWG_DIG_TRIGGER1_INDEX", 2},           {"AWG_DIG_TRIGGER2_INDEX", 3},
    {"AWG_DEMOD_TRIGGER1_INDEX", 4},         {"AWG_DEMOD_TRIGGER2_INDEX", 5},
    {"AWG_DEMOD_TRIGGER3_INDEX", 6},         {"AWG_DEMOD_TRIGGER4_INDEX", 7},
    {"AWG_DEMOD_TRIGGER5_INDEX", 8},         {"AWG_DEMOD_TRIGGER6_INDEX", 9},
    {"AWG_DEMOD_TRIGGER7_INDEX", 10},        {"AWG_DEMOD_TRIGGER8_INDEX", 11},
    {"AWG_DEMODRATEMAX_TRIGGER1_INDEX", 12}, {"AWG_DEMODRATE_TRIGGER1_INDEX", 13},
    {"AWG_DEMODRATE_TRIGGER2_INDEX", 14},    {"AWG_DEMODRATE_TRIGGER3_INDEX", 15},
    {"AWG_DEMODRATE_TRIGGER4_INDEX", 16},    {"AWG_DEMODRATE_TRIGGER5_INDEX", 17},
    {"AWG_DEMODRATE_TRIGGER6_INDEX", 18},    {"AWG_DEMODRATE_TRIGGER7_INDEX", 19},
    {"AWG_DEMODRATE_TRIGGER8_INDEX", 20},    {"AWG_MDS_RE_TRIGGER_INDEX", 21},
    {"AWG_MDS_FE_TRIGGER_INDEX", 22},        {"AWG_MDS_LVL1_TRIGGER_INDEX", 23},
    {"AWG_MDS_LVL0_TRIGGER_INDEX", 24},      {"AWG_TLINK_TRIGGER_INDEX", 25},
    {"AWG_CNT_TRIGGER0_INDEX", 26},          {"AWG_CNT_TRIGGER1_INDEX", 27},
    {"AWG_MAP_TRIGGER_INDEX", 28},           {"AWG_WAIT_TRIGGER_INDEX", 29},
    {"AWG_TS_TRIGGER_INDEX", 30},            {"AWG_TIME_TRIGGER_INDEX", 31},
};

// AWG_TRIGGERn is bit n − 1, so the eight inputs form one 8-bit mask.
const Constant kTriggerInputs[] = {
    {"AWG_TRIGGER1", 1},  {"AWG_TRIGGER2", 2},  {"AWG_TRIGGER3", 4},  {"AWG_TRIGGER4", 8},
    {"AWG_TRIGGER5", 16}, {"AWG_TRIGGER6", 32}, {"AWG_TRIGGER7", 64}, {"AWG_TRIGGER8", 128},
};

// The mask bit of each index above; indices 25 to 27 have none, and bit 31
// reads as the negative 32-bit pattern.
const Constant kTriggerMasks[] = {
    {"AWG_ANA_TRIGGER1", 1},              {"AWG_ANA_TRIGGER2", 2},
    {"AWG_DIG_TRIGGER1", 4},              {"AWG_DIG_TRIGGER2", 8},
    {"AWG_DEMOD_TRIGGER1", 16},           {"AWG_DEMOD_TRIGGER2", 32},
    {"AWG_DEMOD_TRIGGER3", 64},           {"AWG_DEMOD_TRIGGER4", 128},
    {"AWG_DEMOD_TRIGGER5", 256},          {"AWG_DEMOD_TRIGGER6", 512},
    {"AWG_DEMOD_TRIGGER7", 1024},         {"AWG_DEMOD_TRIGGER8", 2048},
    {"AWG_DEMODRATEMAX_TRIGGER1", 4096},  {"AWG_DEMODRATE_TRIGGER1", 8192},
    {"AWG_DEMODRATE_TRIGGER2", 16384},    {"AWG_DEMODRATE_TRIGGER3", 32768},
    {"AWG_DEMODRATE_TRIGGER4", 65536},    {"AWG_DEMODRATE_TRIGGER5", 131072},
    {"AWG_DEMODRATE_TRIGGER6", 262144},   {"AWG_DEMODRATE_TRIGGER7", 524288},
    {"AWG_DEMODRATE_TRIGGER8", 1048576},  {"AWG_MDS_RE_TRIGGER", 2097152},
    {"AWG_MDS_FE_TRIGGER", 4194304},      {"AWG_MDS_LVL1_TRIGGER", 8388608},
    {"AWG_MDS_LVL0_TRIGGER", 16777216},   {"AWG_MAP_TRIGGER", 268435456},
    {"AWG_WAIT_TRIGGER", 536870912},      {"AWG_TS_TRIGGER", 1073741824},
    {"AWG_TIME_TRIGGER", -2147483648.0},
};

// Channel and marker numbers overlap: AWG_CHAN1 and AWG_MARKER1 are both 1, so the value alone
// does not tell which was meant.
const Constant kChannelsAndMarkers[] = {
    {"AWG_CHAN1", 1}, {"AWG_CHAN2", 2}, {"AWG_MARKER1", 1}, {"AWG_MARKER2", 2},
};

// The suppress and enable names share the same four bits, one per channel and output pair;
// CHAN2_SIGOUT1 is 4 in both.
const Constant kOutputMasks[] = {
    {"AWG_SUPPRESS_CHAN1_SIGOUT1", 1}, {"AWG_SUPPRESS_CHAN1_SIGOUT2", 2},
    {"AWG_SUPPRESS_CHAN2_SIGOUT1", 4}, {"AWG_SUPPRESS_CHAN2_SIGOUT2", 8},
    {"AWG_ENABLE_CHAN1_SIGOUT1", 1},   {"AWG_ENABLE_CHAN1_SIGOUT2", 2},
    {"AWG_ENABLE_CHAN2_SIGOUT1", 4},   {"AWG_ENABLE_CHAN2_SIGOUT2", 8},
};

const Constant kOscillatorRegisters[] = {
    {"AWG_OSC_PHASE_START", 1},
    {"AWG_OSC_PHASE_MIDDLE", 0},
    {"AWG_USERREG_SWEEP_COUNT0", 35},
    {"AWG_USERREG_SWEEP_COUNT1", 36},
};

const Constant kMathConstants[] = {
    {"M_E", 2.718281828459045},    {"M_LOG2E", 1.4426950408889634},
    {"M_LOG10E", 0.4342944819032518}, {"M_LN2", 0.6931471805599453},
    {"M_LN10", 2.302585092994046}, {"M_PI", 3.141592653589793},
    {"M_PI_2", 1.5707963267948966}, {"M_PI_4", 0.7853981633974483},
    {"M_1_PI", 0.3183098861837907}, {"M_2_PI", 0.6366197723675814},
    {"M_2_SQRTPI", 1.1283791670955126}, {"M_SQRT2", 1.4142135623730951},
    {"M_SQRT1_2", 0.7071067811865476},
};

// Adds each entry in table order through the two-argument addPredefined; only true and false, in
// init, pass a subtype.
void defineAll(StaticResources& scope, std::span<const Constant> constants) {
  for (const auto& constant : constants) {
    scope.addPredefined(constant.name, constant.value);
  }
}

// Adds the whole table when the kind is in the mask, and nothing otherwise; a table is never split
// between kinds.
void defineFor(StaticResources& scope, AwgDeviceType kind, AwgDeviceTypeMask kinds,
               std::span<const Constant> constants) {
  if (inMask(kinds, kind)) {
    defineAll(scope, constants);
  }
}

// Data-source codes of the synchronisation link, based on the core's data
// bit position (a signed 32-bit value).
void defineLinkData(StaticResources& scope, AwgDeviceType kind, const DeviceConstants& constants) {
  // Doravi, Pinvel and MusaroQa get no codes from here.
  if (!inMask(kKaltorMusaroSg, kind)) {
    return;
  }
  const uint32_t shift = constants.dataSelectorShift;
  // The shift is checked first because shifting a 32-bit value by 32 or more is undefined; such a
  // shift gives base 0. With shift 16 the base is 65536, so RAW is 65536, DRAMO_REGISTER 65537 and
  // DRAMO_DECODER 65538. Shift 31 gives 2^31, which the int32_t cast makes −2147483648, and the
  // codes run upward from there.
  const double base = static_cast<int32_t>(shift < 32 ? uint32_t{1} << shift : 0u);
  scope.addPredefined("TLINK_DATA_RAW", base);
  scope.addPredefined("TLINK_DATA_DRAMO_REGISTER", base + 1);
  scope.addPredefined("TLINK_DATA_DRAMO_DECODER", base + 2);
  // Only MusaroSgNx adds the two QA codes, at base + 3 and base + 4; Kaltor and MusaroSg stop at
  // three.
  if (kind == AwgDeviceType::MusaroSgNx) {
    scope.addPredefined("QA_DATA_RAW", base + 3);
    scope.addPredefined("QA_DATA_PROCESSED", base + 4);
  }
}

// The configured rate wins; without one the core's sample clock stands in,
// except on the kaltor core, whose rate is only known when configured.
void defineDeviceSampleRate(StaticResources& scope, AwgDeviceType kind, double configured,
                            const DeviceConstants& constants) {
  // Every kind named in this file except Kaltor.
  constexpr AwgDeviceTypeMask kClockKnown = kDoraviPinvel | kMusaro;
  // NaN stands for no configured rate; any other value, zero included, is defined as given.
  if (!std::isnan(configured)) {
    scope.addPredefined("DEVICE_SAMPLE_RATE", configured);
  } else if (inMask(kClockKnown, kind)) {
    scope.addPredefined("DEVICE_SAMPLE_RATE", constants.sampleClock);
  }
}

// At most as many constants as all tables hold, with the link's five, the
// sample rate, true and false: the list is made once at its full length.
constexpr std::size_t kMostPredefined =
    std::size(kDoraviRates) + std::size(kKaltorRates) + std::size(kMusaroRates) +
    std::size(kPinvelReadout) + std::size(kMusaroQaReadout) + std::size(kTriggerIndices) +
    std::size(kTriggerInputs) + std::size(kTriggerMasks) + std::size(kChannelsAndMarkers) +
    std::size(kOutputMasks) + std::size(kOscillatorRegisters) + std::size(kMathConstants) + 8;

}  // namespace

// Fills the static scope with the names the configured core kind sees: its own tables first, then
// the link codes and sample rate, then the tables every kind gets, and true and false last.
void StaticResources::init(const AWGCompilerConfig& config, const DeviceConstants& constants) {
  const AwgDeviceType kind = config.deviceType;
  // The room is added to what the list already holds. It is an upper bound: no kind takes more
  // than one rate table or more than one readout table.
  variables.reserve(variables.size() + kMostPredefined);
  // Pinvel gets both this rate table and its own readout table below.
  defineFor(*this, kind, kDoraviPinvel, kDoraviRates);
  defineFor(*this, kind, toMask(AwgDeviceType::Kaltor), kKaltorRates);
  defineFor(*this, kind, kMusaro, kMusaroRates);
  defineFor(*this, kind, toMask(AwgDeviceType::Pinvel), kPinvelReadout);
  defineFor(*this, kind, toMask(AwgDeviceType::MusaroQa), kMusaroQaReadout);
  // The link codes need the device constants for the data-selector shift, and the sample rate
  // needs them for the clock.
  defineLinkData(*this, kind, constants);
  defineDeviceSampleRate(*this, kind, config.sampleRate, constants);
  // Trigger indices, inputs and masks are defined for every kind, whatever its readout or link
  // support.
  defineAll(*this, kTriggerIndices);
  defineAll(*this, kTriggerInputs);
  defineAll(*this, kTriggerMasks);
  defineFor(*this, kind, kAllButMusaroQa, kChannelsAndMarkers);
  defineAll(*this, kOutputMasks);
  defineFor(*this, kind, kAllButMusaroQa, kOscillatorRegisters);
  defineAll(*this, kMathConstants);
  // The booleans are the only entries given an explicit subtype, eBOOL, with the values 1.0 and
  // 0.0.
  addPredefined("true", 1.0, VarSubType::eBOOL);
  addPredefined("false", 0.0, VarSubType::eBOOL);
}

}  // namespace vexor
