/*
 * Opens without waiting or taking a controlling terminal, checks type and size on the descriptor
 * itself, and reads by offset with pread, so no file position is shared.
 */
#include "foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vexor {

std::optional<RegularFile> RegularFile::open(const std::string& name, Links links) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  const int descriptor = ::open(name.c_str(), flags);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  // A negative size is refused too, so the cast to unsigned below is exact.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    ::close(descriptor);
    return std::nullopt;
  }
  return RegularFile(descriptor, static_cast<uint64_t>(status.st_size), status.st_mtim);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_), modified_(other.modified_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  // Swapping hands this object's former descriptor to the source, whose destructor then closes it.
  std::swap(descriptor_, other.descriptor_);
  std::swap(size_, other.size_);
  std::swap(modified_, other.modified_);
  return *this;
}

RegularFile::~RegularFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool RegularFile::readExactly(uint64_t offset, char* data, size_t count) const {
  while (count > 0) {
    // A larger offset would not fit the signed off_t, so the read fails instead.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    const ssize_t got = ::pread(descriptor_, data, count, static_cast<off_t>(offset));
    // An interrupted read is retried; zero bytes means the file ended early.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace vexor
