// Wave-file loading: the entries asked for are collected into a list of
// files, and each file is registered with the front wavetable by its
// extension. The work is charged to the request as it is done.
#include "driver/AWGCompilerImpl.h"

#include "device/AWGCompilerConfig.h"
#include "eval/CompilerException.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/LogRecord.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "waveforms/RawWaveFile.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableFront.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vexor {

namespace fs = boost::filesystem;

namespace {

// The loaders by file extension, compared exactly: "A.CSV" is no csv file.
// Files of any other extension are skipped without a word.
struct WaveFileKind {
  const char* extension;
  void (AWGCompilerImpl::*load)(const fs::path& file);
};

// The file system's calls report a block they could not take as an error
// of their own (ENOMEM): it is no missing or unreadable entry, and fails as
// memory run out anywhere else does.
void failIfOutOfMemory(const boost::system::error_code& error) {
  if (error == boost::system::errc::not_enough_memory) throw std::bad_alloc();
}

void chargeWaveList(std::uint64_t picoseconds) { WorkMeter::charge(WorkMeter::Work::waveList, picoseconds); }

// A warning costs its bytes written, however often the list repeats it.
void warn(ErrorMessageT message, const std::string& entry) {
  const std::string line = "Warning: " + ErrorMessages::format(message, entry) + '\n';
  const std::uint64_t byte = line.size() > workPrices::longWarning ? workPrices::longWarningByte : workPrices::warningByte;
  chargeWaveList(WorkMeter::plus(workPrices::warningWritten, WorkMeter::times(line.size(), byte)));
  std::cerr << line;
}

}  // namespace

// What the entries of one list gave when each was first looked up: the
// entry itself as a file, or a folder's files, sorted. A list may name an
// entry any number of times: it is looked up and its folder walked once.
// A file registered twice is marked as not unique (both waves are), and
// registering it again changes nothing: each file is taken twice at most.
struct AWGCompilerImpl::EntryLookups {
  struct Found {
    bool walkFailed = false;
    std::vector<fs::path> files;
    // Once taken twice, the entry's files are all taken twice.
    int times = 0;
  };
  // Keyed by views of the entries, which the driver keeps.
  std::unordered_map<std::string_view, Found> found;
  std::unordered_map<std::string, int> taken;
};

void AWGCompilerImpl::addWaveforms(const std::vector<std::string>& waves) {
  const std::size_t first = waveFiles.size();
  waveFiles.insert(waveFiles.end(), waves.begin(), waves.end());
  loadWaveFiles(first);
}

// The list is kept for the image as it is given, never copied.
void AWGCompilerImpl::addWaveforms(std::vector<std::string>&& waves) {
  const std::size_t first = waveFiles.size();
  if (waveFiles.empty()) {
    waveFiles = std::move(waves);
  } else {
    waveFiles.insert(waveFiles.end(), std::make_move_iterator(waves.begin()), std::make_move_iterator(waves.end()));
  }
  loadWaveFiles(first);
}

// The entries from `firstEntry` on. The budget's refusal ends the call as
// the driver's own failures do, with the audit's readings taken.
void AWGCompilerImpl::loadWaveFiles(std::size_t firstEntry) {
  try {
    const std::vector<fs::path> files = collectWaveFiles(firstEntry);
    // A cancelled request loads nothing more and says nothing.
    const std::shared_ptr<CancelCallback> cancel = cancelCallback.lock();
    for (const fs::path& file : files) {
      if (cancel && cancel->isCancelled()) return;
      loadWaveFile(file);
    }
  } catch (const CompilerException& e) {
    if (requestBudget != nullptr) readAudit(*requestBudget);
    VX_THROW(VXAWGCompilerException(e.what()));
  }
}

std::vector<fs::path> AWGCompilerImpl::collectWaveFiles(std::size_t firstEntry) const {
  std::vector<fs::path> files;
  EntryLookups lookups;
  for (std::size_t entry = firstEntry; entry < waveFiles.size(); ++entry) {
    collectEntry(waveFiles[entry], lookups, files);
  }
  return files;
}

