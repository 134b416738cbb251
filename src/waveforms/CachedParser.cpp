#include "waveforms/CachedParser.h"

#include "foundation/Exception.h"
#include "foundation/FilesystemUtils.h"
#include "foundation/LogRecord.h"
#include "foundation/RegularFile.h"
#include "foundation/WorkMeter.h"
#include "image/ElfException.h"
#include "image/ElfReader.h"
#include "image/ElfWriter.h"
#include "waveforms/CacheIndexIArchive.h"
#include "waveforms/Sha1.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveUtil.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/directory.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vexor {

namespace {

namespace fs = boost::filesystem;

// The format tag of cache files.
const std::string kCacheFormat = "3";

constexpr std::size_t kDigestWords = 5;
// An index larger than this is not one this cache wrote.
constexpr uint64_t kMaxIndexBytes = uint64_t{64} << 20;
// The largest entry size a valid wave can have (2 per sample).
constexpr uint64_t kMaxEntrySize = 2 * Signal::maxSamples;
// Room in a cache image for everything but the samples and markers.
constexpr uint64_t kImageOverhead = uint64_t{1} << 20;

static_assert(std::is_same_v<uint64_t, unsigned long> && std::is_same_v<int64_t, long>,
              "the index archives size as unsigned long and time as long");

int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Cache files and the index are read without following a link: a link
// planted in the folder must not make the cache read another file.
std::vector<uint8_t> readOwnFile(const fs::path& path, uint64_t limit,
                                 struct timespec* modified = nullptr) {
  return utils::filesystem::readWholeFile(
      path.string(), {.maxSize = limit, .links = RegularFile::Links::Refuse, .modified = modified});
}

bool isMissing(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a new file beside `target` (mode 0600) and renames it over the
// target, so a reader never sees half a file and a link planted at the
// target is replaced, not followed.
bool writeFileAtomically(const fs::path& target, const std::string& bytes) {
  std::string temp = target.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    return false;
  }
  bool written = writeAll(fd, bytes);
  written = (::close(fd) == 0) && written;
  if (written && ::rename(temp.c_str(), target.c_str()) == 0) {
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

bool isLowerHex(const std::string& text, std::size_t from, std::size_t count) {
  return text.size() >= from + count &&
         std::all_of(text.begin() + from, text.begin() + from + count,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A temporary suffix as mkstemp makes it: "." and six letters or digits.
bool isTempSuffix(const std::string& text, std::size_t from) {
  return text.size() == from + 7 && text[from] == '.' &&
         std::all_of(text.begin() + from + 1, text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The names this cache creates in its folder: the index, the cache files and
// the temporary files of both. Nothing else in the folder is touched.
bool isCacheOwnedName(const std::string& name) {
  if (name == "index" || (name.rfind("index", 0) == 0 && isTempSuffix(name, 5))) {
    return true;
  }
  constexpr std::size_t hexEnd = 3 + 8 * kDigestWords;
  if (name.rfind("csv", 0) != 0 || !isLowerHex(name, 3, 8 * kDigestWords) ||
      name.compare(hexEnd, 5, ".wave") != 0) {
    return false;
  }
  return name.size() == hexEnd + 5 || isTempSuffix(name, hexEnd + 5);
}

bool isFiniteAll(const std::vector<double>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](double x) { return std::isfinite(x); });
}

// Whether a wave may be handed to the parser: at least one channel, one
// marker-bit byte per channel, whole frames, one marker per sample, finite
// samples.
bool isValidWave(int64_t channels, const std::vector<uint8_t>& markerBits,
                 const std::vector<double>& samples, const std::vector<uint8_t>& markers) {
  return channels >= 1 && channels <= 0xFFFF && markerBits.size() == static_cast<uint64_t>(channels) &&
         !samples.empty() && samples.size() % static_cast<uint64_t>(channels) == 0 &&
         samples.size() <= Signal::maxSamples && markers.size() == samples.size() &&
         isFiniteAll(samples);
}

bool timeBefore(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::vector<uint8_t> sectionBytes(const ElfReader& image, const std::string& name) {
  const auto& section = image.getSection(name);
  return {section.data(), section.data() + section.size()};
}

// The cache image of one result, with the data sections in their fixed order.
// Empty when the writer refuses it.
std::string buildImage(const std::string& fileName, int32_t channels,
                       const std::vector<uint8_t>& markerBits, int32_t playConfig,
                       const std::vector<double>& samples, const std::vector<uint8_t>& markers) {
  ElfWriter writer(3);
  writer.addData(kCacheFormat.data(), kCacheFormat.size(), ".format");
  writer.addData(fileName.data(), fileName.size(), ".file_name");
  uint8_t channelBytes[4];
  for (int i = 0; i < 4; ++i) {
    channelBytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(channels) >> (8 * i));
  }
  writer.addData(channelBytes, sizeof channelBytes, ".channels");
  writer.addData(markerBits.data(), markerBits.size(), ".marker_bits");
  std::vector<uint8_t> data(samples.size() * 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto bits = std::bit_cast<uint64_t>(samples[i]);
    for (int b = 0; b < 8; ++b) {
      data[i * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
  }
  writer.addData(data.data(), data.size(), ".data");
  writer.addData(markers.data(), markers.size(), ".marker");
  std::string config = std::to_string(playConfig);
  writer.addData(config.data(), config.size(), ".config");
  std::ostringstream out;
  if (!writer.writeFile(out)) {
    return {};
  }
  return std::move(out).str();
}

// A stale cache image: another format, or older than the wave file being
// parsed (a wave file that cannot be examined counts as newer).
bool cacheFileOutdated(const ElfReader& image, const struct timespec& cacheModified,
                       const std::string& sourceFile) {
  const auto& format = image.getSection(".format");
  if (std::string(reinterpret_cast<const char*>(format.data()), format.size()) != kCacheFormat) {
    return true;
  }
  struct stat sourceInfo {};
  if (::stat(sourceFile.c_str(), &sourceInfo) != 0) {
    return true;
  }
  return timeBefore(cacheModified, sourceInfo.st_mtim);
}

// A trailing slash would make lstat look through a link to a folder.
fs::path withoutTrailingSlash(const fs::path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

template <class Archive>
void CacheEntry::serialize(Archive& archive, unsigned int /*version*/) {
  archive & sourceFile;
  archive & cacheFilePath;
  archive & size;
  archive & time;
  archive & hash;
}

CacheEntry::CacheEntry(std::string sourceFile, std::string cacheFilePath, uint64_t size,
                       std::vector<uint32_t> hash, bool inUse)
    : sourceFile(std::move(sourceFile)),
      cacheFilePath(std::move(cacheFilePath)),
      size(size),
      time(now()),
      hash(std::move(hash)),
      inUse(inUse) {}

CachedParser::CachedParser(uint64_t maxSize, boost::filesystem::path folder)
    : enabled(maxSize != 0), maxSize(maxSize), cacheDir(withoutTrailingSlash(folder)) {
  if (!enabled) {
    return;
  }
  if (!prepareFolder()) {
    enabled = false;
    return;
  }
  indexFile = cacheDir / "index";
  loadCacheIndex();
}

CachedParser::~CachedParser() = default;

// Creates the folder for this user alone, or accepts an existing one only
// when nobody else can plant or swap files in it.
bool CachedParser::prepareFolder() {
  if (::mkdir(cacheDir.c_str(), 0700) == 0) {
    return true;
  }
  int error = errno;
  if (error != EEXIST) {
    boost::system::error_code code(error, boost::system::system_category());
    logging::detail::LogRecord(logging::Severity::warning)
        << "Couldn't create waveform cache directory: " << code.message() << " (" << code << ")";
    return false;
  }
  struct stat info {};
  if (::lstat(cacheDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    logging::detail::LogRecord(logging::Severity::warning)
        << "Waveform cache directory is not a private directory of this user, cache disabled: "
        << cacheDir.string();
    return false;
  }
  return true;
}

fs::path CachedParser::cacheFilePath(const Hash& hash) const {
  return cacheDir / ("csv" + util::wave::hash2str(hash) + ".wave");
}

CachedParser::Hash CachedParser::getHash(const std::string& fileName) const {
  return enabled ? util::wave::hash(fileName) : Hash{};
}

CachedParser::Hash CachedParser::getContentHash(std::string_view content) const {
  if (!enabled) {
    return {};
  }
  Sha1 digest;
  digest.update(content.data(), content.size());
  auto words = digest.finish();
  return {words.begin(), words.end()};
}

void CachedParser::loadCacheIndex() {
  if (!enabled) {
    return;
  }
  if (isMissing(indexFile)) {
    return;  // nothing to load
  }
  std::map<Hash, CacheEntry> loaded;
  try {
    // A link, no regular file, an empty or oversized file is no index this
    // cache wrote, just as a damaged archive is not.
    const auto bytes = readOwnFile(indexFile, kMaxIndexBytes);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    detail::CacheIndexIArchive archive(in);
    archive >> loaded;
  } catch (const std::exception&) {  // read and archive errors, bounds, out of memory
    cleanCache();
    return;
  }
  index.clear();
  totalSize = 0;
  for (auto& [key, entry] : loaded) {
    // Only an entry whose key is a digest, repeated in the entry, names a
    // cache file; its file name is derived from the key, never read.
    if (key.size() != kDigestWords || entry.hash != key || entry.size > kMaxEntrySize) {
      if (key.size() == kDigestWords) ::unlink(cacheFilePath(key).c_str());
      continue;
    }
    entry.inUse = false;
    totalSize += entry.size;
    index.emplace(key, std::move(entry));
  }
  if (totalSize > maxSize) {
    removeOldFiles();
  }
}

void CachedParser::saveCacheIndex() {
  if (!enabled || index.empty()) {
    return;
  }
  try {
    std::ostringstream out;
    {
      boost::archive::text_oarchive archive(out);
      archive << index;
    }
    writeFileAtomically(indexFile, out.str());  // an unwritable index is skipped
  } catch (const std::bad_alloc&) {
    enabled = false;
  } catch (const boost::archive::archive_exception&) {
  }
}

// Forgets every entry and deletes the index and the cache's own files; the
// folder and anything else in it stay, as the folder may be the user's.
void CachedParser::cleanCache() {
  index.clear();
  totalSize = 0;
  boost::system::error_code error;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(cacheDir, error), end; !error && it != end; it.increment(error)) {
    if (isCacheOwnedName(it->path().filename().string())) {
      doomed.push_back(it->path());
    }
  }
  for (const auto& path : doomed) {
    ::unlink(path.c_str());
  }
}

// Evicts entries oldest first, never one in use, until the total fits.
bool CachedParser::removeOldFiles() {
  std::vector<CacheEntry> byAge;
  byAge.reserve(index.size());
  for (const auto& item : index) {
    byAge.push_back(item.second);
  }
  std::sort(byAge.begin(), byAge.end(),
            [](const CacheEntry& a, const CacheEntry& b) { return a.time < b.time; });
  for (const auto& entry : byAge) {
    if (totalSize <= maxSize || entry.inUse) {
      break;
    }
    ::unlink(cacheFilePath(entry.hash).c_str());
    totalSize -= entry.size;
    index.erase(entry.hash);
  }
  saveCacheIndex();
  return totalSize <= maxSize;
}

void CachedParser::dropEntry(const Hash& hash) {
  auto it = index.find(hash);
  if (it == index.end()) {
    return;
  }
  ::unlink(cacheFilePath(hash).c_str());
  totalSize -= std::min(totalSize, it->second.size);
  index.erase(it);
}

// Reads the entry's cache image into result; false when the image is
// missing, not a regular file, too large for the entry, damaged, stale or
// does not hold a valid wave.
bool CachedParser::readValidatedImage(const Hash& hash, const CacheEntry& entry,
                                      const std::string& sourceFile, CachedFile& result) const {
  // Samples and markers take 9 bytes per sample, the entry size counts 2.
  uint64_t limit = entry.size / 2 * 9 + kImageOverhead;
  const fs::path path = cacheFilePath(hash);
  std::vector<uint8_t> bytes;
  struct timespec modified {};
  try {
    bytes = readOwnFile(path, limit, &modified);
  } catch (const Exception&) {
    return false;
  }
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "\x7f" "ELF", 4) != 0) {
    return false;
  }
  try {
    ElfReader image(bytes.data(), bytes.size(), path.string());
    if (cacheFileOutdated(image, modified, sourceFile)) {
      return false;
    }
    const auto& channelSection = image.getSection(".channels");
    const auto& dataSection = image.getSection(".data");
    if (channelSection.size() < 4 || dataSection.size() % 8 != 0) {
      return false;
    }
    auto channels = image.getData<int32_t>(".channels").front();
    CachedFile file;
    file.markerBits = sectionBytes(image, ".marker_bits");
    file.samples = image.getData<double>(".data");
    file.markers = sectionBytes(image, ".marker");
    if (!isValidWave(channels, file.markerBits, file.samples, file.markers)) {
      return false;
    }
    file.channels = static_cast<uint16_t>(channels);
    result = std::move(file);
    return true;
  } catch (const ElfException&) {
    return false;
  }
}

CachedFile CachedParser::getCachedFile(const Hash& hash, const std::string& sourceFile) {
  CachedFile result;
  if (!enabled) {
    return result;
  }
  auto it = index.find(hash);
  if (it == index.end()) {
    return result;
  }
  // The samples a hit brings are counted as the file's parse would count
  // them, before they are read.
  WorkMeter::chargeSamples(it->second.size / 2);
  try {
    if (!readValidatedImage(hash, it->second, sourceFile, result)) {
      dropEntry(hash);
      return CachedFile{};
    }
    it->second.time = now();
    it->second.inUse = true;
  } catch (const std::bad_alloc&) {
    // A partial result is no wave; empty the cache and parse the file.
    cleanCache();
    return CachedFile{};
  }
  return result;
}

void CachedParser::cacheFile(const std::string& fileName, Hash hash, int32_t channels,
                             const std::vector<uint8_t>& markerBits, int32_t playConfig,
                             const std::vector<double>& samples,
                             const std::vector<uint8_t>& markers) {
  if (!enabled || hash.size() != kDigestWords ||
      !isValidWave(channels, markerBits, samples, markers)) {
    return;
  }
  const uint64_t entrySize = samples.size() * 2;
  totalSize += entrySize;
  if (totalSize > maxSize && !removeOldFiles()) {
    totalSize -= entrySize;
    return;
  }
  try {
    const fs::path path = cacheFilePath(hash);
    std::string image = buildImage(fileName, channels, markerBits, playConfig, samples, markers);
    if (image.empty() || !writeFileAtomically(path, image)) {
      totalSize -= entrySize;
      return;
    }
    auto old = index.find(hash);
    if (old != index.end()) {
      totalSize -= std::min(totalSize, old->second.size);  // replaced, not added twice
    }
    index[hash] = CacheEntry(fileName, path.string(), entrySize, hash, true);
  } catch (const std::bad_alloc&) {
    totalSize -= entrySize;
    return;
  }
  saveCacheIndex();
}

}  // namespace vexor
