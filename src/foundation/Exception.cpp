/*
 * Implements the exception base and its description. Each constructor stores an error code and a
 * message, and what() hands out that message. info() copies the exception into an exception_ptr,
 * follows nested-exception infos down to the innermost exception (at most 512 steps), and rethrows
 * it to learn its type. For this family it appends the throw file, made relative to the build-time
 * source root, and the line. getKind and special::toApiCode map an exception to an error kind or
 * an API result through its stored code.
 */
#include "foundation/Exception.h"

#include "foundation/SourceLocation.h"

#include <boost/exception/errinfo_nested_exception.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception_ptr.hpp>

namespace vexor {
namespace {

// Bounds the walk so that a chain of nested infos that never ends, such as a cycle, still stops;
// after 512 steps the exception reached is described.
constexpr int maxNestingSteps = 512;

// Follows nested-exception infos from `current` down to the innermost one.
boost::exception_ptr innermost(boost::exception_ptr current) {
  for (int step = 0; step < maxNestingSteps; ++step) {
    try {
      // Rethrowing is how the dynamic type behind an exception_ptr is reached; only a
      // boost::exception can carry a nested-exception info.
      boost::rethrow_exception(current);
    } catch (const boost::exception& e) {
      const boost::exception_ptr* nested = boost::get_error_info<boost::errinfo_nested_exception>(e);
      // A missing info or an empty pointer marks the current exception as the innermost.
      if (nested == nullptr || !*nested) return current;
      current = *nested;
    } catch (...) {
      return current;
    }
  }
  return current;
}

std::string describeException(const Exception& e) {
  std::string text = e.what();
  const char* const* file = boost::get_error_info<boost::throw_file>(e);
  const int* line = boost::get_error_info<boost::throw_line>(e);
  if (file != nullptr && *file != nullptr && line != nullptr && *line != -1) {
    text += "\nSource: " + stripSourceRoot(logging::makeCanonicalSourceFileName(*file), sourceRoot()) + ":" +
            std::to_string(*line);
  }
  return text;
}

// Exception is caught before std::exception, its base, so the throw location is kept for this
// family.
std::string describe(const boost::exception_ptr& current) {
  try {
    boost::rethrow_exception(current);
  } catch (const Exception& e) {
    return "Exception: " + describeException(e);
  } catch (const std::exception& e) {
    return std::string("Exception: ") + e.what();
  } catch (...) {
    return "Exception: <unknown exception type>";
  }
}

}  // namespace

Exception::Exception() noexcept : code_(make_error_code(VX_ERROR_GENERAL)), message_("VXException") {}

Exception::Exception(std::string message) noexcept
    : code_(make_error_code(VX_ERROR_GENERAL)), message_(std::move(message)) {}

// Builds its message from the code, for example "VXException with status code: system:2".
Exception::Exception(const boost::system::error_code& code)
    : code_(code),
      message_("VXException with status code: " + std::string(code.category().name()) + ":" +
               std::to_string(code.value())) {}

Exception::Exception(const boost::system::error_code& code, std::string message) noexcept
    : code_(code), message_(std::move(message)) {}

const char* Exception::what() const noexcept { return message_.c_str(); }

void Exception::append(const std::string& text) { message_ += text; }

std::string Exception::info() const {
  // With no nested info, the walk stops at once and this exception itself is described.
  return describe(innermost(boost::copy_exception(*this)));
}

ErrorKind getKind(const Exception& e) { return getKind(e.code()); }

namespace special {
VXResult_enum toApiCode(const Exception& e) {
  auto code = e.code();
  // An API error code passes through as its own value; any other code is first reduced to its
  // kind.
  if (isApiError(code)) return static_cast<VXResult_enum>(code.value());
  return vexor::toApiCode(getKind(code));
}
}  // namespace special

std::string stripSourceRoot(const std::string& path, const std::string& root) {
  // A prefix match only: "/a/b/c.cpp" with root "/a/" gives "b/c.cpp". An empty root, or a path
  // shorter than the root, keeps the path.
  if (!root.empty() && path.size() >= root.size() && path.compare(0, root.size(), root) == 0) {
    return path.substr(root.size());
  }
  return path;
}

const std::string& sourceRoot() {
  // Built once, on first use, from the build-time macro.
  static const std::string root = KADL_SOURCE_ROOT;
  return root;
}

}  // namespace vexor
