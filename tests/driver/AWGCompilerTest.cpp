#include "DriverFixture.h"

#include "driver/AWGCompiler.h"
#include "foundation/Exception.h"

#include <sstream>

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

// The facade hands every call to one driver: a failure leaves a readable
// report, a success an image.
TEST(AWGCompilerTest, CompilesAndReports) {
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::Kaltor);
  AWGCompiler driver(config);
  EXPECT_THROW(driver.compileString("var a; var a;"), VXAWGCompilerException);
  EXPECT_EQ(driver.getCompileReport().rfind("Compiler Error (line: 1): ", 0), 0u);

  driver.compileString("var a;");
  EXPECT_EQ(driver.getCompileReport(), "");
  std::ostringstream image;
  driver.writeToStream(image, "output");
  const auto reader = readImage(image.str());
  EXPECT_EQ(sectionText(*reader, ".c"), "var a;");
}

}  // namespace
}  // namespace vexor::testing
