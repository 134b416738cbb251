#include "foundation/LogFolder.h"

#include "foundation/DirectoryUtils.h"
#include "foundation/Logger.h"
#include "foundation/RegularFile.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace vexor::logging {
namespace {

namespace fs = boost::filesystem;

// The history reads at most this many of the newest log files.
constexpr size_t historyFileCount = 5;

std::string& logPathApplication() {
  static std::string value;
  return value;
}

// USER as one folder-name element; a value that would leave /tmp or name a
// folder itself counts as unset.
std::optional<std::string> userName() {
  const char* user = std::getenv("USER");
  if (user == nullptr) return std::nullopt;
  const std::string name(user);
  if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  return name;
}

fs::path defaultLogDirectory(const std::string& appName) {
  const auto user = userName();
  return fs::path("/tmp") / (appName + (user ? "Log_" + *user : "Log"));
}

// A real directory (not a link) of the effective user that neither group nor
// others may write: nobody else can have prepared or can change it.
bool isPrivateDirectory(const fs::path& dir) {
  struct stat status {};
  return ::lstat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Creates the directory (its parent must exist) readable by the user alone.
// The default names are predictable, so an existing directory is used only
// when it is private already.
bool makePrivateDirectory(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isPrivateDirectory(dir);
}

bool makeDefaultDirectory(const fs::path& dir) {
  boost::system::error_code error;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), error);
  return !error && makePrivateDirectory(dir);
}

// A folder the caller chose is created as asked, with its parents.
bool makeChosenDirectory(const fs::path& dir) {
  boost::system::error_code error;
  fs::create_directories(dir, error);
  return !error;
}

uint64_t addSaturated(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The application's log files in the folder by last write time, oldest
// first. Links are skipped: the history shows the folder's own files only.
std::multimap<std::time_t, fs::path> listHistoryFiles(const fs::path& dir, const std::string& appName) {
  std::multimap<std::time_t, fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!fs::is_regular_file(entry.symlink_status())) continue;
    if (!boost::algorithm::istarts_with(entry.path().filename().string(), appName, std::locale())) continue;
    files.emplace(fs::last_write_time(entry.path()), entry.path());
  }
  return files;
}

// A file that cannot be opened counts as empty.
uint64_t sizeOf(const fs::path& file) {
  const auto opened = RegularFile::open(file.string(), RegularFile::Links::Refuse);
  return opened ? opened->size() : 0;
}

// The newest files, up to five, until their sizes exceed the maximum (the
// file that crosses it still counts); oldest chosen first.
std::vector<fs::path> chooseHistoryFiles(const std::multimap<std::time_t, fs::path>& files, uint64_t maximum) {
  std::vector<fs::path> chosen;
  uint64_t total = 0;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    chosen.push_back(it->second);
    if (chosen.size() == historyFileCount) break;
    total = addSaturated(total, sizeOf(it->second));
    if (total > maximum) break;
  }
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

// The last `maxBytes` bytes of a file; empty when it cannot be read.
std::string readTail(const fs::path& file, uint64_t maxBytes) {
  const auto opened = RegularFile::open(file.string(), RegularFile::Links::Refuse);
  if (!opened) return {};
  const uint64_t count = std::min(opened->size(), maxBytes);
  std::string tail(count, '\0');
  if (!opened->readExactly(opened->size() - count, tail.data(), tail.size())) return {};
  return tail;
}

// The files' texts joined, oldest first, with CR LF line ends, cut to the
// last `room` characters and then to the next line start. Only the tail that
// can be kept is read: a file's last n bytes give at least n characters, so
// reading newest first stops once more than `room` characters are known.
std::string historyBody(const std::vector<fs::path>& files, uint64_t room) {
  std::vector<std::string> texts(files.size());
  uint64_t have = 0;
  for (size_t i = files.size(); i-- > 0 && have <= room;) {
    texts[i] = boost::algorithm::replace_all_copy(readTail(files[i], addSaturated(room - have, 1)), "\n", "\r\n");
    have += texts[i].size();
  }
  std::string body;
  for (const auto& text : texts) body += text;
  if (body.size() <= room) return body;
  body.erase(0, body.size() - room);
  const size_t lineEnd = body.find("\r\n");
  if (lineEnd != std::string::npos) body.erase(0, lineEnd + 2);
  return body;
}

}  // namespace

std::string getLogPathApplication() { return logPathApplication(); }

std::string getLogHistory(uint64_t maximum) {
  const std::string appName = detail::lastAppName();
  const fs::path dir = detail::identifyLogDirectory(appName, detail::lastLogPath());
  if (dir.empty()) return {};
  getLogger()->flush();
  const auto files = chooseHistoryFiles(listHistoryFiles(dir, appName), maximum);
  const std::string header = "(All log files for " + appName + " can be found here: " + dir.string() + ")\r\n\r\n";
  const uint64_t limit = std::max<uint64_t>(maximum, header.size());
  return header + historyBody(files, limit - header.size());
}

namespace detail {

void rememberLogPathApplication(const std::string& text) { logPathApplication() = text; }

fs::path identifyLogDirectory(const std::string& appName, const std::string& logPath) {
  return identifyLogDirectory(appName, logPath, fs::initial_path());
}

fs::path identifyLogDirectory(const std::string& appName, const std::string& logPath, const fs::path& fallbackBase) {
  const bool chosenByCaller = !logPath.empty();
  fs::path dir = chosenByCaller ? fs::path(logPath) : defaultLogDirectory(appName);
  rememberLogPathApplication(dir.string());
  if (!(chosenByCaller ? makeChosenDirectory(dir) : makeDefaultDirectory(dir))) {
    std::cerr << "Warning: Could not create directory '" << quotedPath(dir)
              << "'. Will try to log into the local directory.\n";
    dir = fallbackBase / (appName + "Log");
    if (!makePrivateDirectory(dir)) {
      std::cerr << "Warning: Could not get create directory '" << quotedPath(dir)
                << "'. Will not be able to create the log file.\n";
      return {};
    }
  }
  if (!utils::filesystem::canCreateFileForWriting(dir / (appName + "Log.log"))) {
    std::cerr << "Warning: Could not access directory '" << quotedPath(dir)
              << "'. Will not be able to create the log file.\n";
    return {};
  }
  return dir;
}

bool isRotatedLogFileName(const std::string& fileName, const std::string& appName) {
  std::string_view rest(fileName);
  const std::string prefix = appName + "_";
  const std::string_view suffix = ".log";
  if (!rest.starts_with(prefix) || !rest.ends_with(suffix)) return false;
  rest.remove_prefix(prefix.size());
  rest.remove_suffix(suffix.size());
  // YYYYMMDD_NNNNN
  return rest.size() >= 14 && allDigits(rest.substr(0, 8)) && rest[8] == '_' && allDigits(rest.substr(9));
}

void enforceMaxLogFilesLimit(const std::string& appName, const fs::path& dir) {
  std::vector<std::pair<std::time_t, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!isRotatedLogFileName(entry.path().filename().string(), appName)) continue;
    if (!fs::is_regular_file(entry.symlink_status())) continue;
    files.emplace_back(fs::last_write_time(entry.path()), entry.path());
  }
  if (files.size() <= maxNumLogFiles) return;
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = maxNumLogFiles; i < files.size(); ++i) fs::remove(files[i].second);
}

}  // namespace detail
}  // namespace vexor::logging
