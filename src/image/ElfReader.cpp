#include "image/ElfReader.h"

#include "foundation/Exception.h"
#include "image/ElfException.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace vexor {
namespace {

// No ELF32 image can be larger: every offset in it is 32 bits.
constexpr std::uint64_t kMaxImageSize = std::uint64_t{1} << 32;
constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::uint8_t kMagic[4] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};

std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | std::uint64_t(u32(p + 4)) << 32; }

std::int32_t elementAt(const std::uint8_t* p, std::int32_t*) { return static_cast<std::int32_t>(u32(p)); }
double elementAt(const std::uint8_t* p, double*) { return std::bit_cast<double>(u64(p)); }

[[noreturn]] void notElf(const std::string& name) {
  VX_THROW(ElfException("'" + name + "' is not a valid ELF file"));
}

[[noreturn]] void damaged(const std::string& name, const std::string& what) {
  VX_THROW(ElfException("'" + name + "' is damaged: " + what));
}

bool hasMagic(const std::uint8_t* bytes, std::size_t size) {
  return size >= 4 && std::memcmp(bytes, kMagic, 4) == 0;
}

// Opens a regular file; -1 for anything else. Non-blocking, so that opening a
// FIFO without a writer cannot hang before it is refused.
int openForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole contents behind fd, read from offset 0 without moving the
// descriptor's position; bounded by the largest possible image.
std::vector<std::uint8_t> readAll(int fd, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, kMaxImageSize)));
  }
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t old = bytes.size();
    bytes.resize(old + kReadChunk);
    ssize_t n = ::pread(fd, bytes.data() + old, kReadChunk, static_cast<off_t>(offset));
    if (n < 0 && errno == ESPIPE) n = ::read(fd, bytes.data() + old, kReadChunk);  // pipes
    if (n < 0 && errno == EINTR) {
      bytes.resize(old);
      continue;
    }
    if (n < 0) VX_THROW(ElfException("'" + name + "' cannot be read: " + std::strerror(errno)));
    bytes.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
    if (offset > kMaxImageSize) VX_THROW(ElfException("'" + name + "' is too large for an ELF32 image"));
  }
  bytes.shrink_to_fit();
  return bytes;
}

bool fileHasMagic(int fd) {
  std::uint8_t head[4];
  ssize_t n;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  return n == 4 && hasMagic(head, 4);
}

// Closes a descriptor this reader opened, however the reading ends.
struct FdCloser {
  int fd;
  ~FdCloser() { if (fd >= 0) ::close(fd); }
};

}  // namespace

ElfReader::ElfReader(const std::string& path) {
  const FdCloser file{openForReading(path)};
  if (file.fd < 0) notElf(path);
  image_ = readAll(file.fd, path);
  load(path);
}

ElfReader::ElfReader(int fd, const std::string& name) {
  image_ = readAll(fd, name);
  load(name);
}

ElfReader::ElfReader(const void* bytes, std::size_t size, const std::string& name) {
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  if (size > 0) image_.assign(first, first + size);
  load(name);
}

bool ElfReader::isElfFile(const std::string& path) {
  const FdCloser file{openForReading(path)};
  return file.fd >= 0 && fileHasMagic(file.fd);
}

bool ElfReader::isElfFile(int fd) { return fd >= 0 && fileHasMagic(fd); }

