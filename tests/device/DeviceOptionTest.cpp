#include "device/DeviceOption.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor {
namespace {

// An options text and the names a function reads from it.
struct NamesCase {
  std::string text;
  std::vector<std::string> names;
};

TEST(DeviceOptionTest, SplitTrimsWholeTextOnly) {
  const NamesCase cases[] = {
      {"", {}},
      {" \n\t\n ", {}},
      {"\nME\n\nAWG \n", {"ME", "", "AWG"}},  // inner empty piece kept
      {"ME \nAWG", {"ME ", "AWG"}},           // pieces are not trimmed
      {"ME\r\n\r\nAWG\r\n", {"ME", "", "AWG"}},  // but a Windows line break goes whole
      {"ME\r\r\nAWG", {"ME\r", "AWG"}},       // one carriage return per line break
      {" QC6CH\nRTR", {"QC6CH", "RTR"}},
  };
  for (const NamesCase& c : cases) {
    EXPECT_EQ(splitDeviceOptions(c.text), c.names) << '"' << c.text << '"';
  }
}

// The lines that name an option, each once, as given: what is not an
// option name (other letters, white space kept in a piece, a long line) is
// left out.
TEST(DeviceOptionTest, InstalledOptionsAreTheNamedOnesOnce) {
  const NamesCase cases[] = {
      {"", {}},
      {"\nME\n\nAWG \nXYZ\nme\nRENAK\r\n", {"ME", "RENAK"}},
      {"PC\nME\nPC\r\nME\nRENA\nRENAK", {"PC", "ME", "RENA", "RENAK"}},
      {std::string(1000, 'M') + "\nQC6CH\nQC6CHX", {"QC6CH"}},
  };
  for (const NamesCase& c : cases) {
    EXPECT_EQ(installedDeviceOptions(c.text), c.names) << '"' << c.text.substr(0, 40) << '"';
  }
}

TEST(DeviceOptionTest, ParsesBothNamesOfFamilyDependentOptions) {
  EXPECT_EQ(toDeviceOption("ME"), DeviceOption::ME);
  EXPECT_EQ(toDeviceOption("10G"), DeviceOption::TenG);
  EXPECT_EQ(toDeviceOption("RENAK"), DeviceOption::RENA);
  EXPECT_EQ(toDeviceOption("RTK"), DeviceOption::RT);
  EXPECT_EQ(toDeviceOption("LRT"), DeviceOption::LRT);
}

TEST(DeviceOptionTest, FindWithoutThrowing) {
  EXPECT_EQ(findDeviceOption("ME"), DeviceOption::ME);
  EXPECT_EQ(findDeviceOption("RTK"), DeviceOption::RT);
  for (const char* name : {"", "me", "ME\r", "XYZ"}) EXPECT_FALSE(findDeviceOption(name)) << name;
}

TEST(DeviceOptionTest, RefusedNamesQuoteTheText) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"", "Empty device option string."},
      {"me", "Unknown device option 'me'."},
      {" ME", "Unknown device option ' ME'."},
      {"XYZ", "Unknown device option 'XYZ'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      toDeviceOption(c.name);
      ADD_FAILURE() << "accepted '" << c.name << "'";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.code().value(), VX_ERROR_GENERAL);
    }
  }
}

TEST(DeviceOptionTest, PrintedNameDependsOnTovaFamily) {
  EXPECT_EQ(toString(DeviceOption::RENA, DeviceFamily::TOVA), "RENAK");
  EXPECT_EQ(toString(DeviceOption::RENA, DeviceFamily::OSKA), "RENA");
  EXPECT_EQ(toString(DeviceOption::RT, DeviceFamily::TOVA), "RTK");
  EXPECT_EQ(toString(DeviceOption::SixteenW, DeviceFamily::TOVA), "16W");
  EXPECT_EQ(toString(static_cast<DeviceOption>(30), DeviceFamily::OSKA), "");
}

}  // namespace
}  // namespace vexor
