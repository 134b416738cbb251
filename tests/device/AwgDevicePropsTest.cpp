/*
 * Checks the per-kind properties that getAwgDeviceProps builds from a DeviceType: the kind field,
 * node path patterns, image size limit, memory offset, sample format, wave-cache flag and revision
 * node. It also covers how the Kaltor image limit follows the ME option. It checks that the twin
 * kinds copy their base kind's properties except for the kind field. Finally it checks how
 * chooseAwgDeviceProps picks a kind from the model and the sequencer, or throws a coded error.
 */
#include "device/AwgDeviceProps.h"

#include "device/DeviceType.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

using K = AwgDeviceType;

// These are 2^28 bytes (256 MiB) and 2^31 bytes (2 GiB), the two image size limits that appear
// below.
constexpr uint64_t mib256 = 268435456;
constexpr uint64_t gib2 = 2147483648;

TEST(AwgDevicePropsTest, ValuesPerKind) {
  // A default DeviceType has no model and no options, so these rows show the fixed values of each
  // kind on its own.
  const DeviceType device;
  const struct {
    AwgDeviceProps props;
    K kind;
    const AwgPathPatterns* patterns;
    uint64_t maxElfSize;
    uint32_t memoryOffset;
    SampleFormat format;
    bool waveCache;
    const char* revisionNode;
  } cases[] = {
      {getAwgDeviceProps<K::Doravi>(device), K::Doravi, &awgPathPatternsDefault, mib256, 0xD0000000,
       SampleFormat::Doravi, false, "/$device$/system/fpgarevision"},
      {getAwgDeviceProps<K::Kaltor>(device), K::Kaltor, &awgPathPatternsDefault, mib256, 0x80000000,
       SampleFormat::Kaltor, true, "/$device$/system/slaverevision"},
      {getAwgDeviceProps<K::MusaroQa>(device), K::MusaroQa, &awgPathPatternsMusaroQa, gib2, 0,
       SampleFormat::Musaro, false, "/$device$/system/fpgarevision"},
      {getAwgDeviceProps<K::MusaroSg>(device), K::MusaroSg, &awgPathPatternsMusaroSg, gib2, 0,
       SampleFormat::Kaltor, true, "/$device$/system/fpgarevision"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(c.props.awgDeviceType, c.kind);
    // The pattern sets are compared by value with the shared constants. The table holds them by
    // pointer so that any row can name any set.
    EXPECT_EQ(c.props.pathPatterns, *c.patterns);
    EXPECT_EQ(c.props.maxElfSize, c.maxElfSize);
    EXPECT_EQ(c.props.memoryOffset, c.memoryOffset);
    EXPECT_EQ(c.props.sampleFormat, c.format);
    EXPECT_EQ(c.props.waveCache, c.waveCache);
    EXPECT_EQ(c.props.revisionNode, c.revisionNode);
  }
}

// The $device$ and $index$ placeholders stay in the text unexpanded. The three sets differ only in
// the channel path between the device and the final node name.
TEST(AwgDevicePropsTest, PatternTexts) {
  const struct {
    const AwgPathPatterns& patterns;
    const char* data;
    const char* progress;
    const char* enable;
  } cases[] = {
      {awgPathPatternsDefault, "/$device$/awgs/$index$/elf/data", "/$device$/awgs/$index$/elf/progress",
       "/$device$/awgs/$index$/enable"},
      {awgPathPatternsMusaroQa, "/$device$/qachannels/$index$/generator/elf/data",
       "/$device$/qachannels/$index$/generator/elf/progress", "/$device$/qachannels/$index$/generator/enable"},
      {awgPathPatternsMusaroSg, "/$device$/sgchannels/$index$/awg/elf/data",
       "/$device$/sgchannels/$index$/awg/elf/progress", "/$device$/sgchannels/$index$/awg/enable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(c.patterns.elfDataNode, c.data);
    EXPECT_EQ(c.patterns.elfProgressNode, c.progress);
    EXPECT_EQ(c.patterns.enableNode, c.enable);
  }
}

TEST(AwgDevicePropsTest, KaltorImageLimitFollowsOptionMe) {
  const struct {
    const char* model;
    const char* options;
    uint64_t maxElfSize;
  } cases[] = {
      {"BELTA8", "", mib256},
      {"BELTA8", "ME", gib2},
      {"BELTA4", "AWG\nME", gib2},
      {"BELTA4", "ME\r\nAWG", gib2},  // Windows line breaks
      {"BELTA4", "me", mib256},  // the request layer upper-cases options before this
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getAwgDeviceProps<K::Kaltor>(DeviceType(c.model, c.options)).maxElfSize, c.maxElfSize)
        << c.model << " '" << c.options << "'";
  }
  // The other kinds ignore the options.
  EXPECT_EQ(getAwgDeviceProps<K::Doravi>(DeviceType("OSKA", "ME")).maxElfSize, mib256);
}

TEST(AwgDevicePropsTest, TwinKindsDifferOnlyInKind) {
  const DeviceType device("KIRUNX", "");
  AwgDeviceProps nx = getAwgDeviceProps<K::MusaroSgNx>(device);
  EXPECT_EQ(nx.awgDeviceType, K::MusaroSgNx);
  // Resetting the kind field and then comparing whole structs proves that every other field
  // matches, without listing the fields.
  nx.awgDeviceType = K::MusaroSg;
  EXPECT_EQ(nx, getAwgDeviceProps<K::MusaroSg>(device));

  AwgDeviceProps pinvel = getAwgDeviceProps<K::Pinvel>(device);
  EXPECT_EQ(pinvel.awgDeviceType, K::Pinvel);
  pinvel.awgDeviceType = K::Doravi;
  EXPECT_EQ(pinvel, getAwgDeviceProps<K::Doravi>(device));
}

// KIRUNX resolves only with an explicit QA or SG sequencer. A Kaltor model takes Auto and still
// applies the ME-based limit.
TEST(AwgDevicePropsTest, ChoiceFollowsModelAndSequencer) {
  const DeviceType nx("KIRUNX", "");
  EXPECT_EQ(chooseAwgDeviceProps(nx, AwgSequencerType::Qa).awgDeviceType, K::MusaroQa);
  EXPECT_EQ(chooseAwgDeviceProps(nx, AwgSequencerType::Sg).awgDeviceType, K::MusaroSgNx);
  EXPECT_EQ(chooseAwgDeviceProps(DeviceType("BELTA4", "ME"), AwgSequencerType::Auto).maxElfSize, gib2);

  // Each refusal throws Exception with VX_ERROR_INVALID_ARGUMENT. The message prints the parsed
  // model code, so lower-case belta4, which does not parse, shows as unknown.
  const struct {
    const char* model;
    AwgSequencerType sequencer;
    const char* message;
  } refused[] = {
      {"KIRUNX", AwgSequencerType::Auto, "Unsupported device or sequencer type (KIRUNX, sequencer: auto)."},
      {"BELTA", AwgSequencerType::Auto, "Unsupported device or sequencer type (BELTA, sequencer: auto)."},
      {"belta4", AwgSequencerType::Sg, "Unsupported device or sequencer type (unknown, sequencer: SG)."},
  };
  for (const auto& c : refused) {
    try {
      chooseAwgDeviceProps(DeviceType(c.model, ""), c.sequencer);
      // This is reached only when the call did not throw, and that counts as a failure.
      ADD_FAILURE() << "accepted " << c.model;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.code().value(), VX_ERROR_INVALID_ARGUMENT);
    }
  }
}

}  // namespace
}  // namespace vexor
