/*
 * Checks toAwgDeviceType, which turns a parsed model code and a sequencer choice into the core
 * kind the compiler targets. It also checks the text of the refusal message. Every supported model
 * except KIRUNX fixes its kind whatever the sequencer. KIRUNX depends on the sequencer, and every
 * other name yields None.
 */
#include "device/AwgDeviceType.h"

#include "device/DeviceType.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// These are the three named sequencer values plus 3, which no name covers, so each loop also tries
// an out-of-range value.
constexpr AwgSequencerType allSequencers[] = {AwgSequencerType::Auto, AwgSequencerType::Qa, AwgSequencerType::Sg,
                                              static_cast<AwgSequencerType>(3)};

// From the model name as the request layer receives it (already upper-cased),
// through the device handle, to the core kind.
AwgDeviceType coreKindOf(const std::string& model, AwgSequencerType sequencer) {
  // The options text is empty so that only the model matters. The conversion takes the parsed
  // code, not the raw name, so names that DeviceType cannot parse arrive as Unknown or None.
  return toAwgDeviceType(DeviceType(model, "").code(), sequencer);
}

// OSKADV is the only OSKA model that maps to Pinvel. The KIRUDV models give MusaroQa and the
// KIRURB models give MusaroSg.
TEST(AwgDeviceTypeTest, ModelsSelectCoreKindWhateverTheSequencer) {
  const struct {
    const char* model;
    AwgDeviceType kind;
  } cases[] = {
      {"OSKA", AwgDeviceType::Doravi},      {"OSKATR", AwgDeviceType::Doravi},
      {"OSKAEO", AwgDeviceType::Doravi},    {"OSKAPN", AwgDeviceType::Doravi},
      {"OSKADV", AwgDeviceType::Pinvel},    {"BELTA4", AwgDeviceType::Kaltor},
      {"BELTA8", AwgDeviceType::Kaltor},    {"KIRUDV2", AwgDeviceType::MusaroQa},
      {"KIRUDV4", AwgDeviceType::MusaroQa}, {"KIRURB4", AwgDeviceType::MusaroSg},
      {"KIRURB8", AwgDeviceType::MusaroSg},
  };
  for (const auto& c : cases) {
    for (const AwgSequencerType s : allSequencers) {
      EXPECT_EQ(coreKindOf(c.model, s), c.kind) << c.model << " " << toString(s);
    }
  }
}

TEST(AwgDeviceTypeTest, KirunxNeedsExplicitSequencer) {
  EXPECT_EQ(coreKindOf("KIRUNX", AwgSequencerType::Qa), AwgDeviceType::MusaroQa);
  EXPECT_EQ(coreKindOf("KIRUNX", AwgSequencerType::Sg), AwgDeviceType::MusaroSgNx);
  // With Auto or an out-of-range sequencer, KIRUNX gets no kind at all.
  EXPECT_EQ(coreKindOf("KIRUNX", AwgSequencerType::Auto), AwgDeviceType::None);
  EXPECT_EQ(coreKindOf("KIRUNX", static_cast<AwgSequencerType>(3)), AwgDeviceType::None);
}

TEST(AwgDeviceTypeTest, RefusedModels) {
  // Bare family names, models without an AWG core, lower-case and padded
  // names, and names outside the vocabulary.
  const char* refused[] = {"BELTA", "KIRU",   "KIRUTR", "OSKA ", "belta4", "kirunx", "TOVA",
                           "RENA",  "RENAPN", "DRAMO",  "LUNDAX2", "HWMOCK", "", "none", "unknown", "XYZ"};
  for (const char* model : refused) {
    for (const AwgSequencerType s : allSequencers) {
      EXPECT_EQ(coreKindOf(model, s), AwgDeviceType::None) << '"' << model << "\" " << toString(s);
    }
  }
}

// The model part of the message is the code's printed name: empty for None and unknown for
// Unknown. Sequencer value 7 prints as unknown, while the named values print as auto, QA and SG.
TEST(AwgDeviceTypeTest, RefusalMessage) {
  const struct {
    DeviceTypeCode code;
    AwgSequencerType sequencer;
    const char* message;
  } cases[] = {
      {DeviceTypeCode::BELTA, AwgSequencerType::Auto, "Unsupported device or sequencer type (BELTA, sequencer: auto)."},
      {DeviceTypeCode::KIRUNX, AwgSequencerType::Auto, "Unsupported device or sequencer type (KIRUNX, sequencer: auto)."},
      {DeviceTypeCode::None, AwgSequencerType::Qa, "Unsupported device or sequencer type (, sequencer: QA)."},
      {DeviceTypeCode::Unknown, static_cast<AwgSequencerType>(7),
       "Unsupported device or sequencer type (unknown, sequencer: unknown)."},
  };
  for (const auto& c : cases) {
    // The case index is computed from the element's address within the array and labels each
    // failure.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(makeUnsupportedAwgSequencerErrorMessage(c.code, c.sequencer), c.message);
  }
  EXPECT_EQ(toString(AwgSequencerType::Sg), "SG");
}

}  // namespace
}  // namespace vexor
