/*
 * Maps the device API's numeric result codes to texts and coarse error kinds, and exposes both
 * through two Boost.System error categories. A code from make_error_code holds the raw number in
 * the API category. Its message comes from the table, and its default error condition converts it
 * to the kind category, so getKind and comparisons with make_error_condition(kind) classify it
 * without listing codes. Unlisted numbers read as "Unknown error code" and count as Unknown.
 */
#include "foundation/ResultCodes.h"

#include <unordered_map>
#include <utility>

namespace vexor {
namespace {

struct ApiCodeInfo {
  std::string text;
  ErrorKind kind;
};

// Keyed by the raw result number; a code absent here, such as 0x4004, falls back to unknownError
// and ErrorKind::Unknown in the lookups below.
const std::unordered_map<uint32_t, ApiCodeInfo> apiErrorMessages = {
    {0x0000, {"Success (no error)", ErrorKind::Ok}},
    {0x4000, {"Warning (general)", ErrorKind::Unknown}},
    {0x4001, {"FIFO underrun", ErrorKind::Unknown}},
    {0x4002, {"FIFO overflow", ErrorKind::Unknown}},
    {0x4003, {"Value or node not found", ErrorKind::NotFound}},
    {0x4005, {"Keyword could not be resolved", ErrorKind::BadRequest}},
    {0x8000, {"Error (general)", ErrorKind::Unknown}},
    {0x8001, {"USB communication failed", ErrorKind::Unknown}},
    {0x8002, {"Memory allocation failed", ErrorKind::Internal}},
    {0x8003, {"Unable to initialize mutex", ErrorKind::Unknown}},
    {0x8004, {"Unable to destroy mutex", ErrorKind::Unknown}},
    {0x8005, {"Unable to lock mutex", ErrorKind::Unknown}},
    {0x8006, {"Unable to unlock mutex", ErrorKind::Unknown}},
    {0x8007, {"Unable to start thread", ErrorKind::Unknown}},
    {0x8008, {"Unable to join thread", ErrorKind::Unknown}},
    {0x8009, {"Unable to initialize socket", ErrorKind::Unknown}},
    {0x800A, {"Unable to connect to socket", ErrorKind::Unknown}},
    {0x800B, {"Hostname not found", ErrorKind::Unknown}},
    {0x800C, {"Connection invalid", ErrorKind::Unknown}},
    {0x800D, {"Command timed out", ErrorKind::Timeout}},
    {0x800E, {"Command failed internally", ErrorKind::Internal}},
    {0x800F, {"Command failed on the server", ErrorKind::Internal}},
    {0x8010, {"Provided buffer is too small", ErrorKind::Internal}},
    {0x8011, {"Unable to open file or read from it", ErrorKind::Unknown}},
    {0x8012, {"There is already a similar item", ErrorKind::Internal}},
    {0x8013, {"Attempt to set a read-only node", ErrorKind::BadRequest}},
    {0x8020, {"Attempt to get a write-only node", ErrorKind::BadRequest}},
    {0x8014, {"Device is not visible to the server", ErrorKind::Unavailable}},
    {0x8015, {"Device is already connected to a different server", ErrorKind::Unavailable}},
    {0x8016, {"Device does not support the specified interface", ErrorKind::Unknown}},
    {0x8017, {"Device connection attempt timed out", ErrorKind::Unknown}},
    {0x8018, {"Device already connected over a different interface", ErrorKind::Unavailable}},
    {0x8019, {"Device needs a firmware upgrade", ErrorKind::Unavailable}},
    {0x801A, {"Data type mismatch. Trying to get data from a poll event with wrong target data type", ErrorKind::BadRequest}},
    {0x801B, {"Device not found", ErrorKind::Unavailable}},
    {0x801C, {"Command or provided arguments combination is not supported within this context", ErrorKind::BadRequest}},
    {0x801D, {"The maximum number of allowed simultaneous sessions (32) exceeded. Ensure unused sessions are closed", ErrorKind::Overwhelmed}},
    {0x801E, {"This functionality is not supported on TOVA devices", ErrorKind::BadRequest}},
    {0x801F, {"Invalid argument received", ErrorKind::BadRequest}},
    {0x9000, {"No NACK error - this may indicate a problem in FW or SW, please report", ErrorKind::Unknown}},
    {0x9001, {"Requested block address does not belong to any known aperture", ErrorKind::Unknown}},
    {0x9002, {"Requested block address belongs to an aperture, but the offset is above the active range", ErrorKind::Unknown}},
    {0x9003, {"Requested block address belongs to an aperture, but the offset+length is above the active range", ErrorKind::Unknown}},
    {0x9004, {"Write access attempted to a read-only aperture or a read-only node", ErrorKind::Unknown}},
    {0x9005, {"Access to the requested register cannot be handled by the firmware (firmware configuration error)", ErrorKind::Unknown}},
    {0x9006, {"Number of indices requested on a non-indexed vector node", ErrorKind::Unknown}},
    {0x9007, {"Vector transfer header error: received less data than the header size", ErrorKind::Unknown}},
    {0x9008, {"Vector transfer header error: indicated frame index is greater than the indicated frame count", ErrorKind::Unknown}},
    {0x9009, {"Vector transfer header error: the indicated offset and payload length exceeds the indicated overall length", ErrorKind::Unknown}},
    {0x900A, {"Vector transfer header error: the indicated number of extra words exceeds the indicated overall length", ErrorKind::Unknown}},
    {0x900B, {"Received out-of-sequence frame (may never be reported if we keep the agreement, that the entire vector transfer has to be ACKed in case its first frame was ACKed)", ErrorKind::Unknown}},
    {0x900C, {"Vector transfer error: accessing indexed element outside the current active range", ErrorKind::Unknown}},
    {0x900D, {"Vector transfer error: data have different type than expected", ErrorKind::Unknown}},
    {0x900E, {"Vector transfer error: data have different length than expected", ErrorKind::Unknown}},
    {0x900F, {"Vector transfer error: data have different extra length than expected", ErrorKind::Unknown}},
    {0x9010, {"Postponed command execution timeout (e.g. oldest sync command answered on sync queue overflow)", ErrorKind::Unknown}},
    {0x9011, {"The accessed resource is not active (should not be needed)", ErrorKind::Unknown}},
    {0x9012, {"The accessed resource is busy (e.g. blocked ELF upload during waveform download)", ErrorKind::Unknown}},
    {0x9013, {"The requested action could not be executed for an unknown reason (e.g. filesystem access error on ELF upload, or device update, broken link to update server...)", ErrorKind::Unknown}},
    {0x9014, {"The requested vector read could not be started as there was not enough space in the intermediate queue", ErrorKind::Unknown}},
    {0x9015, {"The device is busy processing the current request", ErrorKind::Unknown}},
    {0x9102, {"Too many pending downstream blocks - should not result in error, please report", ErrorKind::Unknown}},
    {0x9101, {"NACK without payload", ErrorKind::Unknown}},};

// Shared by reference for every unlisted code; as a namespace-scope object it lives until the
// program ends.
const std::string unknownError = "Unknown error code";

// Indexed by the number of an ErrorKind, so the order of these ten texts must follow ErrorKind's
// numbering.
const char* const kindTexts[] = {"Ok",          "Cancelled",     "Unknown",  "Not Found",   "Overwhelmed",
                                 "Bad Request", "Unimplemented", "Internal", "Unavailable", "Timeout"};

// The cast back to uint32_t recovers the table key; for example, 0x800D yields Timeout and an
// unlisted 0x1234 yields Unknown.
ErrorKind kindOfCode(int value) {
  auto it = apiErrorMessages.find(static_cast<uint32_t>(value));
  return it == apiErrorMessages.end() ? ErrorKind::Unknown : it->second.kind;
}

// The category of ErrorKind conditions, which the API category's default_error_condition targets.
class ErrorKindCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "vx:kind"; }
  std::string message(int value) const override {
    auto kind = static_cast<uint16_t>(value);
    // Numbers from 10 up read as "Unknown" instead of indexing past the ten texts.
    return kind < 10 ? kindTexts[kind] : "Unknown";
  }
};