// Checks the header, then every section header, its byte range and its name
// against the image before recording the section.
void ElfReader::load(const std::string& name) {
  const std::uint8_t* bytes = image_.data();
  const std::uint64_t size = image_.size();
  if (!hasMagic(bytes, image_.size())) notElf(name);
  if (size < sizeof(Elf32_Ehdr) || bytes[EI_CLASS] != ELFCLASS32 || bytes[EI_DATA] != ELFDATA2LSB) {
    VX_THROW(ElfException("Unsupported binary file format\n"));
  }
  const std::uint64_t tableOffset = u32(bytes + offsetof(Elf32_Ehdr, e_shoff));
  const std::uint64_t entrySize = u16(bytes + offsetof(Elf32_Ehdr, e_shentsize));
  const std::uint64_t count = u16(bytes + offsetof(Elf32_Ehdr, e_shnum));
  const std::uint64_t namesIndex = u16(bytes + offsetof(Elf32_Ehdr, e_shstrndx));
  if (count == 0) return;
  if (entrySize < sizeof(Elf32_Shdr)) damaged(name, "section header entries are too small");
  if (tableOffset + count * entrySize > size) damaged(name, "section header table lies outside the file");
  if (namesIndex >= count) damaged(name, "section name table index is out of range");

  const auto header = [&](std::uint64_t i) { return bytes + tableOffset + i * entrySize; };
  const auto field = [&](std::uint64_t i, std::size_t offset) { return u32(header(i) + offset); };
  const auto checkRange = [&](std::uint64_t i) {
    if (field(i, offsetof(Elf32_Shdr, sh_type)) == SHT_NOBITS) return;
    const std::uint64_t end = std::uint64_t{field(i, offsetof(Elf32_Shdr, sh_offset))} +
                              field(i, offsetof(Elf32_Shdr, sh_size));
    if (end > size) damaged(name, "section " + std::to_string(i) + " lies outside the file");
  };

  // Without a name table (index 0) every section is nameless.
  const std::uint8_t* names = nullptr;
  std::uint64_t namesSize = 0;
  if (namesIndex != SHN_UNDEF) {
    if (field(namesIndex, offsetof(Elf32_Shdr, sh_type)) == SHT_NOBITS) {
      damaged(name, "the section name table holds no bytes");
    }
    checkRange(namesIndex);
    names = bytes + field(namesIndex, offsetof(Elf32_Shdr, sh_offset));
    namesSize = field(namesIndex, offsetof(Elf32_Shdr, sh_size));
  }

  for (std::uint64_t i = 0; i < count; ++i) {
    checkRange(i);
    Section s;
    if (names) {
      const std::uint64_t at = field(i, offsetof(Elf32_Shdr, sh_name));
      const void* nul = at < namesSize ? std::memchr(names + at, '\0', namesSize - at) : nullptr;
      if (!nul) damaged(name, "section " + std::to_string(i) + " has an invalid name");
      s.name_.assign(reinterpret_cast<const char*>(names + at));
    }
    s.type_ = field(i, offsetof(Elf32_Shdr, sh_type));
    s.flags_ = field(i, offsetof(Elf32_Shdr, sh_flags));
    s.address_ = field(i, offsetof(Elf32_Shdr, sh_addr));
    s.alignment_ = field(i, offsetof(Elf32_Shdr, sh_addralign));
    s.memorySize_ = field(i, offsetof(Elf32_Shdr, sh_size));
    if (s.type_ != SHT_NOBITS && s.type_ != SHT_NULL) {
      s.data_ = bytes + field(i, offsetof(Elf32_Shdr, sh_offset));
      s.size_ = s.memorySize_;
    }
    if (s.name_ == ".text") codeSection_ = static_cast<int>(sections_.size());
    if (s.name_.starts_with(".wf")) waveSections_.push_back(sections_.size());
    sections_.push_back(std::move(s));
  }
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> ElfReader::getCode() const {
  if (codeSection_ < 0) return {0, {}};
  const Section& s = sections_[static_cast<std::size_t>(codeSection_)];
  std::vector<std::uint32_t> words(s.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = u32(s.data() + 4 * i);
  return {s.address(), std::move(words)};
}

std::pair<std::uint32_t, std::vector<std::uint16_t>> ElfReader::getWaveform() const {
  if (waveSections_.empty()) return {0, {}};
  const Section& s = sections_[waveSections_.front()];
  std::vector<std::uint16_t> words(s.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = u16(s.data() + 2 * i);
  return {s.address(), std::move(words)};
}

// Records of four 32-bit values; the first of each is not part of the map.
std::vector<ElfReader::LineMapEntry> ElfReader::getLineMap() const {
  const Section& s = getSection(".linenr");
  std::vector<LineMapEntry> entries;
  for (std::uint64_t at = 0; at + 16 <= s.size(); at += 16) {
    const std::uint8_t* record = s.data() + at;
    entries.push_back({static_cast<std::int32_t>(u32(record + 4)),
                       static_cast<std::int32_t>(u32(record + 8)),
                       static_cast<std::int32_t>(u32(record + 12))});
  }
  return entries;
}

const ElfReader::Section& ElfReader::getSection(const std::string& name) const {
  for (const Section& s : sections_) {
    if (s.name() == name) return s;
  }
  VX_THROW(ElfException("section '" + name + "' not found"));
}

template <typename T>
std::vector<T> ElfReader::getData(const std::string& name) const {
  const Section& s = getSection(name);
  std::vector<T> values(s.size() / sizeof(T));
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = elementAt(s.data() + i * sizeof(T), static_cast<T*>(nullptr));
  }
  return values;
}

template std::vector<std::int32_t> ElfReader::getData<std::int32_t>(const std::string&) const;
template std::vector<double> ElfReader::getData<double>(const std::string&) const;

}  // namespace vexor
