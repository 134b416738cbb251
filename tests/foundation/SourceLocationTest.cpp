/*
 * Checks that makeCanonicalSourceFileName keeps absolute and drive-letter names as they are and
 * resolves relative ones against the build folder, each leading ".." climbing one folder up from
 * it.
 */
#include "foundation/SourceLocation.h"

#include <gtest/gtest.h>

using vexor::logging::makeCanonicalSourceFileName;

TEST(SourceLocationTest, ResolvesNamesAgainstTheBuildFolder) {
  const std::string build = "/src/root/build/Release";
  const std::pair<const char*, const char*> rows[] = {
      {"/a/b.cpp", "/a/b.cpp"},                                            // absolute: kept
      {"C:x.cpp", "C:x.cpp"},                                              // drive letter: kept
      {"../../logging/src/severity.cpp", "/src/root/logging/src/severity.cpp"},
      {"../gen/parser.cpp", "/src/root/build/gen/parser.cpp"},
      {"gen/parser.cpp", "/src/root/build/Release/gen/parser.cpp"},        // inside the build folder
      {"", "/src/root/build/Release"},
  };
  // Streaming the name marks the failing row; an empty name yields the build folder itself.
  for (auto [name, expected] : rows) EXPECT_EQ(makeCanonicalSourceFileName(name, build), expected) << name;
}
