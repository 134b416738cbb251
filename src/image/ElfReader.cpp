/*
 * Loads a 32-bit little-endian ELF image into image_, either from a file or from bytes copied in,
 * and validates it in load() before anything else reads it. load() checks the magic, class and
 * byte order, then the bounds of the section header table, then each section's byte range and
 * name. It records one Section per header, whose data pointer points into image_, and remembers
 * the index of ".text" and of each ".wf" section. getCode, getWaveform, getLineMap and getData
 * then decode little-endian values through those pointers.
 */
#include "image/ElfReader.h"

#include "foundation/Exception.h"
#include "foundation/FilesystemUtils.h"
#include "foundation/RegularFile.h"
#include "image/ElfException.h"

#include <elf.h>

#include <bit>
#include <cstring>

namespace vexor {
namespace {

// No ELF32 image can be larger: every offset in it is 32 bits.
constexpr std::uint64_t kMaxImageSize = std::uint64_t{1} << 32;
constexpr std::uint8_t kMagic[4] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};

// These read byte by byte and assemble the value in little-endian order, so the host's byte order
// and alignment do not matter; for example, bytes 0x34 0x12 give 0x1234.
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | std::uint64_t(u32(p + 4)) << 32; }

// The null pointer argument only selects the overload for getData<T>; a double takes its 64 bits
// unchanged through bit_cast.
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

// The first four bytes of a regular file, when it has them.
bool fileHasMagic(const std::string& path) {
  // A file that cannot be opened or has fewer than four bytes gives false instead of throwing.
  const auto file = RegularFile::open(path);
  char head[4];
  return file && file->readExactly(0, head, sizeof head) &&
         hasMagic(reinterpret_cast<const std::uint8_t*>(head), sizeof head);
}

}  // namespace

ElfReader::ElfReader(const std::string& path) {
  try {
    image_ = utils::filesystem::readWholeFile(path, kMaxImageSize);
  } catch (const Exception& e) {
    // A file larger than kMaxImageSize fails with this code; every other read failure is reported
    // as not an ELF file.
    if (e.code().value() == VX_ERROR_LENGTH) {
      VX_THROW(ElfException("'" + path + "' is too large for an ELF32 image"));
    }
    notElf(path);  // missing, empty, unreadable or no regular file
  }
  load(path);
}

ElfReader::ElfReader(const void* bytes, std::size_t size, const std::string& name) {
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  // An empty buffer leaves image_ empty, so load() rejects it as not ELF.
  if (size > 0) image_.assign(first, first + size);
  load(name);
}

bool ElfReader::isElfFile(const std::string& path) { return fileHasMagic(path); }

