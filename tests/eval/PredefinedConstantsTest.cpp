/*
 * Tests the constants that StaticResources::init defines from a device configuration and the
 * constant table of its kind. The tests cover how many each kind gets and values that differ by
 * kind or by sample rate. They also check how trigger masks relate to their indices, the numbering
 * of rate codes, the math constants, and what a second init does. Each test builds a fresh scope
 * with initialised() and reads constants with valueOf(), which turns a missing name into NaN, so
 * the case tables can write "not defined" as a number.
 */
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/StaticResources.h"

#include "ScopeFixture.h"

#include <cmath>
#include <limits>

namespace vexor {
namespace {

using testing::resourcesError;

// The scope's message callback drops every message. The constants come from the table
// getDeviceConstants returns for the same kind as the configuration.
std::shared_ptr<StaticResources> initialised(AwgDeviceType kind, double sampleRate) {
  AWGCompilerConfig config;
  config.deviceType = kind;
  config.sampleRate = sampleRate;
  auto scope = std::make_shared<StaticResources>([](const std::string&) {});
  scope->init(config, getDeviceConstants(kind));
  return scope;
}

// NaN serves twice: as a sample rate left unset and as the expected value of a constant that must
// not exist.
constexpr double kNoRate = std::numeric_limits<double>::quiet_NaN();

// A missing name yields NaN rather than a failure, so callers test std::isnan for absence.
double valueOf(StaticResources& scope, const std::string& name) {
  auto* entry = scope.getVariable(name);
  return entry ? entry->value.toDouble() : kNoRate;
}

TEST(PredefinedConstantsTest, CountsPerCoreKind) {
  struct Case {
    AwgDeviceType kind;
    double sampleRate;
    size_t count;
  };
  // Kaltor gets one constant more with a sample rate than without, because DEVICE_SAMPLE_RATE is
  // defined only when a rate is given, as the next test shows. Doravi defines it even with no rate
  // set.
  const Case cases[] = {
      {AwgDeviceType::Doravi, kNoRate, 118},   {AwgDeviceType::Pinvel, kNoRate, 131},
      {AwgDeviceType::Kaltor, 2.4e9, 118},     {AwgDeviceType::Kaltor, kNoRate, 117},
      {AwgDeviceType::MusaroQa, kNoRate, 144}, {AwgDeviceType::MusaroSg, kNoRate, 118},
      {AwgDeviceType::MusaroSgNx, kNoRate, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    auto scope = initialised(c.kind, c.sampleRate);
    EXPECT_EQ(scope->variables.size(), c.count) << static_cast<int>(c.kind);
    // Whatever the kind, "false" is the last constant defined.
    EXPECT_EQ(scope->variables.back().name, "false");
    for (const auto& entry : scope->variables) {
      const bool truth = entry.name == "true" || entry.name == "false";
      // Only "true" and "false" carry the bool sub-type. Every constant, including these two, is
      // an initialised eCONST holding a double.
      EXPECT_EQ(entry.subType, truth ? VarSubType::eBOOL : VarSubType::eNONE) << entry.name;
      EXPECT_EQ(entry.type, VarType::eCONST);
      EXPECT_EQ(entry.value.type(), Value::DOUBLE);
      EXPECT_TRUE(entry.initialised);
    }
  }
}

TEST(PredefinedConstantsTest, ValuesThatDependOnTheCoreKind) {
  struct Case {
    AwgDeviceType kind;
    double sampleRate;
    const char* name;
    double value;  // NaN: not defined
  };
  const Case cases[] = {
      {AwgDeviceType::Kaltor, 2.4e9, "DEVICE_SAMPLE_RATE", 2.4e9},
      {AwgDeviceType::Kaltor, kNoRate, "DEVICE_SAMPLE_RATE", kNoRate},
      {AwgDeviceType::Doravi, kNoRate, "DEVICE_SAMPLE_RATE", 1.8e9},
      {AwgDeviceType::MusaroQa, 1e9, "DEVICE_SAMPLE_RATE", 1e9},
      {AwgDeviceType::Kaltor, kNoRate, "TLINK_DATA_RAW", 1024},
      {AwgDeviceType::MusaroSg, kNoRate, "TLINK_DATA_RAW", 4096},
      {AwgDeviceType::MusaroSg, kNoRate, "TLINK_DATA_DRAMO_DECODER", 4098},
      {AwgDeviceType::MusaroSg, kNoRate, "QA_DATA_PROCESSED", kNoRate},
      {AwgDeviceType::MusaroSgNx, kNoRate, "QA_DATA_PROCESSED", 4100},
      {AwgDeviceType::Pinvel, kNoRate, "TLINK_DATA_RAW", 0},
      {AwgDeviceType::Doravi, kNoRate, "TLINK_DATA_RAW", kNoRate},
      {AwgDeviceType::Pinvel, kNoRate, "QA_INT_ALL", 1023},
      {AwgDeviceType::MusaroQa, kNoRate, "QA_INT_15", 32768},
      {AwgDeviceType::MusaroQa, kNoRate, "QA_GEN_ALL", 65535},
      {AwgDeviceType::MusaroQa, kNoRate, "AWG_CHAN1", kNoRate},
      {AwgDeviceType::MusaroQa, kNoRate, "AWG_OSC_PHASE_START", kNoRate},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_CHAN1", 1},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_OSC_PHASE_START", 1},
      {AwgDeviceType::Doravi, kNoRate, "AWG_RATE_3P5MHZ", 9},
      {AwgDeviceType::Doravi, kNoRate, "AWG_INTEGRATION_ARM", 67043328},
      {AwgDeviceType::Kaltor, kNoRate, "AWG_RATE_18P75MHZ", 7},
      {AwgDeviceType::Kaltor, kNoRate, "AWG_RATE_1800MHZ", kNoRate},
      {AwgDeviceType::MusaroSgNx, kNoRate, "AWG_RATE_244KHZ", 13},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_TIME_TRIGGER", -2147483648.0},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_DEMODRATE_TRIGGER8", 1048576},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_TLINK_TRIGGER_INDEX", 25},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_TRIGGER8", 128},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_ENABLE_CHAN2_SIGOUT2", 8},
      {AwgDeviceType::MusaroSg, kNoRate, "AWG_USERREG_SWEEP_COUNT1", 36},
      {AwgDeviceType::MusaroSg, kNoRate, "M_PI", M_PI},
      {AwgDeviceType::MusaroSg, kNoRate, "M_SQRT1_2", M_SQRT1_2},
      {AwgDeviceType::MusaroSg, kNoRate, "true", 1},
  };
  for (const auto& c : cases) {
    auto scope = initialised(c.kind, c.sampleRate);
    const double got = valueOf(*scope, c.name);
    // NaN never equals itself, so absence is checked with isnan instead of EXPECT_EQ.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(got)) << c.name << " on kind " << static_cast<int>(c.kind);
    } else {
      EXPECT_EQ(got, c.value) << c.name << " on kind " << static_cast<int>(c.kind);
    }
  }
}

