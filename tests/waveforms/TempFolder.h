#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vexor::testutil {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (boost::filesystem::temp_directory_path() / "kadl-wave-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const boost::filesystem::path& path() const { return path_; }

  // Writes a file of that name in the folder; returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    auto file = (path_ / name).string();
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  boost::filesystem::path path_;
};

}  // namespace vexor::testutil
