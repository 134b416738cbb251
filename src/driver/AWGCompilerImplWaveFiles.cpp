// Wave-file loading: the entries asked for are collected into a list of
// files, and each file is registered with the front wavetable by its
// extension.
#include "driver/AWGCompilerImpl.h"

#include "device/AWGCompilerConfig.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/LogRecord.h"
#include "waveforms/RawWaveFile.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableFront.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <iostream>

namespace vexor {

namespace fs = boost::filesystem;

namespace {

// The loaders by file extension, compared exactly: "A.CSV" is no csv file.
// Files of any other extension are skipped without a word.
struct WaveFileKind {
  const char* extension;
  void (AWGCompilerImpl::*load)(const fs::path& file);
};

void warn(ErrorMessageT message, const std::string& entry) {
  std::cerr << "Warning: " << ErrorMessages::format(message, entry) << '\n';
}

}  // namespace

void AWGCompilerImpl::addWaveforms(const std::vector<std::string>& waves) {
  waveFiles.insert(waveFiles.end(), waves.begin(), waves.end());
  const std::vector<fs::path> files = collectWaveFiles(waves);
  // A cancelled request loads nothing more and says nothing.
  const std::shared_ptr<CancelCallback> cancel = cancelCallback.lock();
  for (const fs::path& file : files) {
    if (cancel && cancel->isCancelled()) return;
    loadWaveFile(file);
  }
}

std::vector<fs::path> AWGCompilerImpl::collectWaveFiles(const std::vector<std::string>& entries) const {
  std::vector<fs::path> files;
  for (const std::string& entry : entries) collectEntry(entry, files);
  return files;
}

// A folder gives its regular files; any other entry that exists is taken as
// it is, and is refused when it is read if it is no regular file.
void AWGCompilerImpl::collectEntry(const std::string& entry, std::vector<fs::path>& files) const {
  // A name holding a NUL would name a shorter file to the operating system.
  if (entry.find('\0') != std::string::npos) return warn(ErrorMessageT::waveformDoesNotExist, entry);
  boost::system::error_code error;
  const fs::file_status status = fs::status(entry, error);
  if (status.type() == fs::file_not_found) return warn(ErrorMessageT::waveformDoesNotExist, entry);
  if (error) return warn(ErrorMessageT::noSuchFileOrDirectory, entry);
  if (fs::is_directory(status)) return collectFolder(entry, files);
  files.emplace_back(entry);
}

// Every regular file below the folder (links to files included, links to
// folders not followed), except those of the wave cache. The walk's order is
// the file system's, so the files are sorted: one folder gives the same
// image everywhere, and a name found twice always resolves to the same file.
// An error ends the walk; the files found before it stay.
void AWGCompilerImpl::collectFolder(const std::string& entry, std::vector<fs::path>& files) const {
  std::vector<fs::path> found;
  boost::system::error_code error;
  fs::recursive_directory_iterator walk(entry, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::file_status status = fs::status(walk->path(), error);
    if (error) break;
    if (fs::is_regular_file(status) && !isInCacheFolder(walk->path())) found.push_back(walk->path());
  }
  if (error) warn(ErrorMessageT::noSuchFileOrDirectory, entry);
  std::sort(found.begin(), found.end(),
            [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  files.insert(files.end(), found.begin(), found.end());
}

bool AWGCompilerImpl::isInCacheFolder(const fs::path& file) const {
  if (config.waveCacheDir.empty()) return false;
  boost::system::error_code error;
  return fs::equivalent(file.parent_path(), config.waveCacheDir, error) && !error;
}

void AWGCompilerImpl::loadWaveFile(const fs::path& file) {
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
