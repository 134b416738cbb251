#pragma once
// The disk cache of parsed wave files: results keyed by the SHA-1 digest of
// the file's content, one small ELF image per result, an index file listing
// them, and a total size held by evicting the results used longest ago.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// One cached result as the index lists it.
struct CacheEntry {
  CacheEntry() = default;
  // The time is set to now.
  CacheEntry(std::string sourceFile, std::string cacheFilePath, uint64_t size,
             std::vector<uint32_t> hash, bool inUse);

  // Archived: sourceFile, cacheFilePath, size, time, hash (not inUse).
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::string sourceFile;
  std::string cacheFilePath;  // written for the record, never opened or deleted
  uint64_t size = 0;          // samples x 2
  int64_t time = 0;           // seconds since the epoch of creation or last hit
  std::vector<uint32_t> hash;
  bool inUse = false;  // created or hit by this cache object: never evicted by it
};

// The result of a lookup; all empty on a miss.
struct CachedFile {
  uint16_t channels = 0;
  std::vector<uint8_t> markerBits;
  std::vector<double> samples;
  std::vector<uint8_t> markers;
};

class CachedParser {
 public:
  using Hash = std::vector<uint32_t>;

  // A maximum size of 0 leaves the cache off: no folder is touched. Otherwise
  // the folder is created (mode 0700, one level) or, when it exists, used
  // only if it is a real directory of this user that group and others cannot
  // write; any other folder leaves the cache off with a logged warning.
  CachedParser(uint64_t maxSize, boost::filesystem::path folder);
  ~CachedParser();
  CachedParser(const CachedParser&) = delete;
  CachedParser& operator=(const CachedParser&) = delete;

  bool isEnabled() const { return enabled; }
  uint64_t getTotalSize() const { return totalSize; }
  const std::map<Hash, CacheEntry>& getIndex() const { return index; }

  // The digest of the file's content while the cache is on, else empty.
  Hash getHash(const std::string& fileName) const;
  // The digest of content already read while the cache is on, else empty.
  Hash getContentHash(std::string_view content) const;

  // The result cached for the digest, or an empty result. sourceFile is the
  // wave file being parsed: a cache file older than it is stale. A cache
  // file that is missing, not a regular file, damaged, stale or whose wave
  // fails validation is deleted and its entry dropped.
  CachedFile getCachedFile(const Hash& hash, const std::string& sourceFile);

  // Stores a parse result. Results that cannot be read back as a valid wave
  // (no channel, marker bits or markers not matching, non-finite samples)
  // are not stored. The entry is indexed only once its file is written.
  void cacheFile(const std::string& fileName, Hash hash, int32_t channels,
                 const std::vector<uint8_t>& markerBits, int32_t playConfig,
                 const std::vector<double>& samples, const std::vector<uint8_t>& markers);

 protected:
  void loadCacheIndex();
  void saveCacheIndex();
  void cleanCache();
  bool removeOldFiles();

 private:
  boost::filesystem::path cacheFilePath(const Hash& hash) const;
  bool prepareFolder();
  void dropEntry(const Hash& hash);
  bool readValidatedImage(const Hash& hash, const CacheEntry& entry,
                          const std::string& sourceFile, CachedFile& result) const;
  bool writeCacheImage(const boost::filesystem::path& target, const std::string& image) const;

  std::map<Hash, CacheEntry> index;
  bool enabled = false;
  uint64_t maxSize = 0;
  uint64_t totalSize = 0;
  boost::filesystem::path cacheDir;
  boost::filesystem::path indexFile;
};

}  // namespace vexor
