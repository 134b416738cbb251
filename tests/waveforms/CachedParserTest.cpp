/*
 * Tests a size-bounded cache that stores parsed wave results as ELF images named by their digest,
 * in a private folder, with a text index of entries. Each test builds a CachedParser over a folder
 * with a size limit, stores results through cacheFile, and reads them back through getCachedFile,
 * checking getIndex, getTotalSize and the files on disk. Several tests write the index by hand
 * with indexText to plant damaged, oversized or misleading entries before a new CachedParser loads
 * it. The fixture's wave file is dated 100 seconds in the past, so cache files written during a
 * test are newer than it unless a test moves its date.
 */
#include "waveforms/CachedParser.h"

#include "foundation/TempFolder.h"
#include "image/ElfReader.h"
#include "image/ElfWriter.h"
#include "waveforms/WaveUtil.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexor;
namespace fs = boost::filesystem;

namespace {

using Hash = CachedParser::Hash;

// Hashes of five words; indexText writes each as its count, a zero, then the words.
const Hash kHashA{1, 2, 3, 4, 5};
const Hash kHashB{6, 7, 8, 9, 10};
const Hash kHashC{11, 12, 13, 14, 15};

std::string readFile(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cache file name the tests expect for a digest, so a test can plant, replace or check the
// file under it.
std::string cacheName(const Hash& hash) {
  return "csv" + util::wave::hash2str(hash) + ".wave";
}

// One index element as the text archive writes it.
struct IndexItem {
  Hash key;
  std::string sourceFile;
  std::string cacheFilePath;
  uint64_t size;
  int64_t time;
  Hash hash;
};

// A vector as the index holds it: element count, a zero, then each element, as in "5 0 1 2 3 4 5"
// for kHashA.
std::string words(const Hash& hash) {
  std::string text = std::to_string(hash.size()) + " 0";
  for (auto w : hash) text += " " + std::to_string(w);
  return text;
}

// The index file text of the items: the archive header, the map's count,
// and for each element the key and the entry, class information before the
// first element's key and entry only.
std::string indexText(const std::vector<IndexItem>& items) {
  // The map's element count follows the fixed header, so an index of two items begins with its
  // header and then "2 0".
  std::string text = "22 serialization::archive 19 0 0 " + std::to_string(items.size()) + " 0";
  bool first = true;
  for (const auto& item : items) {
    // Only the first element carries the extra "0 0" pairs around its key, matching what the
    // archive writes once per class.
    text += std::string(first ? " 0 0 " : " ") + words(item.key) + (first ? " 0 0 " : " ");
    text += std::to_string(item.sourceFile.size()) + " " + item.sourceFile + " " +
            std::to_string(item.cacheFilePath.size()) + " " + item.cacheFilePath + " " +
            std::to_string(item.size) + " " + std::to_string(item.time) + " " + words(item.hash);
    first = false;
  }
  return text + "\n";
}

// n one-channel samples of 0.5.
std::vector<double> samples(std::size_t n) {
  return std::vector<double>(n, 0.5);
}

class CachedParserTest : public ::testing::Test {
 protected:
  // The cache folder is a child of the temporary folder and does not exist until a cache or
  // writeIndex creates it.
  fs::path cacheDir() const { return folder.path() / "cache"; }
  fs::path cachePath(const Hash& hash) const { return cacheDir() / cacheName(hash); }

  // Stores n samples of 0.5 under the hash.
  void store(CachedParser& cache, const Hash& hash, std::size_t n) {
    // The recorded size in these tests is the sample count plus the marker count, so n samples
    // give 2n: 200 samples make the size 400 used in the eviction tests.
    cache.cacheFile(source, hash, 1, {0}, 0, samples(n), std::vector<uint8_t>(n, 0));
  }

  void writeIndex(const std::vector<IndexItem>& items) {
    // The folder is made 0700 because the cache refuses a folder that group or others can write,
    // as UnsafeExistingFolderLeavesTheCacheOff shows.
    fs::create_directory(cacheDir());
    ::chmod(cacheDir().c_str(), 0700);
    std::ofstream((cacheDir() / "index").string()) << indexText(items);
  }

  // Sets a file's last-write time, seconds from now.
  static void setAge(const fs::path& path, int secondsFromNow) {
    fs::last_write_time(path, std::time(nullptr) + secondsFromNow);
  }

  // Declared before source, whose initializer writes into this folder; swapping the two would use
  // the folder before it is built.
  test::TempFolder folder;
  // The wave file being parsed: older than every cache file written later.
  std::string source = [this] {
    auto path = folder.writeFile("wave.csv", "0.5\n");
    // Dated in the past so that cache files stored now count as newer than the wave and are not
    // stale.
    setAge(path, -100);
    return path;
  }();
};

TEST_F(CachedParserTest, SizeZeroLeavesTheCacheOff) {
  // A size limit of zero turns the cache off: no folder, no digest, and stores and lookups do
  // nothing.
  CachedParser cache(0, cacheDir());
  EXPECT_FALSE(cache.isEnabled());
  EXPECT_FALSE(fs::exists(cacheDir()));
  EXPECT_TRUE(cache.getHash(source).empty());
  store(cache, kHashA, 4);
  EXPECT_TRUE(cache.getCachedFile(kHashA, source).samples.empty());
  EXPECT_FALSE(fs::exists(cacheDir()));
}

TEST_F(CachedParserTest, StoredResultIsFoundAgainByANewCacheObject) {
  {
    // The inner scope ends this cache before a second one is built, so the second reads the entry
    // only from the index file on disk.
    CachedParser cache(1000, cacheDir());
    cache.cacheFile(source, kHashA, 2, {1, 2}, 7, {0.5, -0.5, 0.25, 1.0}, {1, 2, 0, 0});
    // Four samples plus four markers give the size 8.
    EXPECT_EQ(cache.getTotalSize(), 8u);
    EXPECT_TRUE(fs::exists(cachePath(kHashA)));
  }
  CachedParser cache(1000, cacheDir());
  EXPECT_EQ(cache.getTotalSize(), 8u);
  auto hit = cache.getCachedFile(kHashA, source);
  EXPECT_EQ(hit.channels, 2);
  EXPECT_EQ(hit.markerBits, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(hit.samples, (std::vector<double>{0.5, -0.5, 0.25, 1.0}));
  EXPECT_EQ(hit.markers, (std::vector<uint8_t>{1, 2, 0, 0}));
  // A hit marks its entry as in use, which keeps it from eviction.
  EXPECT_TRUE(cache.getIndex().at(kHashA).inUse);
  EXPECT_TRUE(cache.getCachedFile(kHashB, source).samples.empty());
}

TEST_F(CachedParserTest, CacheFileAndIndexHaveTheirFormats) {
  CachedParser cache(1000, cacheDir());
  cache.cacheFile(source, kHashA, 1, {3}, -5, {0.5, 0.25}, {3, 0});

  ElfReader image(cachePath(kHashA).string());
  auto text = [&](const char* name) {
    const auto& s = image.getSection(name);
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  };
  EXPECT_EQ(text(".format"), "3");
  EXPECT_EQ(text(".file_name"), source);
  EXPECT_EQ(image.getData<int32_t>(".channels"), std::vector<int32_t>{1});
  EXPECT_EQ(text(".marker_bits"), std::string(1, '\3'));
  EXPECT_EQ(image.getData<double>(".data"), (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(text(".marker"), std::string("\3\0", 2));
  EXPECT_EQ(text(".config"), "-5");

  std::string index = readFile(cacheDir() / "index");
  std::smatch time;
  // The index holds the write time, which the test cannot know in advance, so it is captured
  // between size 4 and the hash and fed back into the expected text.
  ASSERT_TRUE(std::regex_search(index, time, std::regex(" 4 ([0-9]+) 5 0 1 2 3 4 5")));
  EXPECT_EQ(index, indexText({{kHashA, source, cachePath(kHashA).string(), 4,
                               std::stoll(time[1]), kHashA}}));
}

TEST_F(CachedParserTest, FolderIsCreatedPrivate) {
  CachedParser cache(1000, cacheDir());
  ASSERT_TRUE(cache.isEnabled());
  struct stat info {};
  ASSERT_EQ(::lstat(cacheDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A folder that others could write, or a link, is not trusted: no cache.
TEST_F(CachedParserTest, UnsafeExistingFolderLeavesTheCacheOff) {
  fs::create_directory(cacheDir());
  ::chmod(cacheDir().c_str(), 0777);
  EXPECT_FALSE(CachedParser(1000, cacheDir()).isEnabled());
  ::chmod(cacheDir().c_str(), 0720);
  EXPECT_FALSE(CachedParser(1000, cacheDir()).isEnabled());
  ::chmod(cacheDir().c_str(), 0755);
  // Mode 0755 is accepted: only write permission for group or others makes the folder untrusted.
  EXPECT_TRUE(CachedParser(1000, cacheDir()).isEnabled());

  auto link = folder.path() / "link";
  fs::create_directory_symlink(cacheDir(), link);
  EXPECT_FALSE(CachedParser(1000, link).isEnabled());
  // A trailing slash still names the link, and the cache stays off.
  EXPECT_FALSE(CachedParser(1000, link.string() + "/").isEnabled());

  // Only root can give the folder another owner, so that case runs only there; a folder owned by
  // someone else is refused.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(cacheDir().c_str(), 4321, 4321), 0);
    EXPECT_FALSE(CachedParser(1000, cacheDir()).isEnabled());
  }
}

TEST_F(CachedParserTest, UncreatableFolderLeavesTheCacheOff) {
  // The parent folder is missing, and the cache does not create it.
  CachedParser cache(1000, folder.path() / "missing" / "cache");
  EXPECT_FALSE(cache.isEnabled());
  store(cache, kHashA, 4);
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

// A damaged index discards the index and the cache's own files; the folder
// and everything else in it stay.
TEST_F(CachedParserTest, DamagedIndexRemovesOnlyTheCachesOwnFiles) {
  {
    CachedParser cache(1000, cacheDir());
    store(cache, kHashA, 4);
  }
  std::ofstream((cacheDir() / "index").string()) << "not an archive";
  std::ofstream((cacheDir() / "notes.txt").string()) << "mine";
  std::ofstream((cacheDir() / "csvmine.wave").string()) << "mine";
  // A leftover temporary index is removed along with the index; a file merely named like a cache
  // file, csvmine.wave, stays.
  std::ofstream((cacheDir() / "index.XXXXXX").string()) << "stale temp";
  fs::create_directory(cacheDir() / "sub");

  CachedParser cache(1000, cacheDir());
  EXPECT_TRUE(cache.isEnabled());
  EXPECT_TRUE(cache.getIndex().empty());
  EXPECT_FALSE(fs::exists(cacheDir() / "index"));
  EXPECT_FALSE(fs::exists(cacheDir() / "index.XXXXXX"));
  EXPECT_FALSE(fs::exists(cachePath(kHashA)));
  EXPECT_TRUE(fs::exists(cacheDir() / "notes.txt"));
  EXPECT_TRUE(fs::exists(cacheDir() / "csvmine.wave"));
  EXPECT_TRUE(fs::is_directory(cacheDir() / "sub"));
}

// Every length and count read from the index is bounded before anything is
// sized: these indexes are damaged, not allocations of gigabytes.
TEST_F(CachedParserTest, HugeCountsInTheIndexAreDamage) {
  const std::string head = "22 serialization::archive 19 0 0 1 0 0 0 ";
  const std::string rows[] = {
      head + "1000000000 0 1 2 3 4 5",                               // key vector count
      head + "5 0 1 2 3 4 5 0 0 999999999999 a",                     // string length
      head + "5 0 1 2 3 4 5 0 0 1 a 1 b 4 1 3000000000 0 1",         // hash vector count
      "22 serialization::archive 19 0 0 100000000000 0 0 0 5 0 1",   // map count
      head + "5 0 1 2 3 4 5 0 0 1 a 1 b four 1 5 0 1 2 3 4 5",       // size not a number
  };
  for (const auto& text : rows) {
    SCOPED_TRACE(text);
    // Does nothing after the first row; each load removes the damaged index, so every row starts
    // from its own index alone.
    fs::create_directory(cacheDir());
    std::ofstream((cacheDir() / "index").string()) << text;
    CachedParser cache(1000, cacheDir());
    EXPECT_TRUE(cache.isEnabled());
    EXPECT_TRUE(cache.getIndex().empty());
    EXPECT_FALSE(fs::exists(cacheDir() / "index"));
  }
}

// Paths in the index are never opened or deleted: the cache file's name
// comes from the digest, and an entry whose key is not its digest is
// dropped at load.
TEST_F(CachedParserTest, IndexPathsAreNeverUsed) {
  auto victim = folder.writeFile("victim.txt", "keep me");
  // Only the first entry survives the load: the second's key differs from its hash, and the third,
  // with a two-word key, is dropped as well.
  writeIndex({{kHashA, source, victim, 600, 1, kHashA},
              {kHashB, source, victim, 300, 2, kHashC},
              {{1, 2}, source, victim, 10, 3, {1, 2}}});
  CachedParser cache(1000, cacheDir());
  ASSERT_EQ(cache.getIndex().size(), 1u);
  EXPECT_EQ(cache.getTotalSize(), 600u);

  // The lookup opens the file named from the digest, which was never written, so the entry is
  // dropped and the victim path in the index is never touched.
  EXPECT_TRUE(cache.getCachedFile(kHashA, source).samples.empty());  // no file: dropped
  EXPECT_TRUE(cache.getIndex().empty());
  EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(CachedParserTest, EvictionRemovesOldestEntriesUntilTheNewOneFits) {
  // Worked case for the limit 1000: A is 600 written at time 1, B is 300 at time 2, total 900.
  writeIndex({{kHashA, source, "", 600, 1, kHashA}, {kHashB, source, "", 300, 2, kHashB}});
  std::ofstream(cachePath(kHashA).string()) << "a";
  CachedParser cache(1000, cacheDir());
  EXPECT_EQ(cache.getTotalSize(), 900u);

  // 900 plus 400 exceeds 1000, so the oldest entry A goes and its file is deleted, leaving 300
  // plus 400 = 700.
  store(cache, kHashC, 200);  // size 400
  EXPECT_EQ(cache.getTotalSize(), 700u);
  EXPECT_EQ(cache.getIndex().count(kHashA), 0u);
  EXPECT_EQ(cache.getIndex().count(kHashB), 1u);
  EXPECT_EQ(cache.getIndex().count(kHashC), 1u);
  EXPECT_FALSE(fs::exists(cachePath(kHashA)));
}

TEST_F(CachedParserTest, TooLargeResultEvictsEverythingNotInUseAndIsNotStored) {
  writeIndex({{kHashA, source, "", 600, 1, kHashA}, {kHashB, source, "", 300, 2, kHashB}});
  CachedParser cache(1000, cacheDir());
  // 1200 exceeds the limit on its own, so even after every entry not in use is evicted it is not
  // stored.
  store(cache, kHashC, 600);  // size 1200 alone exceeds the maximum
  EXPECT_TRUE(cache.getIndex().empty());
  EXPECT_EQ(cache.getTotalSize(), 0u);
  EXPECT_FALSE(fs::exists(cachePath(kHashC)));
}

TEST_F(CachedParserTest, EntriesInUseAreNeverEvicted) {
  {
    // A cache with a large limit writes real files for A and B, then the index is rewritten with
    // old times so a smaller cache can load them.
    CachedParser writer(100000, cacheDir());
    store(writer, kHashA, 300);
    store(writer, kHashB, 150);
  }
  writeIndex({{kHashA, source, "", 600, 1, kHashA}, {kHashB, source, "", 300, 2, kHashB}});
  CachedParser cache(1000, cacheDir());
  // Both lookups hit and mark their entries in use.
  ASSERT_FALSE(cache.getCachedFile(kHashA, source).samples.empty());
  ASSERT_FALSE(cache.getCachedFile(kHashB, source).samples.empty());

  // 900 plus 400 exceeds 1000, but neither entry may be evicted, so C is not stored and the total
  // stays 900.
  store(cache, kHashC, 200);
  EXPECT_EQ(cache.getTotalSize(), 900u);
  EXPECT_EQ(cache.getIndex().size(), 2u);
  EXPECT_FALSE(fs::exists(cachePath(kHashC)));
}

// Staleness is judged against the wave file being parsed, not against the
// name recorded in the image.
TEST_F(CachedParserTest, CacheFileOlderThanTheParsedWaveFileIsStale) {
  CachedParser cache(1000, cacheDir());
  // The source name recorded in the image is a file that does not exist; staleness is still judged
  // against the file given to the lookup.
  cache.cacheFile(folder.path().string() + "/gone.csv", kHashA, 1, {0}, 0, {0.5}, {0});
  EXPECT_FALSE(cache.getCachedFile(kHashA, source).samples.empty());

  // Dating the wave 100 seconds ahead makes it newer than the cache file, so the next lookup is a
  // miss and removes entry and file.
  setAge(source, 100);  // touched after caching
  EXPECT_TRUE(cache.getCachedFile(kHashA, source).samples.empty());
  EXPECT_TRUE(cache.getIndex().empty());
  EXPECT_EQ(cache.getTotalSize(), 0u);
  EXPECT_FALSE(fs::exists(cachePath(kHashA)));
}

// Cache files are opened without following links, written beside the
// target and renamed over it.
TEST_F(CachedParserTest, LinksInTheFolderAreNeverFollowed) {
  CachedParser cache(1000, cacheDir());
  store(cache, kHashA, 2);
  auto elsewhere = folder.path() / "elsewhere.wave";
  fs::rename(cachePath(kHashA), elsewhere);
  fs::create_symlink(elsewhere, cachePath(kHashA));
  EXPECT_TRUE(cache.getCachedFile(kHashA, source).samples.empty());
  // The miss also removed the link, while the file it pointed to stays.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(cachePath(kHashA))));
  EXPECT_TRUE(fs::exists(elsewhere));

  auto victim = folder.writeFile("victim.txt", "keep me");
  // A link planted where B's cache file will go; the store must replace it rather than write
  // through it.
  fs::create_symlink(victim, cachePath(kHashB));
  store(cache, kHashB, 2);
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(cachePath(kHashB))));
  EXPECT_FALSE(cache.getCachedFile(kHashB, source).samples.empty());
  for (fs::directory_iterator it(cacheDir()), end; it != end; ++it) {
    // No temporary file named with ".wave." is left behind after the rename.
    EXPECT_EQ(it->path().filename().string().find(".wave."), std::string::npos);  // no temp left
  }

  fs::remove(cacheDir() / "index");
  // An index that is a link is not read: the reloaded cache starts empty and the target is
  // unchanged.
  fs::create_symlink(victim, cacheDir() / "index");
  CachedParser reloaded(1000, cacheDir());
  EXPECT_TRUE(reloaded.getIndex().empty());
  EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(CachedParserTest, ResultIsIndexedOnlyOnceItsFileIsWritten) {
  CachedParser cache(1000, cacheDir());
  // A folder at the target path makes the final rename fail, so the entry must not reach the index
  // or the total.
  fs::create_directory(cachePath(kHashA));  // the rename cannot replace a folder
  store(cache, kHashA, 4);
  EXPECT_TRUE(cache.getIndex().empty());
  EXPECT_EQ(cache.getTotalSize(), 0u);
}

// A cached wave is checked before use; anything wrong is a miss, and the
// entry and its file go.
TEST_F(CachedParserTest, InvalidCachedWaveIsAMiss) {
  struct Image {
    const char* what;
    std::string format;
    std::vector<uint8_t> channels;
    std::vector<uint8_t> markerBits;
    std::vector<double> samples;
    std::vector<uint8_t> markers;
  };
  // Four bytes holding the int32_t channel count 1 on a little-endian host.
  const std::vector<uint8_t> one{1, 0, 0, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Image rows[] = {
      {"valid", "3", one, {0}, {0.5, 0.25}, {0, 0}},
      {"other format", "2", one, {0}, {0.5, 0.25}, {0, 0}},
      {"short channel section", "3", {1, 0}, {0}, {0.5, 0.25}, {0, 0}},
      {"no channel", "3", {0, 0, 0, 0}, {}, {0.5, 0.25}, {0, 0}},
      {"no marker bits", "3", one, {}, {0.5, 0.25}, {0, 0}},
      {"channels and marker bits differ", "3", {2, 0, 0, 0}, {0}, {0.5, 0.25}, {0, 0}},
      {"partial frame", "3", {2, 0, 0, 0}, {0, 0}, {0.5, 0.25, 0.125}, {0, 0, 0}},
      {"markers short", "3", one, {0}, {0.5, 0.25}, {0}},
      {"not finite", "3", one, {0}, {0.5, nan}, {0, 0}},
      {"no samples", "3", one, {0}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row first stores a valid entry, then overwrites its file with a hand-built image, so
    // the entry is present when the lookup checks it.
    CachedParser cache(100000, cacheDir());
    store(cache, kHashA, 2);
    ElfWriter writer(3);
    writer.addData(row.format.data(), row.format.size(), ".format");
    writer.addData(source.data(), source.size(), ".file_name");
    writer.addData(row.channels.data(), row.channels.size(), ".channels");
    writer.addData(row.markerBits.data(), row.markerBits.size(), ".marker_bits");
    // The data section is the raw bytes of the doubles, eight per sample.
    writer.addData(row.samples.data(), row.samples.size() * 8, ".data");
    writer.addData(row.markers.data(), row.markers.size(), ".marker");
    ASSERT_TRUE(writer.writeFile(cachePath(kHashA).string()));

    bool valid = std::string(row.what) == "valid";
    // Only the valid image is a hit; every other row is a miss that removes both the index entry
    // and the file.
    EXPECT_EQ(cache.getCachedFile(kHashA, source).samples.empty(), !valid);
    EXPECT_EQ(cache.getIndex().count(kHashA), valid ? 1u : 0u);
    EXPECT_EQ(fs::exists(cachePath(kHashA)), valid);
  }
}

TEST_F(CachedParserTest, DamagedImageIsAMiss) {
  CachedParser cache(1000, cacheDir());
  store(cache, kHashA, 2);
  // The file begins like an ELF image but holds nothing readable, so reading it fails; that is a
  // miss and drops the entry.
  std::ofstream(cachePath(kHashA).string()) << "\x7f" "ELF and then nothing useful";
  EXPECT_TRUE(cache.getCachedFile(kHashA, source).samples.empty());
  EXPECT_TRUE(cache.getIndex().empty());
}

}  // namespace
