/*
 * Provides the shared fuzz helpers: a failed property prints file, line and condition and aborts;
 * FuzzInput consumes settings from the front of an input and gives zero or empty text once
 * exhausted; and one temporary folder per process is made on first use and removed at exit, with
 * writeFile putting files there.
 */
#include "FuzzSupport.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vexor::fuzz {

void propertyFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
  std::abort();
}

std::uint8_t FuzzInput::byte() {
  if (rest_.empty()) return 0;
  auto value = static_cast<std::uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return value;
}

std::string FuzzInput::line() {
  auto end = rest_.find('\n');
  std::string text(rest_.substr(0, end));
  // Without a line feed, find gives npos, so the whole rest is taken and consumed: "ab" yields
  // "ab" and leaves nothing.
  rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
  return text;
}

namespace {

class ProcessFolder {
 public:
  ProcessFolder() {
    std::string pattern =
        (boost::filesystem::temp_directory_path() / "kadl-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, hence a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ProcessFolder() {
    boost::system::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    boost::filesystem::remove_all(path_, ignored);
  }
  const boost::filesystem::path& path() const { return path_; }

 private:
  boost::filesystem::path path_;
};

}  // namespace

const boost::filesystem::path& processFolder() {
  // A function-local static is built on the first call and destroyed at normal exit.
  static const ProcessFolder folder;
  return folder.path();
}

std::string writeFile(const std::string& name, std::string_view content) {
  auto path = (processFolder() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Checking the stream after writing covers a failed open as well as a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace vexor::fuzz