// A folder gives its regular files; any other entry that exists is taken as
// it is, and is refused when it is read if it is no regular file. Entries
// that do not exist are warned about each time they are named, and looked
// up again: they keep nothing.
void AWGCompilerImpl::collectEntry(const std::string& entry, EntryLookups& lookups,
                                   std::vector<fs::path>& files) const {
  auto known = lookups.found.find(entry);
  if (known == lookups.found.end()) {
    // A name holding a NUL would name a shorter file to the operating system.
    if (entry.find('\0') != std::string::npos) return warn(ErrorMessageT::waveformDoesNotExist, entry);
    chargeWaveList(workPrices::entryLookedUp);
    boost::system::error_code error;
    const fs::file_status status = fs::status(entry, error);
    failIfOutOfMemory(error);
    if (status.type() == fs::file_not_found) return warn(ErrorMessageT::waveformDoesNotExist, entry);
    if (error) return warn(ErrorMessageT::noSuchFileOrDirectory, entry);
    EntryLookups::Found found;
    if (fs::is_directory(status)) {
      found.files = readFolder(entry, found.walkFailed);
    } else {
      found.files.emplace_back(entry);
    }
    known = lookups.found.emplace(entry, std::move(found)).first;
  }
  EntryLookups::Found& found = known->second;
  if (found.walkFailed) warn(ErrorMessageT::noSuchFileOrDirectory, entry);
  if (found.times == 2) return;
  ++found.times;
  chargeWaveList(WorkMeter::times(found.files.size(), workPrices::fileTaken));
  for (const fs::path& file : found.files) {
    if (++lookups.taken[file.string()] <= 2) files.push_back(file);
  }
}

// Every regular file below the folder (links to files included, links to
// folders not followed), except those of the wave cache. The walk's order is
// the file system's, so the files are sorted: one folder gives the same
// image everywhere, and a name found twice always resolves to the same file.
// An error ends the walk; the files found before it stay, and `failed` is
// set.
std::vector<fs::path> AWGCompilerImpl::readFolder(const std::string& entry, bool& failed) const {
  std::vector<fs::path> found;
  boost::system::error_code error;
  fs::recursive_directory_iterator walk(entry, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    chargeWaveList(workPrices::folderEntry);
    const fs::file_status status = fs::status(walk->path(), error);
    if (error) break;
    if (fs::is_regular_file(status) && !isInCacheFolder(walk->path())) found.push_back(walk->path());
  }
  failIfOutOfMemory(error);
  failed = static_cast<bool>(error);
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  return found;
}

bool AWGCompilerImpl::isInCacheFolder(const fs::path& file) const {
  if (config.waveCacheDir.empty()) return false;
  boost::system::error_code error;
  return fs::equivalent(file.parent_path(), config.waveCacheDir, error) && !error;
}

void AWGCompilerImpl::loadWaveFile(const fs::path& file) {
  chargeWaveList(workPrices::fileRegistered);
  static const WaveFileKind kinds[] = {
      {".csv", &AWGCompilerImpl::registerCsvWave},  {".txt", &AWGCompilerImpl::registerCsvWave},
      {".wave", &AWGCompilerImpl::registerRawWave}, {".bin", &AWGCompilerImpl::registerRawWave},
      {".bin16", &AWGCompilerImpl::skipBeltaWave},  {".wave16", &AWGCompilerImpl::skipBeltaWave},
  };
  const std::string extension = file.extension().string();
  for (const WaveFileKind& kind : kinds) {
    if (extension == kind.extension) return (this->*kind.load)(file);
  }
}

// A text wave is read when the program first uses it.
void AWGCompilerImpl::registerCsvWave(const fs::path& file) {
  wavetableFront->newWaveformFromFile(file.stem().string(), file, Waveform::File::Type::CSV);
}

// A raw wave is registered by its length, taken from the file's size; its
// samples are read when the program first uses it, as a text wave's are, so
// a large file the program never plays costs nothing. A file that cannot be
// opened, or holds too many samples, still ends the call here.
void AWGCompilerImpl::registerRawWave(const fs::path& file) {
  const RawWaveFile raw(file.string());
  wavetableFront->newWaveformFromFile(file.stem().string(), RawWaveFile::unread(raw.sampleCount()),
                                      file, Waveform::File::Type::RAW);
}

void AWGCompilerImpl::skipBeltaWave(const fs::path&) {
  logging::detail::LogRecord(logging::Severity::warning)
      << "Attempting to load waveform file in BELTA sample format. Not yet implemented!";
}

Signal AWGCompilerImpl::readRawWave(const std::string& path) {
  const RawWaveFile file(path);
  return file.read(file.sampleCount());
}

}  // namespace vexor
