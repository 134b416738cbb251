#pragma once
// The per-user folder resolver: the base directory under which an application
// keeps its files, and the application's own folder below it.

#include <boost/filesystem/path.hpp>

#include <string>

namespace vexor {

class VxFolder {
 public:
  // A fixed underlying type makes every integer a valid value, so a number
  // outside the three types reaches vxFolder's refusal instead of being
  // undefined.
  enum DirectoryType : int {
    Data = 0,          // the user's home directory ("/data" on an instrument)
    Settings = 1,      // the user's home directory ("/settings" on an instrument)
    Installation = 2,  // two levels above the running executable
  };

  explicit VxFolder(std::string applicationName);

  // The base directory of a directory type: the value of HOME when it is set
  // (even empty), else the home directory of the user database's entry for
  // the real user id. Throws Exception when no home directory can be
  // identified, and for a type other than the three above.
  std::string vxFolder(DirectoryType type) const;

  // base/Vexor/Tessora/<application name>[/subFolder]; the maker folder
  // "Vexor" is left out below the instrument bases "/data" and "/settings".
  // Elements are appended by Boost.Filesystem's rule: an element that begins
  // with a separator is concatenated, not substituted.
  boost::filesystem::path folderPath(const std::string& base, const std::string& subFolder) const;

  // "session_", the local time as 20240412_153012, "_", then the name, a
  // one-character name padded with a leading "0".
  static std::string sessionSaveDirectoryName(const std::string& name);

 private:
  std::string applicationName_;
};

// Whether the code runs embedded on a RENA instrument; never on a host
// computer. The first form answers once per process and keeps the answer.
bool runningOnRenaDevice();
bool runningOnRenaDevice(const std::string& manifestPath);

}  // namespace vexor