// The category of raw API codes; its name "vx:api" is also what isApiError compares for remote
// codes.
class VxApiErrorCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "vx:api"; }
  std::string message(int value) const override {
    return getApiErrorMessage(static_cast<VXResult_enum>(value));
  }
  // Converts a raw code into its ErrorKind condition, which is what lets getKind classify API
  // error codes.
  boost::system::error_condition default_error_condition(int value) const noexcept override {
    return make_error_condition(kindOfCode(value));
  }
};

// Category equality is by object identity here, so every code and condition refers to these single
// instances.
const ErrorKindCategory singleErrorKindCategory;
const VxApiErrorCategory singleApiErrorCategory;

}  // namespace

const boost::system::error_category& apiErrorCategory() { return singleApiErrorCategory; }
const boost::system::error_category& errorKindCategory() { return singleErrorKindCategory; }

// Returns a reference into the static table or to unknownError, valid for the whole program.
const std::string& getApiErrorMessage(VXResult_enum code) {
  auto it = apiErrorMessages.find(code);
  return it == apiErrorMessages.end() ? unknownError : it->second.text;
}

// Success stays; 0x4000 to 0x4005 become the general warning; every other number, listed or not,
// becomes the general error. For example, 0x4003 gives the warning and 0x9101 the error.
VXResult_enum getApiErrorBase(VXResult_enum code) {
  if (code == VX_SUCCESS) return VX_SUCCESS;
  if (code >= 0x4000 && code <= 0x4005) return VX_WARNING_GENERAL;
  return VX_ERROR_GENERAL;
}

