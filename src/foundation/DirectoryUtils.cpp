#include "foundation/DirectoryUtils.h"

#include "foundation/Exception.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace vexor {
namespace {

namespace fs = boost::filesystem;

enum class Probe { Created, Exists, Refused };

// Creates the file exclusively and removes it again. A file of that name that
// already exists is never opened, so its content is safe.
Probe createAndRemove(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? Probe::Exists : Probe::Refused;
  ::close(fd);
  fs::remove(file);
  return Probe::Created;
}

bool isWritableRegularFile(const fs::path& file) {
  return fs::is_regular_file(file) && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// Random probe names practically never collide; an existing one is skipped.
constexpr int probeAttempts = 16;

}  // namespace

std::string quotedPath(const fs::path& path) {
  std::ostringstream out;
  out << path;
  return out.str();
}

bool isDirectoryWriteable(const fs::path& dir) {
  for (int attempt = 0; attempt < probeAttempts; ++attempt) {
    switch (createAndRemove(dir / fs::unique_path("Info-%%%%-%%%%-%%%%-%%%%.txt"))) {
      case Probe::Created: return true;
      case Probe::Refused: return false;
      case Probe::Exists: break;
    }
  }
  return false;
}

void makeDirectories(const fs::path& dir) {
  try {
    fs::create_directories(dir);
  } catch (const fs::filesystem_error& e) {
    VX_THROW(Exception(VX_ERROR_FILE, "Could not create directory '" + quotedPath(dir) + "'. " + e.what()));
  }
  if (!isDirectoryWriteable(dir)) {
    VX_THROW(Exception(VX_ERROR_FILE, "Could not access directory '" + quotedPath(dir) + "'."));
  }
}

namespace utils::filesystem {

bool canCreateFileForWriting(const fs::path& file) {
  switch (createAndRemove(file)) {
    case Probe::Created: return true;
    case Probe::Exists: return isWritableRegularFile(file);
    case Probe::Refused: return false;
  }
  return false;
}

}  // namespace utils::filesystem
}  // namespace vexor
