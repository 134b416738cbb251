#pragma once
// Result codes of the instruments' programming interface and the two error
// categories they travel in ("vx:api" for the codes, "vx:kind" for the
// coarse error kinds a caller can act on).

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

// The catalogue of result codes; every value has a fixed text
// (getApiErrorMessage). Values not named here still convert and print as
// "Unknown error code".
enum VXResult_enum : uint32_t {
  VX_SUCCESS = 0x0000,
  VX_WARNING_GENERAL = 0x4000,
  VX_WARNING_UNDERRUN = 0x4001,
  VX_WARNING_OVERFLOW = 0x4002,
  VX_WARNING_NOTFOUND = 0x4003,
  VX_WARNING_NO_ASYNC = 0x4005,
  VX_ERROR_GENERAL = 0x8000,
  VX_ERROR_USB = 0x8001,
  VX_ERROR_MALLOC = 0x8002,
  VX_ERROR_MUTEX_INIT = 0x8003,
  VX_ERROR_MUTEX_DESTROY = 0x8004,
  VX_ERROR_MUTEX_LOCK = 0x8005,
  VX_ERROR_MUTEX_UNLOCK = 0x8006,
  VX_ERROR_THREAD_START = 0x8007,
  VX_ERROR_THREAD_JOIN = 0x8008,
  VX_ERROR_SOCKET_INIT = 0x8009,
  VX_ERROR_SOCKET_CONNECT = 0x800A,
  VX_ERROR_HOSTNAME = 0x800B,
  VX_ERROR_CONNECTION = 0x800C,
  VX_ERROR_TIMEOUT = 0x800D,
  VX_ERROR_COMMAND = 0x800E,
  VX_ERROR_SERVER_INTERNAL = 0x800F,
  VX_ERROR_LENGTH = 0x8010,
  VX_ERROR_FILE = 0x8011,
  VX_ERROR_DUPLICATE = 0x8012,
  VX_ERROR_READONLY = 0x8013,
  VX_ERROR_DEVICE_NOT_VISIBLE = 0x8014,
  VX_ERROR_DEVICE_IN_USE = 0x8015,
  VX_ERROR_DEVICE_INTERFACE = 0x8016,
  VX_ERROR_DEVICE_CONNECTION_TIMEOUT = 0x8017,
  VX_ERROR_DEVICE_DIFFERENT_INTERFACE = 0x8018,
  VX_ERROR_DEVICE_NEEDS_FW_UPGRADE = 0x8019,
  VX_ERROR_TYPE_MISMATCH = 0x801A,
  VX_ERROR_DEVICE_NOT_FOUND = 0x801B,
  VX_ERROR_NOT_SUPPORTED = 0x801C,
  VX_ERROR_TOO_MANY_CONNECTIONS = 0x801D,
  VX_ERROR_NOT_ON_TOVA = 0x801E,
  VX_ERROR_INVALID_ARGUMENT = 0x801F,
  VX_ERROR_WRITEONLY = 0x8020,
  VX_NACK_NOERROR = 0x9000,
  VX_NACK_NACK_WITHOUT_PAYLOAD = 0x9101,
  VX_NACK_TOO_MANY_PENDING = 0x9102,
};

// The coarse error kinds as a plain enumeration, for callers that take plain
// enumerations.
enum VXErrorKind_enum : int32_t {
  VX_ERROR_KIND_OK = 0,
  VX_ERROR_KIND_CANCELLED = 1,
  VX_ERROR_KIND_UNKNOWN = 2,
  VX_ERROR_KIND_NOT_FOUND = 3,
  VX_ERROR_KIND_OVERWHELMED = 4,
  VX_ERROR_KIND_BAD_REQUEST = 5,
  VX_ERROR_KIND_UNIMPLEMENTED = 6,
  VX_ERROR_KIND_INTERNAL = 7,
  VX_ERROR_KIND_UNAVAILABLE = 8,
  VX_ERROR_KIND_TIMEOUT = 9,
};

// An error code of the "vx:api" category carrying the result code.
boost::system::error_code make_error_code(VXResult_enum code);

namespace boost::system {
template <>
struct is_error_code_enum<VXResult_enum> : std::true_type {};
}  // namespace boost::system

namespace vexor {

enum class ErrorKind : uint16_t {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  NotFound = 3,
  Overwhelmed = 4,
  BadRequest = 5,
  Unimplemented = 6,
  Internal = 7,
  Unavailable = 8,
  Timeout = 9,
};

// An error code received from another process, known by its category name.
struct RemoteErrorCode {
  std::string category;
  int value = 0;
};

const std::string& getApiErrorMessage(VXResult_enum code);
VXResult_enum getApiErrorBase(VXResult_enum code);

bool isApiError(const boost::system::error_code& ec);
bool isApiError(const RemoteErrorCode& ec);

boost::system::error_condition make_error_condition(ErrorKind kind);
ErrorKind getKind(const boost::system::error_code& ec);
VXResult_enum toApiCode(ErrorKind kind);
VXErrorKind_enum toVXErrorKind(ErrorKind kind);
ErrorKind fromVXErrorKind(VXErrorKind_enum kind);

const boost::system::error_category& apiErrorCategory();
const boost::system::error_category& errorKindCategory();

}  // namespace vexor