// Matches by category object, so a code of any other category is not an API error, even with the
// same number.
bool isApiError(const boost::system::error_code& ec) { return ec.category() == singleApiErrorCategory; }

// Remote codes carry only a category name, so the check compares it with the API category's
// name().
bool isApiError(const RemoteErrorCode& ec) { return ec.category == "vx:api"; }

boost::system::error_condition make_error_condition(ErrorKind kind) {
  return {static_cast<int>(kind), singleErrorKindCategory};
}

// An API code converts through the table, and a kind-category code maps to itself by Boost's
// default. Any other category, such as a system error, gives Unknown.
ErrorKind getKind(const boost::system::error_code& ec) {
  auto condition = ec.default_error_condition();
  if (condition.category() != singleErrorKindCategory) return ErrorKind::Unknown;
  return static_cast<ErrorKind>(condition.value());
}

// Lossy: only Ok, BadRequest and Timeout have their own result code, and every other kind becomes
// VX_ERROR_GENERAL.
VXResult_enum toApiCode(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Ok: return VX_SUCCESS;
    case ErrorKind::BadRequest: return VX_ERROR_INVALID_ARGUMENT;
    case ErrorKind::Timeout: return VX_ERROR_TIMEOUT;
    default: return VX_ERROR_GENERAL;
  }
}

// Relies on both enums sharing the numbers 0 to 9; a number above 9 becomes VX_ERROR_KIND_UNKNOWN.
VXErrorKind_enum toVXErrorKind(ErrorKind kind) {
  auto n = static_cast<uint16_t>(kind);
  return n <= 9 ? static_cast<VXErrorKind_enum>(n) : VX_ERROR_KIND_UNKNOWN;
}

// The reverse mapping under the same numbering; a value above 9 from the C side reads as Unknown.
ErrorKind fromVXErrorKind(VXErrorKind_enum kind) {
  auto n = static_cast<uint32_t>(kind);
  return n <= 9 ? static_cast<ErrorKind>(n) : ErrorKind::Unknown;
}

}  // namespace vexor

// Defined in the global namespace; the code holds the raw number in the API category, so its
// message and default condition resolve through the table.
boost::system::error_code make_error_code(VXResult_enum code) {
  return {static_cast<int>(code), vexor::apiErrorCategory()};
}
