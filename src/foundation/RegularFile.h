#pragma once
// A regular file opened for reading. Opening never blocks: a FIFO or a device
// is refused rather than waited on, and the type and size are taken from the
// opened descriptor, so the file checked is the file read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <time.h>

namespace vexor {

class RegularFile {
 public:
  enum class Links { Follow, Refuse };

  // The opened file; nothing when it cannot be opened or is not a regular
  // file (with Links::Refuse, also when the name is a symbolic link).
  static std::optional<RegularFile> open(const std::string& name, Links links = Links::Follow);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // The size and the last-write time when the file was opened.
  uint64_t size() const { return size_; }
  const struct timespec& modified() const { return modified_; }

  // Reads `count` bytes from `offset`; false on a read error or when the file
  // ends before `count` bytes were read.
  bool readExactly(uint64_t offset, char* data, size_t count) const;

 private:
  RegularFile(int descriptor, uint64_t size, const struct timespec& modified)
      : descriptor_(descriptor), size_(size), modified_(modified) {}

  int descriptor_ = -1;
  uint64_t size_ = 0;
  struct timespec modified_ {};
};

}  // namespace vexor