// Checks the header, then every section header, its byte range and its name
// against the image before recording the section.
void ElfReader::load(const std::string& name) {
  const std::uint8_t* bytes = image_.data();
  const std::uint64_t size = image_.size();
  // hasMagic tests the size before memcmp, so an empty image_ is never read.
  if (!hasMagic(bytes, image_.size())) notElf(name);
  // The size is tested first, so the class and data bytes and every header field read below lie
  // inside a full Elf32_Ehdr.
  if (size < sizeof(Elf32_Ehdr) || bytes[EI_CLASS] != ELFCLASS32 || bytes[EI_DATA] != ELFDATA2LSB) {
    VX_THROW(ElfException("Unsupported binary file format\n"));
  }
  // The fields are widened to 64 bits so that tableOffset + count * entrySize cannot wrap: even
  // 2^32 + 65535 * 65535 fits.
  const std::uint64_t tableOffset = u32(bytes + offsetof(Elf32_Ehdr, e_shoff));
  const std::uint64_t entrySize = u16(bytes + offsetof(Elf32_Ehdr, e_shentsize));
  const std::uint64_t count = u16(bytes + offsetof(Elf32_Ehdr, e_shnum));
  const std::uint64_t namesIndex = u16(bytes + offsetof(Elf32_Ehdr, e_shstrndx));
  // With no sections nothing is recorded, and getCode and getWaveform return address 0 with no
  // words.
  if (count == 0) return;
  // Together with the next check, every field read from every header then lies inside the image.
  if (entrySize < sizeof(Elf32_Shdr)) damaged(name, "section header entries are too small");
  if (tableOffset + count * entrySize > size) damaged(name, "section header table lies outside the file");
  if (namesIndex >= count) damaged(name, "section name table index is out of range");

  const auto header = [&](std::uint64_t i) { return bytes + tableOffset + i * entrySize; };
  const auto field = [&](std::uint64_t i, std::size_t offset) { return u32(header(i) + offset); };
  const auto checkRange = [&](std::uint64_t i) {
    // A NOBITS section takes no file bytes, so its offset and size are not checked against the
    // file.
    if (field(i, offsetof(Elf32_Shdr, sh_type)) == SHT_NOBITS) return;
    const std::uint64_t end = std::uint64_t{field(i, offsetof(Elf32_Shdr, sh_offset))} +
                              field(i, offsetof(Elf32_Shdr, sh_size));
    if (end > size) damaged(name, "section " + std::to_string(i) + " lies outside the file");
  };

  // Without a name table (index 0) every section is nameless.
  const std::uint8_t* names = nullptr;
  std::uint64_t namesSize = 0;
  if (namesIndex != SHN_UNDEF) {
    // A NOBITS name table would escape checkRange, so it is refused outright.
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
      // The name must end with a zero byte inside the table; an index at or past namesSize is
      // refused before any pointer is formed, for example at 10 with namesSize 10.
      const void* nul = at < namesSize ? std::memchr(names + at, '\0', namesSize - at) : nullptr;
      if (!nul) damaged(name, "section " + std::to_string(i) + " has an invalid name");
      s.name_.assign(reinterpret_cast<const char*>(names + at));
    }
    s.type_ = field(i, offsetof(Elf32_Shdr, sh_type));
    s.flags_ = field(i, offsetof(Elf32_Shdr, sh_flags));
    s.address_ = field(i, offsetof(Elf32_Shdr, sh_addr));
    s.alignment_ = field(i, offsetof(Elf32_Shdr, sh_addralign));
    s.memorySize_ = field(i, offsetof(Elf32_Shdr, sh_size));
    // SHT_NULL and NOBITS sections keep a null data pointer and size 0, while memorySize still
    // holds sh_size.
    if (s.type_ != SHT_NOBITS && s.type_ != SHT_NULL) {
      s.data_ = bytes + field(i, offsetof(Elf32_Shdr, sh_offset));
      s.size_ = s.memorySize_;
    }
    // A later section named ".text" replaces the index of an earlier one.
    if (s.name_ == ".text") codeSection_ = static_cast<int>(sections_.size());
    // This matches any name that starts with ".wf"; the indices are kept in header order, and
    // getWaveform uses the first.
    if (s.name_.starts_with(".wf")) waveSections_.push_back(sections_.size());
    sections_.push_back(std::move(s));
  }
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> ElfReader::getCode() const {
  if (codeSection_ < 0) return {0, {}};
  const Section& s = sections_[static_cast<std::size_t>(codeSection_)];
  // Trailing bytes that do not make a whole word are dropped; for example, 10 bytes give 2 words.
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
  // This throws when there is no ".linenr" section; a trailing partial record is dropped, so 40
  // bytes give 2 entries.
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
  // The element count is the size divided by the element size, 4 for int32 and 8 for double, so
  // trailing bytes are ignored.
  std::vector<T> values(s.size() / sizeof(T));
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = elementAt(s.data() + i * sizeof(T), static_cast<T*>(nullptr));
  }
  return values;
}

// Only these two element types are instantiated, which matches the extern declarations.
template std::vector<std::int32_t> ElfReader::getData<std::int32_t>(const std::string&) const;
template std::vector<double> ElfReader::getData<double>(const std::string&) const;

}  // namespace vexor
