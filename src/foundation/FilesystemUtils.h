#pragma once
// File and folder helpers: mount-point and removable-medium tests, showing a
// folder in the desktop's file browser, and reading a whole file.

#include "foundation/RegularFile.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vexor::utils::filesystem {

// Whether the path is a directory on which a file system is mounted (the
// root directory included). Failed status queries answer false.
bool isMountPoint(const std::string& path);

// Whether the path has the form of a removable medium's mount point
// (/media/sdb1) and its node below /dev is a block device.
bool hasMediaDevNode(const std::string& path);

// No operation on this platform (names beginning with '.' are hidden).
void markFileHidden(const std::string& file);

// Shows a folder to the user; answers false when nothing could be started.
using FolderOpener = std::function<bool(const std::string& folder)>;

// Shows the nearest existing folder of the path: a missing path is walked up
// to its nearest existing ancestor, a file is shown in its folder. The
// opener receives an absolute path, so a name beginning with '-' never reads
// as an option. False for an empty path, when nothing along the path exists,
// or when the opener cannot start; a denied status query throws the
// file-system error. The one-argument form runs the desktop opener xdg-open
// (no shell) and waits for it.
bool browseTo(std::string path);
bool browseTo(std::string path, const FolderOpener& open);

// No operation on this platform (paths are byte strings).
void initBoostFilesystemForUnicode();

constexpr uint64_t noSizeLimit = std::numeric_limits<uint64_t>::max();

// How readWholeFile treats a file beyond the rules it always keeps.
struct WholeFileOptions {
  // Larger files are refused before anything is allocated.
  uint64_t maxSize = noSizeLimit;
  // Refuse: a name that is a symbolic link is no file to read (for folders
  // this program owns, where a planted link must not redirect it).
  RegularFile::Links links = RegularFile::Links::Follow;
  // Receives the last-write time of the file read, when given.
  struct timespec* modified = nullptr;
};

// The bytes of a regular file: the one way this program reads a whole file.
// Throws Exception when the file cannot be opened, is empty or is no regular
// file (a FIFO or device is refused, never waited on), or cannot be read in
// full; and, with the result code VX_ERROR_LENGTH, when it holds more than
// `maxSize` bytes.
std::vector<uint8_t> readWholeFile(const std::string& name, uint64_t maxSize = noSizeLimit);
std::vector<uint8_t> readWholeFile(const std::string& name, const WholeFileOptions& options);

}  // namespace vexor::utils::filesystem
