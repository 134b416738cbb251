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

// The triple carries the numbers of the text, whose two-digit month keeps its
// leading zero where the triple's text form has none.
TEST(TessoraVersionTest, TripleCarriesTheNumbersOfTheText) {
  const std::string full(TessoraVersion::fullVersion);
  const CalVer version = getTessoraVersion();
  EXPECT_EQ(version, CalVer(full));
  EXPECT_TRUE(isSet(version));
  EXPECT_EQ(version.year(), std::stoull(full.substr(0, 2)));
  EXPECT_EQ(version.month(), std::stoull(full.substr(3, 2)));
  EXPECT_EQ(version.build(), std::stoull(full.substr(6)));
}

TEST(TessoraVersionTest, CommitHashIsFortyLowerCaseHexDigits) {
  const std::string hash(TessoraVersion::commitHash);
  EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{40}"))) << hash;
  EXPECT_EQ(getTessoraVersionWithCommitHash(),
            std::string(TessoraVersion::fullVersion) + " (" + hash.substr(0, 12) + ")");
}

}  // namespace
}  // namespace vexor
