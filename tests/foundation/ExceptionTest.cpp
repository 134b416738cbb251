/*
 * Tests Exception and its VX* subclasses. Each constructor form must set a what() text and an
 * error code, append must extend the text, and VX_THROW must attach the throw line and stay
 * catchable through every base. info() must prefix "Exception: ", add the throw site relative to
 * sourceRoot(), and report the innermost nested exception within a step limit. getKind and
 * special::toApiCode must map codes to kinds and API result values.
 */
#include "foundation/Exception.h"

#include <boost/exception/errinfo_nested_exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/system/system_category.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace vexor;

namespace {

// This file's path as info() reports it, relative to the source root; it must match where the file
// lives.
const std::string thisFile = "tests/foundation/ExceptionTest.cpp";

}  // namespace

TEST(ExceptionTest, ConstructorsSetCodeAndMessage) {
  // Default construction gives the text "VXException" and VX_ERROR_GENERAL, a code that counts as
  // failed.
  Exception plain;
  EXPECT_STREQ(plain.what(), "VXException");
  EXPECT_EQ(plain.code(), make_error_code(VX_ERROR_GENERAL));
  EXPECT_TRUE(plain.code().failed());

  EXPECT_STREQ(Exception("text").what(), "text");
  EXPECT_EQ(Exception("text").code().value(), 0x8000);

  Exception fromCode(make_error_code(VX_ERROR_INVALID_ARGUMENT));
  // Given only a code, what() reports "vx:api:" plus the value in decimal: 0x801F is 32768 + 31 =
  // 32799.
  EXPECT_STREQ(fromCode.what(), "VXException with status code: vx:api:32799");
  EXPECT_EQ(fromCode.code().value(), 0x801F);

  Exception fromEnum(VX_ERROR_INVALID_ARGUMENT, "bad keyword");
  EXPECT_STREQ(fromEnum.what(), "bad keyword");
  EXPECT_EQ(fromEnum.code(), make_error_code(VX_ERROR_INVALID_ARGUMENT));

  // A code from another category is kept exactly, not turned into an API code.
  const boost::system::error_code systemCode(13, boost::system::system_category());
  Exception withCode(systemCode, "denied");
  EXPECT_EQ(withCode.code(), systemCode);
  EXPECT_STREQ(withCode.what(), "denied");
}

TEST(ExceptionTest, SubclassesCarryTheirNameAndCode) {
  // Each row returns its subclass as a plain Exception, so the text and code checked must survive
  // in the base part.
  struct Row {
    std::function<Exception()> make;
    const char* message;
    int code;
  };
  const Row rows[] = {
      {[] { return VXAPIException(); }, "VXAPIException", 0x8000},
      {[] { return VXAPIException("m", VX_ERROR_FILE); }, "m", 0x8011},
      {[] { return VXIOException(); }, "VXIOException", 0x8000},
      {[] { return VXIOException(uint64_t{42}); }, "VXIOException with status code: 42", 0x8000},
      {[] { return VXIOException("m", VX_ERROR_TIMEOUT); }, "m", 0x800D},
      {[] { return VXDeviceException(); }, "VXDeviceException", 0x8000},
      {[] { return VXReadOnlyException("m"); }, "m", 0x8013},
      {[] { return VXWriteOnlyException("m"); }, "m", 0x8020},
      {[] { return VXInvalidKeywordException("m"); }, "m", 0x4005},
      {[] { return VXInternalException(); }, "VXInternalException", 0x800F},
      {[] { return VXDeviceNotVisibleException(); }, "VXDeviceNotVisibleException", 0x8014},
      {[] { return VXDeviceNotFoundException(); }, "VXDeviceNotFoundException", 0x801B},
      {[] { return VXDeviceInUseException(); }, "VXDeviceInUseException", 0x8015},
      {[] { return VXDeviceInterfaceException(); }, "VXDeviceInterfaceException", 0x8016},
      {[] { return VXDeviceConnectionTimeoutException(); }, "VXDeviceConnectionTimeoutException", 0x8017},
      {[] { return VXDeviceDifferentInterfaceException(); }, "VXDeviceDifferentInterfaceException", 0x8018},
      {[] { return VXDeviceFWException(); }, "VXDeviceFWException", 0x8019},
      {[] { return VXAWGCompilerException(); }, "VXAWGCompilerException", 0x8000},
      {[] { return VXAWGCompilerException("stop"); }, "stop", 0x8000},
      {[] { return VXIllegalPathException(); }, "VXIllegalPathException", 0x8000},
  };
  for (const auto& row : rows) {
    const Exception e = row.make();
    EXPECT_STREQ(e.what(), row.message);
    // Comparing with make_error_code checks the category as well as the number.
    EXPECT_EQ(e.code(), make_error_code(static_cast<VXResult_enum>(row.code))) << row.message;
  }
  // These three types must be given a message.
  static_assert(!std::is_default_constructible_v<VXReadOnlyException>);
  static_assert(!std::is_default_constructible_v<VXWriteOnlyException>);
  static_assert(!std::is_default_constructible_v<VXInvalidKeywordException>);
}

TEST(ExceptionTest, AppendExtendsTheMessage) {
  Exception e("first");
  e.append(", second");
  EXPECT_STREQ(e.what(), "first, second");
  // info() puts "Exception: " in front of the full appended text.
  EXPECT_EQ(e.info(), "Exception: first, second");
}

