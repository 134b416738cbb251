#include "foundation/VxFolder.h"

#include "foundation/Exception.h"
#include "foundation/TimeUtils.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vexor {
namespace {

namespace fs = boost::filesystem;

const std::string dataBase = "/data";
const std::string settingsBase = "/settings";
const std::string manifestPath = "/opt/vx/Tessora/manifest.json";

// The user database's string buffer starts at 1024 bytes and grows for
// entries that do not fit, up to a bound.
constexpr size_t userEntryBufferSize = 1024;
constexpr size_t userEntryBufferLimit = 1024 * 1024;

// The folder two levels above the running executable, if it can be read. A
// link target that fills the whole buffer may have been cut, so it counts as
// unreadable.
std::optional<std::string> installationFolder() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::nullopt;
  const fs::path parent = fs::path(buffer.data(), buffer.data() + length).parent_path();
  if (parent.empty() || parent.parent_path().empty()) return std::nullopt;
  return parent.parent_path().string();
}

// HOME when set (even empty), else the user database's home directory of the
// real user id.
std::string homeDirectory() {
  if (const char* home = std::getenv("HOME")) return home;
  std::vector<char> buffer(userEntryBufferSize);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (status == ERANGE && buffer.size() < userEntryBufferLimit) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (status != 0 || found == nullptr) {
      VX_THROW(Exception("Could not identify the user directory. Explicit definition of the paths is needed."));
    }
    return entry.pw_dir != nullptr ? entry.pw_dir : "";
  }
}

}  // namespace

VxFolder::VxFolder(std::string applicationName) : applicationName_(std::move(applicationName)) {}

std::string VxFolder::vxFolder(DirectoryType type) const {
  switch (type) {
    case Installation:
      if (auto folder = installationFolder()) return *folder;
      return homeDirectory();
    case Data:
    case Settings:
      if (runningOnRenaDevice()) return type == Data ? dataBase : settingsBase;
      return homeDirectory();
  }
  VX_THROW(Exception("Unknown directory type."));
}

fs::path VxFolder::folderPath(const std::string& base, const std::string& subFolder) const {
  fs::path folder(base);
  if (base != dataBase && base != settingsBase) folder /= "Vexor";
  folder /= "Tessora";
  folder /= applicationName_;
  folder /= subFolder;
  return folder;
}

std::string VxFolder::sessionSaveDirectoryName(const std::string& name) {
  const auto now = boost::posix_time::second_clock::local_time();
  return "session_" + formatTime(now, true) + "_" + (name.size() == 1 ? "0" : "") + name;
}

bool runningOnRenaDevice(const std::string& /*manifestPath*/) {
  // A host computer never is an instrument, whatever the manifest says.
  return false;
}

bool runningOnRenaDevice() {
  static const bool answer = runningOnRenaDevice(manifestPath);
  return answer;
}

}  // namespace vexor