// Each trigger mask is the bit of the index constant of the same name; the
// tlink and counter indices 25 to 27 have no mask.
TEST(PredefinedConstantsTest, TriggerMasksMatchTheirIndices) {
  auto scope = initialised(AwgDeviceType::MusaroSg, kNoRate);
  const std::string suffix = "_INDEX";
  int masks = 0;
  for (const auto& entry : scope->variables) {
    const auto& name = entry.name;
    // Only names ending in "_INDEX" drive the check. The mask is looked up under the same name
    // with the suffix removed, e.g. AWG_TRIGGER8_INDEX to AWG_TRIGGER8.
    const bool isIndex = name.size() > suffix.size() &&
                         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!isIndex) {
      continue;
    }
    const int index = static_cast<int>(entry.value.toDouble());
    const double mask = valueOf(*scope, name.substr(0, name.size() - suffix.size()));
    if (index >= 25 && index <= 27) {
      EXPECT_TRUE(std::isnan(mask)) << name;
    } else {
      // The bit is shifted as unsigned and read as int32_t, so a mask on bit 31 compares equal to
      // -2147483648 rather than 2147483648.
      EXPECT_EQ(mask, static_cast<int32_t>(uint32_t{1} << index)) << name;
      ++masks;
    }
  }
  // Only indices that have a mask are counted, so the three unmasked indices 25 to 27 are left out
  // of this total.
  EXPECT_EQ(masks, 29);
}

TEST(PredefinedConstantsTest, RateCodesCountUpAndMathConstantsAreExact) {
  for (auto kind : {AwgDeviceType::Doravi, AwgDeviceType::Kaltor, AwgDeviceType::MusaroQa}) {
    auto scope = initialised(kind, kNoRate);
    double expected = 0;
    for (const auto& entry : scope->variables) {
      // Rate codes are the constants prefixed "AWG_RATE_". In the order they are defined they take
      // 0, 1, 2 and so on, and each of these kinds has 14.
      if (entry.name.rfind("AWG_RATE_", 0) == 0) {
        EXPECT_EQ(entry.value.toDouble(), expected++) << entry.name;
      }
    }
    EXPECT_EQ(expected, 14) << static_cast<int>(kind);
  }
  const std::pair<const char*, double> math[] = {
      {"M_E", M_E},       {"M_LOG2E", M_LOG2E},   {"M_LOG10E", M_LOG10E},     {"M_LN2", M_LN2},
      {"M_LN10", M_LN10}, {"M_PI", M_PI},         {"M_PI_2", M_PI_2},         {"M_PI_4", M_PI_4},
      {"M_1_PI", M_1_PI}, {"M_2_PI", M_2_PI},     {"M_2_SQRTPI", M_2_SQRTPI}, {"M_SQRT2", M_SQRT2},
      {"M_SQRT1_2", M_SQRT1_2},
  };
  // The math constants are read on a kind not used above. The exact EXPECT_EQ means each is stored
  // as the same double as the <cmath> macro.
  auto scope = initialised(AwgDeviceType::Pinvel, kNoRate);
  for (const auto& [name, value] : math) {
    EXPECT_EQ(valueOf(*scope, name), value) << name;
  }
}

TEST(PredefinedConstantsTest, SecondInitFailsAtTheFirstConstant) {
  AWGCompilerConfig config;
  config.deviceType = AwgDeviceType::Doravi;
  auto scope = std::make_shared<StaticResources>([](const std::string&) {});
  const auto constants = getDeviceConstants(AwgDeviceType::Doravi);
  scope->init(config, constants);
  // A second init with the same table stops at its first entry, which already exists, and reports
  // it by name.
  EXPECT_EQ(resourcesError([&] { scope->init(config, constants); }),
            "tried to define 'AWG_RATE_1800MHZ' but it is already defined");
  // The count matching a single init shows that the failed call added nothing.
  EXPECT_EQ(scope->variables.size(), 118u);
}

}  // namespace
}  // namespace vexor
