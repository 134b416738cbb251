#include "foundation/PropertyTreeFiles.h"

#include "foundation/DirectoryUtils.h"
#include "foundation/Exception.h"
#include "foundation/LogRecord.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cstdint>
#include <fstream>
#include <map>

namespace vexor::utils::filesystem {
namespace {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

struct CachedXml {
  pt::ptree tree;
  int64_t lastWriteTime = 0;
};

std::map<fs::path, CachedXml>& xmlCache() {
  static std::map<fs::path, CachedXml> cache;
  return cache;
}

// Comments dropped, white space trimmed.
constexpr int cachedXmlFlags = pt::xml_parser::no_comments | pt::xml_parser::trim_whitespace;

std::ifstream openForReading(const fs::path& file) {
  std::ifstream in(file.c_str());
  if (!in.is_open()) VX_THROW(Exception("Failed to open file '" + file.string() + "' for reading."));
  return in;
}

// The folder of a file; "." for a bare file name, whose parent path is empty.
fs::path folderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

bool isRegularFile(const fs::directory_entry& entry) {
  boost::system::error_code error;
  return fs::is_regular_file(entry.status(error));
}

// Fills the cache with every regular file of the requested file's extension
// in its folder. Other entries (a FIFO would block the reader) are skipped,
// and so, with a warning, is a file that fails to load. Keys are formed like
// the requested path, so a later request finds them.
void preload(const fs::path& file) {
  auto& cache = xmlCache();
  for (const auto& entry : fs::directory_iterator(folderOf(file))) {
    if (entry.path().extension() != file.extension() || !isRegularFile(entry)) continue;
    const fs::path key = file.parent_path() / entry.path().filename();
    try {
      cache[key].tree = readXml(key, cachedXmlFlags);
      cache[key].lastWriteTime = fs::last_write_time(key);
    } catch (const std::exception& e) {
      logging::detail::LogRecord(logging::Severity::warning)
          << "File '" << quotedPath(key) << "' was not preloaded due to an error: " << e.what();
    }
  }
}

const pt::ptree& reload(CachedXml& entry, const fs::path& file, int64_t lastWriteTime) {
  entry.tree = readXml(file, cachedXmlFlags);
  entry.lastWriteTime = lastWriteTime;
  return entry.tree;
}

}  // namespace

pt::ptree readJson(const fs::path& file) {
  auto in = openForReading(file);
  pt::ptree tree;
  pt::read_json(in, tree);
  return tree;
}

void writeJson(const fs::path& file, const pt::ptree& tree) {
  std::ofstream out(file.c_str());
  if (!out.is_open()) VX_THROW(Exception("Failed to open file '" + file.string() + "' for writing."));
  pt::write_json(out, tree, true);
}

pt::ptree readXml(const fs::path& file, int flags) {
  auto in = openForReading(file);
  pt::ptree tree;
  pt::read_xml(in, tree, flags);
  return tree;
}

const pt::ptree& readXmlCached(const fs::path& file) {
  auto& cache = xmlCache();
  if (cache.empty()) preload(file);
  const auto found = cache.find(file);
  const int64_t lastWriteTime = fs::last_write_time(file);
  if (found == cache.end()) return reload(cache[file], file, lastWriteTime);
  if (found->second.lastWriteTime == lastWriteTime) return found->second.tree;
  return reload(found->second, file, lastWriteTime);
}

}  // namespace vexor::utils::filesystem
