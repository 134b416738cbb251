// The wave-file cache's index file, read when a cache object opens its
// folder. The first byte picks the cache size, the rest is the index.
// Properties: every entry kept is keyed by a digest that it repeats, the
// total is the sum of the entries and within the size, and the files of
// the folder that are not the cache's own survive whatever the index says.

#include "FuzzSupport.h"
#include "waveforms/CachedParser.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>

using namespace vexor;
namespace fs = boost::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint64_t maxSize = std::uint64_t{1} << (input.byte() % 40);
  const fs::path folder = fuzz::processFolder() / "cache";
  fs::remove_all(folder);
  fs::create_directory(folder);
  fs::permissions(folder, fs::owner_all);
  fuzz::writeFile("cache/index", input.rest());
  fuzz::writeFile("cache/keep.txt", "user file");
  fuzz::writeFile("beside.txt", "user file");

  {
    CachedParser cache(maxSize, folder);
    FUZZ_CHECK(cache.isEnabled());
    std::uint64_t total = 0;
    for (const auto& [key, entry] : cache.getIndex()) {
      FUZZ_CHECK(key.size() == 5);
      FUZZ_CHECK(entry.hash == key);
      FUZZ_CHECK(!entry.inUse);
      total += entry.size;
    }
    FUZZ_CHECK(total == cache.getTotalSize());
    FUZZ_CHECK(total <= maxSize);
  }
  FUZZ_CHECK(fs::exists(folder / "keep.txt"));
  FUZZ_CHECK(fs::exists(fuzz::processFolder() / "beside.txt"));
  return 0;
}
