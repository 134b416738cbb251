/*
 * Tests the API result codes and the error kinds built on them. getApiErrorMessage gives a text
 * per known code and "Unknown error code" otherwise. getApiErrorBase sorts a code into success,
 * general warning or general error. make_error_code puts a code in the "vx:api" category, where
 * getKind maps it to an ErrorKind that also compares equal through make_error_condition. The
 * remaining tests cover the kind category's texts, the conversions between kinds and the two API
 * enums, and the exact category-name match for remote codes.
 */
#include "foundation/ResultCodes.h"

#include <boost/system/system_category.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace vexor;

TEST(ResultCodesTest, MessagesAndUnknownCodes) {
  EXPECT_EQ(getApiErrorMessage(VX_SUCCESS), "Success (no error)");
  EXPECT_EQ(getApiErrorMessage(static_cast<VXResult_enum>(0x801E)),
            "This functionality is not supported on TOVA devices");
  EXPECT_EQ(getApiErrorMessage(VX_NACK_NACK_WITHOUT_PAYLOAD), "NACK without payload");
  EXPECT_EQ(getApiErrorMessage(static_cast<VXResult_enum>(0x9015)),
            "The device is busy processing the current request");
  // None of these has a message or a kind, though 0x4004 still has a base: the base table puts
  // 0x4000 to 0x4005 under the general warning.
  for (uint32_t value : {0x4004u, 1u, 0xFFFFu, 0x8021u, 0x9016u}) {
    EXPECT_EQ(getApiErrorMessage(static_cast<VXResult_enum>(value)), "Unknown error code") << value;
    EXPECT_EQ(getKind(make_error_code(static_cast<VXResult_enum>(value))), ErrorKind::Unknown) << value;
  }
}

TEST(ResultCodesTest, BaseOfCodes) {
  // 0x4006, one past the warning range, and every other failing code fall to the general error.
  const std::pair<uint32_t, VXResult_enum> rows[] = {
      {0, VX_SUCCESS},          {0x4000, VX_WARNING_GENERAL}, {0x4005, VX_WARNING_GENERAL},
      {0x4006, VX_ERROR_GENERAL}, {1, VX_ERROR_GENERAL},        {0x9101, VX_ERROR_GENERAL},
  };
  for (auto [code, base] : rows) EXPECT_EQ(getApiErrorBase(static_cast<VXResult_enum>(code)), base) << code;
}

TEST(ResultCodesTest, ErrorCodesOfTheApiCategory) {
  EXPECT_FALSE(make_error_code(VX_SUCCESS).failed());
  // A warning code is nonzero, so the error_code counts it as failed.
  EXPECT_TRUE(make_error_code(VX_WARNING_GENERAL).failed());
  const auto code = make_error_code(VX_ERROR_INVALID_ARGUMENT);
  std::ostringstream text;
  text << code;
  // Streaming writes the category name and the decimal value; 32799 is 0x801F, which the kind
  // table maps to BadRequest.
  EXPECT_EQ(text.str(), "vx:api:32799");
  EXPECT_EQ(code.message(), "Invalid argument received");
  EXPECT_TRUE(isApiError(code));
  EXPECT_FALSE(isApiError(boost::system::error_code()));
}

TEST(ResultCodesTest, KindsOfCodes) {
  // The general codes 0x8000, 0x4000 and 0x9000 carry no specific kind.
  const std::pair<uint32_t, ErrorKind> rows[] = {
      {0x0000, ErrorKind::Ok},          {0x8000, ErrorKind::Unknown},     {0x4000, ErrorKind::Unknown},
      {0x9000, ErrorKind::Unknown},     {0x801D, ErrorKind::Overwhelmed}, {0x4003, ErrorKind::NotFound},
      {0x800D, ErrorKind::Timeout},     {0x4005, ErrorKind::BadRequest},  {0x8020, ErrorKind::BadRequest},
      {0x8002, ErrorKind::Internal},    {0x801B, ErrorKind::Unavailable}, {0x801F, ErrorKind::BadRequest},
  };
  for (auto [value, kind] : rows) {
    const auto code = make_error_code(static_cast<VXResult_enum>(value));
    EXPECT_EQ(getKind(code), kind) << value;
    // Each code is equivalent to its kind's condition, so callers can test a kind with ==.
    EXPECT_TRUE(code == make_error_condition(kind)) << value;
  }
  // The general error is not equivalent to BadRequest, even though it is an error.
  EXPECT_FALSE(make_error_code(VX_ERROR_GENERAL) == make_error_condition(ErrorKind::BadRequest));
  EXPECT_EQ(getKind(boost::system::error_code()), ErrorKind::Unknown);
  // A code already in the kind category maps to its own value: 9 gives Timeout.
  EXPECT_EQ(getKind(boost::system::error_code(9, errorKindCategory())), ErrorKind::Timeout);
}

TEST(ResultCodesTest, KindCategoryTexts) {
  EXPECT_STREQ(errorKindCategory().name(), "vx:kind");
  EXPECT_STREQ(apiErrorCategory().name(), "vx:api");
  EXPECT_EQ(errorKindCategory().message(3), "Not Found");
  EXPECT_EQ(errorKindCategory().message(5), "Bad Request");
  EXPECT_EQ(errorKindCategory().message(12), "Unknown");
  // 65539 is 0x10003.
  EXPECT_EQ(errorKindCategory().message(65539), "Not Found");  // low 16 bits: 3
}

TEST(ResultCodesTest, KindConversions) {
  // Cancelled has no API code of its own and falls back to the general error.
  EXPECT_EQ(toApiCode(ErrorKind::Cancelled), VX_ERROR_GENERAL);
  EXPECT_EQ(toApiCode(ErrorKind::Ok), VX_SUCCESS);
  EXPECT_EQ(toApiCode(ErrorKind::BadRequest), VX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(toApiCode(ErrorKind::Timeout), VX_ERROR_TIMEOUT);
  EXPECT_EQ(toVXErrorKind(ErrorKind::Timeout), VX_ERROR_KIND_TIMEOUT);
  // Out-of-range values map to Unknown in both directions, negative ones included.
  EXPECT_EQ(toVXErrorKind(static_cast<ErrorKind>(10)), VX_ERROR_KIND_UNKNOWN);
  EXPECT_EQ(fromVXErrorKind(VX_ERROR_KIND_NOT_FOUND), ErrorKind::NotFound);
  EXPECT_EQ(fromVXErrorKind(static_cast<VXErrorKind_enum>(-1)), ErrorKind::Unknown);
  EXPECT_EQ(fromVXErrorKind(static_cast<VXErrorKind_enum>(10)), ErrorKind::Unknown);
}

TEST(ResultCodesTest, RemoteCodesMatchTheCategoryNameExactly) {
  EXPECT_TRUE(isApiError(RemoteErrorCode{"vx:api", 1}));
  // A trailing space or a change of case is enough to fail the match.
  EXPECT_FALSE(isApiError(RemoteErrorCode{"vx:api ", 1}));
  EXPECT_FALSE(isApiError(RemoteErrorCode{"VX:API", 1}));
}
