#include "foundation/TessoraVersion.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vexor {
namespace {

TEST(TessoraVersionTest, FullVersionIsYearMonthBuild) {
  const std::string version(TessoraVersion::fullVersion);
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d\d\.\d\d\.\d+)"))) << version;
}

}  // namespace
}  // namespace vexor
