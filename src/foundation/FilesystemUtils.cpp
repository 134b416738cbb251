/*
 * Implements file and folder helpers on top of POSIX calls and Boost.Filesystem. Status queries go
 * through stat, and any failure becomes an empty result. browseTo walks a path up to something
 * that exists and passes an absolute folder to a replaceable opener. readWholeFile opens through
 * RegularFile and checks in order: open and empty, the size limit before any allocation, an exact
 * read, and only then the write time.
 */
#include "foundation/FilesystemUtils.h"

#include "foundation/Exception.h"
#include "foundation/RegularFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vexor::utils::filesystem {
namespace {

namespace fs = boost::filesystem;

const boost::regex& mediaMountPoint() {
  // Matches the whole string: "/media/sdb1" matches, but "/media/sdb" and "/media/sdb1/x" do not.
  static const boost::regex pattern("^/media/sd[a-z][0-9]+$");
  return pattern;
}

std::optional<struct stat> statusOf(const fs::path& path) {
  struct stat status {};
  // Every stat failure (missing file, denied access) is reported as no status.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

// Starts the desktop opener without a shell and waits for it; its exit status
// is not examined.
bool runDesktopOpener(const std::string& folder) {
  // posix_spawnp takes char* const arguments, hence the writable array and the copy of the folder.
  char program[] = "xdg-open";
  std::string argument = folder;
  char* const arguments[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  // Searches PATH for the program; with no shell in between, the folder is never split or
  // expanded.
  if (::posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  // Waits again only when a signal interrupts the wait; any other failure ends the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

bool isMountPoint(const std::string& path) {
  const auto self = statusOf(path);
  if (!self || !S_ISDIR(self->st_mode)) return false;
  const auto parent = statusOf(fs::path(path) / "..");
  if (!parent) return false;
  // A different device from the parent marks a mount. The same inode as the parent holds only at
  // the root, where ".." is the directory itself.
  return self->st_dev != parent->st_dev || self->st_ino == parent->st_ino;
}

bool hasMediaDevNode(const std::string& path) {
  if (!boost::regex_match(path, mediaMountPoint())) return false;
  // Only a block device node counts; a missing node or any other file type answers false.
  const auto node = statusOf(fs::path("/dev") / path);
  return node && S_ISBLK(node->st_mode);
}

void markFileHidden(const std::string& /*file*/) {}

bool browseTo(std::string path) { return browseTo(std::move(path), runDesktopOpener); }

bool browseTo(std::string path, const FolderOpener& open) {
  // An empty path would turn into an empty folder, so it is refused first.
  if (path.empty()) return false;
  fs::path folder(path);
  while (folder.has_parent_path() && !fs::exists(folder)) folder = folder.parent_path();
  // Reached when even the topmost ancestor is missing, as with a relative path whose first part
  // does not exist.
  if (!fs::exists(folder)) return false;
  // A file is shown through its folder.
  if (!fs::is_directory(folder)) folder = folder.parent_path();
  // Absolute, so the opener never receives a relative name that could start with '-'.
  return open(fs::absolute(folder).string());
}

void initBoostFilesystemForUnicode() {}

std::vector<uint8_t> readWholeFile(const std::string& name, uint64_t maxSize) {
  // Leaves links as Follow and modified unset.
  return readWholeFile(name, WholeFileOptions{.maxSize = maxSize});
}

std::vector<uint8_t> readWholeFile(const std::string& name, const WholeFileOptions& options) {
  const auto file = RegularFile::open(name, options.links);
  // A file that cannot be opened and an empty file produce the same message.
  if (!file || file->size() == 0) {
    VX_THROW(Exception("Error loading file '" + name + "' or the file is empty."));
  }
  // Checked before the vector is made, so an oversized file never causes an allocation of its
  // size.
  if (file->size() > options.maxSize) {
    VX_THROW(Exception(VX_ERROR_LENGTH, "Error loading file '" + name + "': it holds " +
                                            std::to_string(file->size()) + " bytes, more than the limit of " +
                                            std::to_string(options.maxSize) + "."));
  }
  std::vector<uint8_t> bytes(file->size());
  // The buffer must be filled from offset 0 in full; a short read throws.
  if (!file->readExactly(0, reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    VX_THROW(Exception("Error loading file '" + name + "': it could not be read in full."));
  }
  // Written only after a full read, so a failed call leaves the caller's time untouched.
  if (options.modified != nullptr) {
    *options.modified = file->modified();
  }
  return bytes;
}

}  // namespace vexor::utils::filesystem
