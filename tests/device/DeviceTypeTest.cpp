/*
 * Checks DeviceType, which parses a model name into a code and a family and an options text into
 * an option set. It covers empty and unrecognised names and membership in a family mask. It also
 * covers value semantics, where equality and ordering look only at the code. Cloning of the
 * implementation, option printing that depends on the family, and the model predicates are checked
 * as well.
 */
#include "device/DeviceType.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexor {
namespace {

TEST(DeviceTypeTest, BuildsFromNameAndOptionsText) {
  // BOGUS is not an option name and is dropped, leaving QC6CH and RTR.
  const DeviceType nx("KIRUNX", "QC6CH\nRTR\nBOGUS");
  EXPECT_EQ(nx.code(), DeviceTypeCode::KIRUNX);
  EXPECT_EQ(nx.family(), DeviceFamily::KIRU);
  EXPECT_EQ(nx.options(), DeviceOptionSet({DeviceOption::QC6CH, DeviceOption::RTR}, DeviceFamily::KIRU));

  const DeviceType dv("OSKADV", "");
  EXPECT_EQ(dv.code(), DeviceTypeCode::OSKADV);
  EXPECT_EQ(dv.family(), DeviceFamily::OSKA);
  EXPECT_TRUE(dv.options().empty());
}

TEST(DeviceTypeTest, NamesOutsideTheVocabulary) {
  // The name none gives code None and drops its options, and isDefined is false for it. An
  // unrecognised name such as XYZ is still defined and keeps its options.
  const DeviceType none("none", "ME");
  EXPECT_EQ(none.code(), DeviceTypeCode::None);
  EXPECT_TRUE(none.options().empty());  // a device without model takes no options
  EXPECT_FALSE(isDefined(none));
  EXPECT_TRUE(none.belongsTo(DeviceFamily::None));
  EXPECT_FALSE(none.belongsTo(DeviceFamily::BELTA));

  const DeviceType foreign("XYZ", "ME");
  EXPECT_EQ(foreign.code(), DeviceTypeCode::Unknown);
  EXPECT_EQ(foreign.family(), DeviceFamily::Unknown);
  EXPECT_TRUE(foreign.hasOption(DeviceOption::ME));
  EXPECT_TRUE(isDefined(foreign));

  // Lower-case names do not parse, so both the code and the family come out Unknown.
  const DeviceType lower("belta8", "");  // upper-casing is the caller's job
  EXPECT_EQ(lower.code(), DeviceTypeCode::Unknown);
  EXPECT_EQ(lower.family(), DeviceFamily::Unknown);
  EXPECT_EQ(DeviceType("KIRUXYZ", "").family(), DeviceFamily::KIRU);
}

TEST(DeviceTypeTest, BelongsToFamilyMask) {
  const DeviceType belta("BELTA8", "");
  EXPECT_TRUE(belta.belongsTo(DeviceFamily::BELTA));
  // belongsTo takes a family mask and is true when the device's family bit is set in it. A mask of
  // None matches no real family.
  EXPECT_TRUE(belta.belongsTo(DeviceFamily::BELTA | DeviceFamily::KIRU));
  EXPECT_FALSE(belta.belongsTo(DeviceFamily::KIRU));
  EXPECT_FALSE(belta.belongsTo(DeviceFamily::None));
}

TEST(DeviceTypeTest, ValueSemanticsCompareByCodeOnly) {
  DeviceType a("BELTA4", "ME");
  const DeviceType b("BELTA4", "");
  // The two devices differ only in options, yet they compare equal and neither orders before the
  // other.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b || b < a);

  DeviceType copy(a);
  a = DeviceType("KIRURB4", "");
  EXPECT_EQ(copy.code(), DeviceTypeCode::BELTA4);
  EXPECT_TRUE(copy.hasOption(DeviceOption::ME));
  // Self-assignment must leave the code and the options intact.
  copy = copy;  // self-assignment keeps the device
  EXPECT_EQ(copy.code(), DeviceTypeCode::BELTA4);

  // The options move along with the code into the new object.
  DeviceType moved(std::move(copy));
  EXPECT_TRUE(hasOption(moved, DeviceOption::ME));
  moved.swap(a);
  EXPECT_EQ(moved.code(), DeviceTypeCode::KIRURB4);
  EXPECT_EQ(a.code(), DeviceTypeCode::BELTA4);

  std::ostringstream os;
  os << a;
  EXPECT_EQ(os.str(), "BELTA4");
  EXPECT_EQ(toString(DeviceType()), "");
}

TEST(DeviceTypeTest, CloneIsPlainImplWithSameData) {
  const detail::UnknownDevice unknown;
  // Cloning the UnknownDevice subclass gives a plain DeviceTypeImpl with the same code and family,
  // so the dynamic type changes.
  const auto clone = unknown.doClone();
  EXPECT_EQ(clone->code(), DeviceTypeCode::Unknown);
  EXPECT_EQ(clone->family(), DeviceFamily::Unknown);
  EXPECT_EQ(typeid(*clone), typeid(detail::DeviceTypeImpl));
}

TEST(DeviceTypeTest, OptionsAsStringUsesDeviceFamily) {
  // The same options text prints with a K suffix for TOVA and without it for OSKA.
  EXPECT_EQ(getOptionsAsString(DeviceType("TOVA", "RT\nRENA"), "|"), "RENAK|RTK");
  EXPECT_EQ(getOptionsAsString(DeviceType("OSKA", "RT\nRENA"), "|"), "RENA|RT");
}

TEST(DeviceTypeTest, ModelPredicates) {
  const struct {
    const char* name;
    const char* options;
    bool ia;
    bool rena;
  } cases[] = {
      {"OSKAPN", "", true, false},      {"BELTA4", "IA", false, false},  // fixed by model
      {"RENATR", "IA", true, false},    {"RENATR", "", false, false},
      {"RENATR", "MD", false, true},    {"RENATR", "RENA", false, false},  // RENA family asks MD
      {"OSKATR", "RENA", false, true},  {"XYZ", "IA", true, false},
  };
  for (const auto& c : cases) {
    const DeviceType d(c.name, c.options);
    EXPECT_EQ(isIa(d), c.ia) << c.name << " " << c.options;
    EXPECT_EQ(hasRena(d), c.rena) << c.name << " " << c.options;
  }
  // KIRUNX counts as a KIRUDV model but not as a KIRURB model.
  const DeviceType nx("KIRUNX", "");
  EXPECT_TRUE(isKirudv(nx));
  EXPECT_TRUE(isKirunx(nx));
  EXPECT_FALSE(isKirurb(nx));
  EXPECT_TRUE(isKirurb(DeviceType("KIRURB8", "")));
  EXPECT_TRUE(isLundax(DeviceType("LUNDAX4", "")));
  EXPECT_TRUE(isOskadv(DeviceType("OSKADV", "")));
  EXPECT_TRUE(isRenapn(DeviceType("RENAPN", "")));
  EXPECT_TRUE(isKirutr(DeviceType("KIRUTR", "")));
  EXPECT_TRUE(isNevotr(DeviceType("NEVOTR", "")));
}

}  // namespace
}  // namespace vexor
