#pragma once
// Test helper: a fresh folder below the system's temporary directory,
// removed with everything in it at the end of the scope. mkdtemp creates it
// under a name no other folder has, so test cases that ctest runs at once in
// separate processes, and several folders in one case, never share one.

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vexor::test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (boost::filesystem::temp_directory_path() / "kadl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder from " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const boost::filesystem::path& path() const { return path_; }
  boost::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The path of a file of that name in the folder, as the compiler's
  // interfaces take it.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes a file of that name in the folder; returns its path.
  std::string writeFile(const std::string& name, const std::string& content) const {
    write(path_ / name, content);
    return file(name);
  }

  static void write(const boost::filesystem::path& file, const std::string& content) {
    boost::filesystem::ofstream out(file, std::ios::binary);
    out << content;
  }
  static std::string read(const boost::filesystem::path& file) {
    boost::filesystem::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  boost::filesystem::path path_;
};

// Changes the working directory for one scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const boost::filesystem::path& dir) : previous_(boost::filesystem::current_path()) {
    boost::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { boost::filesystem::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  boost::filesystem::path previous_;
};

}  // namespace vexor::test