TEST(ExceptionTest, ThrowRecordsTheLocationAndIsCaughtThroughEveryBase) {
  // The thrower lambda sits on the next line, so moving it breaks the expected line.
  const int line = __LINE__ + 1;
  auto thrower = [] { VX_THROW(VXAWGCompilerException("stop")); };
  EXPECT_THROW(thrower(), VXAWGCompilerException);
  EXPECT_THROW(thrower(), Exception);
  // The same throw is caught as its own type, as Exception and as std::exception.
  EXPECT_THROW(thrower(), std::exception);
  try {
    thrower();
  } catch (const boost::exception& e) {
    ASSERT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<boost::throw_line>(e), line);
  }
}

// The report names the throw site relative to the source root, however long
// the root's own path is.
TEST(ExceptionTest, InfoNamesTheSourceRelativeToTheRoot) {
  ASSERT_FALSE(sourceRoot().empty());
  EXPECT_EQ(sourceRoot().back(), '/');
  // rfind at position 0 only matches a prefix, so this checks that the root begins __FILE__.
  EXPECT_EQ(std::string(__FILE__).rfind(sourceRoot(), 0), 0u) << __FILE__;

  // VX_THROW is two lines below, inside the try block.
  const int line = __LINE__ + 2;
  try {
    VX_THROW(Exception("boom"));
  } catch (const Exception& e) {
    // A thrown exception's info() adds "\nSource: " followed by the relative path and line.
    EXPECT_EQ(e.info(), "Exception: boom\nSource: " + thisFile + ":" + std::to_string(line));
  }
  // An exception not raised by VX_THROW has no throw site to report.
  EXPECT_EQ(Exception("never thrown").info(), "Exception: never thrown");
}

TEST(ExceptionTest, StripSourceRootCutsExactlyTheRoot) {
  struct Row {
    const char* path;
    const char* root;
    const char* expected;
  };
  // Only an exact leading root is cut. "/r" is shorter than "/r/" and stays whole, and an empty
  // root removes nothing.
  const Row rows[] = {
      {"/a/very/long/checkout/root/src/x.cpp", "/a/very/long/checkout/root/", "src/x.cpp"},
      {"/r/src/x.cpp", "/r/", "src/x.cpp"},
      {"/elsewhere/x.cpp", "/r/", "/elsewhere/x.cpp"},  // outside the root: kept whole
      {"/r", "/r/", "/r"},
      {"/r/x.cpp", "", "/r/x.cpp"},
  };
  for (const auto& row : rows) EXPECT_EQ(stripSourceRoot(row.path, row.root), row.expected) << row.path;
}

TEST(ExceptionTest, InfoDescribesTheInnermostNestedException) {
  Exception withStd("outer");
  withStd << boost::errinfo_nested_exception(boost::copy_exception(std::runtime_error("inner")));
  // info() describes the nested exception instead of the outer one, using its what() text.
  EXPECT_EQ(withStd.info(), "Exception: inner");

  struct NotAnException {};
  Exception withUnknown("outer");
  withUnknown << boost::errinfo_nested_exception(boost::copy_exception(NotAnException{}));
  // A nested object that is no std::exception gets a fixed placeholder.
  EXPECT_EQ(withUnknown.info(), "Exception: <unknown exception type>");

  Exception withFamily("outer");
  withFamily << boost::errinfo_nested_exception(boost::copy_exception(VXIOException(uint64_t{7})));
  EXPECT_EQ(withFamily.info(), "Exception: VXIOException with status code: 7");
}

TEST(ExceptionTest, InfoStopsDescendingAfter512Steps) {
  boost::exception_ptr chain = boost::copy_exception(Exception("level 0"));
  for (int level = 1; level < 600; ++level) {
    Exception e("level " + std::to_string(level));
    e << boost::errinfo_nested_exception(chain);
    chain = boost::copy_exception(e);
  }
  Exception top("level 600");
  top << boost::errinfo_nested_exception(chain);
  // The chain nests levels 600 down to 0. Stopping after 512 steps from 600 reaches level 600 -
  // 512 = 88.
  EXPECT_EQ(top.info(), "Exception: level 88");
}

TEST(ExceptionTest, KindAndApiCodeOfAnException) {
  // A default Exception maps to Unknown, and a timeout code maps to Timeout.
  EXPECT_EQ(getKind(Exception()), ErrorKind::Unknown);
  EXPECT_EQ(getKind(Exception(VX_ERROR_TIMEOUT, "t")), ErrorKind::Timeout);

  EXPECT_EQ(special::toApiCode(VXDeviceFWException()), VX_ERROR_DEVICE_NEEDS_FW_UPGRADE);
  // A code from the system category has no API equivalent and falls back to VX_ERROR_GENERAL.
  EXPECT_EQ(special::toApiCode(Exception(boost::system::error_code(13, boost::system::system_category()), "s")),
            VX_ERROR_GENERAL);
  struct Row {
    ErrorKind kind;
    VXResult_enum expected;
  };
  // Only Ok, BadRequest and Timeout have their own API results; the other kinds tried here fall
  // back to VX_ERROR_GENERAL.
  const Row rows[] = {{ErrorKind::Ok, VX_SUCCESS},
                      {ErrorKind::BadRequest, VX_ERROR_INVALID_ARGUMENT},
                      {ErrorKind::Timeout, VX_ERROR_TIMEOUT},
                      {ErrorKind::Cancelled, VX_ERROR_GENERAL},
                      {ErrorKind::NotFound, VX_ERROR_GENERAL}};
  for (const auto& row : rows) {
    // Each kind's number is wrapped as a code in errorKindCategory, the form toApiCode maps from.
    const boost::system::error_code kindCode(static_cast<int>(row.kind), errorKindCategory());
    EXPECT_EQ(special::toApiCode(Exception(kindCode, "k")), row.expected) << static_cast<int>(row.kind);
  }
}
