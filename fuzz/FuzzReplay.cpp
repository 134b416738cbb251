// Runs every input of the corpus folders (or files) named on the command
// line once through the target's LLVMFuzzerTestOneInput, in name order: the
// corpus replay that the tests run without libFuzzer. A crash, a sanitizer
// report or a broken property ends the program as it would a fuzz run.

#include "FuzzSupport.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

std::vector<fs::path> inputsOf(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(path)) {
    if (fs::is_regular_file(entry.status())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
    return 2;
  }
  // Like a fuzz run with -close_fd_mask=1: the assembler's reports go to
  // standard output and would bury the one line that matters.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& file : inputsOf(argv[i])) {
      std::fprintf(stderr, "%s\n", file.string().c_str());
      const std::string bytes = contentOf(file);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++count;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", count);
  return count > 0 ? 0 : 1;
}
