/*
 * Declares the exception base, which pairs a boost::system::error_code with a message. It derives
 * from both std::exception and boost::exception, so throw-location infos can be attached to it and
 * it can be caught either way. Derived classes fix the result code per class and differ only in
 * type and default message. Most of them are stamped out by two macros, which are undefined after
 * use.
 */
#pragma once
// The program-wide exception family. Every throw goes through VX_THROW so the
// throw location is recorded and Exception::info() can report it.

#include "foundation/ResultCodes.h"

#include <boost/assert/source_location.hpp>
#include <boost/exception/exception.hpp>
#include <boost/throw_exception.hpp>

#include <cstdint>
#include <exception>
#include <string>

// Throws an exception object with the source location of the throw statement.
#define VX_THROW(...) ::boost::throw_exception(__VA_ARGS__, BOOST_CURRENT_LOCATION)

namespace vexor {

// Catchable as std::exception, and as boost::exception so that throw_exception can attach file,
// line and nested infos.
class Exception : public std::exception, public boost::exception {
 public:
  // Result code VX_ERROR_GENERAL and the message "VXException".
  Exception() noexcept;
  explicit Exception(std::string message) noexcept;
  explicit Exception(const boost::system::error_code& code);
  Exception(const boost::system::error_code& code, std::string message) noexcept;
  // Accepts only enums registered as error code enums, which are turned into an error_code through
  // their make_error_code.
  template <typename Code>
    requires boost::system::is_error_code_enum<Code>::value
  Exception(Code code, std::string message) noexcept
      : Exception(make_error_code(code), std::move(message)) {}

  const char* what() const noexcept override;
  // Lengthens the message that what() returns; a pointer from an earlier what() call may no longer
  // be valid afterwards.
  void append(const std::string& text);
  boost::system::error_code code() const { return code_; }
  // Description of this exception, or of the innermost exception nested in
  // it, with the throw location relative to the source root when known.
  std::string info() const;

 private:
  // Decides the kind and the API result of the exception; the message never does.
  boost::system::error_code code_;
  std::string message_;
};

// The kind is taken from the stored code alone.
ErrorKind getKind(const Exception& e);

namespace special {
// An API error code is returned as it is; any other code is mapped by its kind.
VXResult_enum toApiCode(const Exception& e);
}

// Removes the source root from a canonical source path, so reports name files
// relative to the checkout wherever it lives. A path outside the root is kept.
std::string stripSourceRoot(const std::string& path, const std::string& root);

// The source root configured at build time, trailing separator included.
const std::string& sourceRoot();

// Defines a class with a default constructor whose message is the class name; for example,
// VXTimeoutException() carries the message "VXTimeoutException".
#define VX_DEFINE_EXCEPTION(Name, resultCode)                                     \
  class Name : public Exception {                                                  \
   public:                                                                         \
    Name() noexcept : Exception(resultCode, #Name) {}                              \
    explicit Name(std::string message) noexcept                                    \
        : Exception(resultCode, std::move(message)) {}                             \
  };

// Like the macro above but without a default constructor, so every throw must give a message.
#define VX_DEFINE_MESSAGE_ONLY_EXCEPTION(Name, resultCode)                         \
  class Name : public Exception {                                                  \
   public:                                                                         \
    explicit Name(std::string message) noexcept                                    \
        : Exception(resultCode, std::move(message)) {}                             \
  };

// The only exceptions whose result code is chosen at each throw, through the two-argument
// constructors.
class VXAPIException : public Exception {
 public:
  VXAPIException() noexcept : Exception(VX_ERROR_GENERAL, "VXAPIException") {}
  explicit VXAPIException(std::string message) noexcept : Exception(VX_ERROR_GENERAL, std::move(message)) {}
  VXAPIException(std::string message, VXResult_enum code) noexcept : Exception(code, std::move(message)) {}
};

class VXIOException : public Exception {
 public:
  VXIOException() noexcept : Exception(VX_ERROR_GENERAL, "VXIOException") {}
  explicit VXIOException(std::string message) noexcept : Exception(VX_ERROR_GENERAL, std::move(message)) {}
  // The status appears only in the message; the result code stays VX_ERROR_GENERAL. This
  // constructor is not noexcept because it builds a new string.
  explicit VXIOException(uint64_t status)
      : Exception(VX_ERROR_GENERAL, "VXIOException with status code: " + std::to_string(status)) {}
  VXIOException(std::string message, VXResult_enum code) noexcept : Exception(code, std::move(message)) {}
};

// Classes given VX_ERROR_GENERAL share one result code, so only their type and message tell them
// apart once converted to an API result.
VX_DEFINE_EXCEPTION(VXDeviceException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXSocketException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXOverflowException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXUnderrunException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXTimeoutException, VX_ERROR_GENERAL)
VX_DEFINE_MESSAGE_ONLY_EXCEPTION(VXReadOnlyException, VX_ERROR_READONLY)
VX_DEFINE_MESSAGE_ONLY_EXCEPTION(VXWriteOnlyException, VX_ERROR_WRITEONLY)
VX_DEFINE_EXCEPTION(VXNotFoundException, VX_ERROR_GENERAL)
VX_DEFINE_MESSAGE_ONLY_EXCEPTION(VXInvalidKeywordException, VX_WARNING_NO_ASYNC)
VX_DEFINE_EXCEPTION(VXTypeMismatchException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXOutOfRangeException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXInterruptException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXInternalException, VX_ERROR_SERVER_INTERNAL)
VX_DEFINE_EXCEPTION(VXDeviceNotVisibleException, VX_ERROR_DEVICE_NOT_VISIBLE)
VX_DEFINE_EXCEPTION(VXDeviceNotFoundException, VX_ERROR_DEVICE_NOT_FOUND)
VX_DEFINE_EXCEPTION(VXDeviceInUseException, VX_ERROR_DEVICE_IN_USE)
VX_DEFINE_EXCEPTION(VXDeviceInterfaceException, VX_ERROR_DEVICE_INTERFACE)
VX_DEFINE_EXCEPTION(VXDeviceConnectionTimeoutException, VX_ERROR_DEVICE_CONNECTION_TIMEOUT)
VX_DEFINE_EXCEPTION(VXDeviceDifferentInterfaceException, VX_ERROR_DEVICE_DIFFERENT_INTERFACE)
VX_DEFINE_EXCEPTION(VXDeviceFWException, VX_ERROR_DEVICE_NEEDS_FW_UPGRADE)
VX_DEFINE_EXCEPTION(VXAWGCompilerException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXAWGOptimizerException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXVersionException, VX_ERROR_GENERAL)
VX_DEFINE_EXCEPTION(VXIllegalPathException, VX_ERROR_GENERAL)

#undef VX_DEFINE_EXCEPTION
#undef VX_DEFINE_MESSAGE_ONLY_EXCEPTION

}  // namespace vexor
