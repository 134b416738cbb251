#include "image/ElfWriter.h"

#include "foundation/Exception.h"
#include "image/ElfException.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <string_view>
#include <utility>

// File layout of the image, in this order:
//   the ELF header at offset 0;
//   the program header table right behind it (absent without segments);
//   the contents of the sections in section-index order: ".shstrtab" first,
//     then every added section. A section outside segments starts at the next
//     multiple of its alignment; the first section of a segment starts at the
//     next offset that is congruent to the segment's address modulo the
//     segment's alignment (as loaders require), and the further sections of
//     that segment follow without a gap, so each lies at the segment's address
//     plus its distance from the segment start. NOBITS sections take no bytes;
//   the section header table, at the next multiple of 4.
// ".shstrtab" holds a zero byte, then the names of all sections in index
// order, each with its terminating zero; equal names are stored again.

namespace vexor {
namespace {

constexpr std::uint32_t kCodeAlignment = 64;
constexpr std::uint32_t kDataAlignment = 4;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kFirstAddedIndex = 2;  // behind the null section and ".shstrtab"

std::uint64_t alignUp(std::uint64_t offset, std::uint64_t alignment) {
  if (alignment <= 1) return offset;
  return (offset + alignment - 1) / alignment * alignment;
}

// The smallest offset at or above `offset` with offset = address (mod alignment).
std::uint64_t alignCongruent(std::uint64_t offset, std::uint64_t address, std::uint64_t alignment) {
  if (alignment <= 1) return offset;
  return offset + (address % alignment + alignment - offset % alignment) % alignment;
}

// The 32-bit words little-endian at `out`, whatever the host's byte order.
// On a little-endian host that is their memory as it is, copied in one go.
template <typename Word>
void storeWords(const std::vector<Word>& words, std::uint8_t* out) {
  static_assert(sizeof(Word) == 4);
  if constexpr (std::endian::native == std::endian::little) {
    if (!words.empty()) std::memcpy(out, words.data(), 4 * words.size());
    return;
  }
  for (const auto word : words) {
    const auto w = static_cast<std::uint32_t>(word);
    out[0] = std::uint8_t(w);
    out[1] = std::uint8_t(w >> 8);
    out[2] = std::uint8_t(w >> 16);
    out[3] = std::uint8_t(w >> 24);
    out += 4;
  }
}

// Stores the words, taken over, when the image is written.
template <typename Word>
ElfWriter::Fill wordsFill(std::vector<Word> words) {
  return [words = std::move(words)](std::uint8_t* out) { storeWords(words, out); };
}

// The section's name is put together only for the refusal: an image of
// many waves checks one size per wave.
void checkSize(std::uint64_t size, std::string_view prefix, const std::string& name) {
  if (size > kMax32) {
    VX_THROW(ElfException("section '" + std::string(prefix) + name +
                          "' is larger than a 32-bit image can hold"));
  }
}

void checkSize(std::uint64_t size, const std::string& name) { checkSize(size, {}, name); }

// Little-endian fields and zero fill, counting bytes; Target puts bytes.
template <class Target>
class ByteSink {
 public:
  explicit ByteSink(Target target) : target_(std::move(target)) {}
  void u8(std::uint8_t v) { put(&v, 1); }
  void u16(std::uint16_t v) { std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)}; put(b, 2); }
  void u32(std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    put(b, 4);
  }
  void bytes(const std::vector<std::uint8_t>& data) { put(data.data(), data.size()); }
  void bytes(const std::string& data) { put(data.data(), data.size()); }
  void zeros(std::uint64_t count) {
    target_.zeros(count);
    written_ += count;
  }
  void fill(std::uint64_t count, const ElfWriter::Fill& fill) {
    if (count == 0) return;
    target_.fill(count, fill);
    written_ += count;
  }
  void padTo(std::uint64_t offset) { zeros(offset - written_); }

 private:
  void put(const void* data, std::size_t n) {
    target_.put(data, n);
    written_ += n;
  }
  Target target_;
  std::uint64_t written_ = 0;
};

// Writes to a stream; filled sections go through a buffer of their size.
class StreamTarget {
 public:
  explicit StreamTarget(std::ostream& out) : out_(out) {}
  void put(const void* data, std::size_t n) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  }
  void zeros(std::uint64_t count) {
    static const char block[4096] = {};
    while (count > 0) {
      const auto n = std::min<std::uint64_t>(count, sizeof block);
      out_.write(block, static_cast<std::streamsize>(n));
      count -= n;
    }
  }
  void fill(std::uint64_t count, const ElfWriter::Fill& fill) {
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[count]);
    fill(buffer.get());
    put(buffer.get(), count);
  }

 private:
  std::ostream& out_;
};

// Writes into memory of the image's size, front to back.
class MemoryTarget {
 public:
  explicit MemoryTarget(std::uint8_t* out) : next_(out) {}
  void put(const void* data, std::size_t n) {
    if (n == 0) return;  // an empty section may have no storage at all
    std::memcpy(next_, data, n);
    next_ += n;
  }
  void zeros(std::uint64_t count) {
    if (count == 0) return;
    std::memset(next_, 0, count);
    next_ += count;
  }
  void fill(std::uint64_t count, const ElfWriter::Fill& fill) {
    fill(next_);
    next_ += count;
  }

 private:
  std::uint8_t* next_;
};

}  // namespace

std::uint32_t ElfWriter::Section::size() const {
  return static_cast<std::uint32_t>(bytes.size()) + fillBytes + zeroBytes;
}

// Where everything goes in the file; offsets in 64 bits so that an image
// beyond 4 GiB is noticed rather than wrapped.
struct ElfWriter::Layout {
  std::uint64_t programHeaders = 0;
  std::string names;                       // contents of ".shstrtab"
  std::uint64_t namesOffset = 0;
  std::vector<std::uint32_t> nameIndex;    // per added section
  std::vector<std::uint64_t> offset;       // per added section
  std::vector<std::uint64_t> address;      // per added section
  std::vector<std::uint64_t> segmentOffset, segmentFileSize, segmentMemorySize;
  std::uint64_t sectionHeaders = 0;
  std::uint64_t end = 0;
};

ElfWriter::Section ElfWriter::makeSection(std::string_view prefix, const std::string& name,
                                          std::uint32_t type, std::uint32_t flags,
                                          std::uint32_t alignment) {
  Section section;
  section.prefix = prefix;
  section.name = name;
  section.type = type;
  section.flags = flags;
  section.alignment = alignment;
  return section;
}

ElfWriter::ElfWriter(std::uint16_t type) { prepareHeader(type); }

void ElfWriter::prepareHeader(std::uint16_t type) { type_ = type; }

void ElfWriter::reserve(std::size_t sections, std::size_t segments) {
  sections_.reserve(sections_.size() + sections);
  segments_.reserve(segments_.size() + segments);
}

// Every change of the sections or segments starts with a section added: the
// layout worked out before is dropped here.
std::size_t ElfWriter::addSection(Section&& section) {
  layout_.reset();
  sections_.push_back(std::move(section));
  return sections_.size() - 1;
}

// A segment takes its sections as they are added, with no other section in
// between, so that they stay one run.
void ElfWriter::addToSegment(Segment& segment, Section&& section) {
  const std::size_t index = addSection(std::move(section));
  if (segment.sectionCount == 0) segment.firstSection = index;
  ++segment.sectionCount;
}

// A copy of the words, stored when the image is written: the words are
// copied once, not zeroed and copied into a byte buffer.
void ElfWriter::addCode(const std::vector<std::uint32_t>& words) {
  addCodeSection(std::uint64_t{4} * words.size(), wordsFill(words));
}

void ElfWriter::addCodeInPlace(const std::vector<std::uint32_t>& words) {
  addCodeSection(std::uint64_t{4} * words.size(), [&words](std::uint8_t* out) { storeWords(words, out); });
}

void ElfWriter::addCodeSection(std::uint64_t bytes, Fill fill) {
  checkSize(bytes, ".text");
  Section text = makeSection({}, ".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, kCodeAlignment);
  text.fillBytes = static_cast<std::uint32_t>(bytes);
  text.fill = std::move(fill);
  Segment code{PF_R | PF_X, kCodeAlignment, memoryOffset_};
  addToSegment(code, std::move(text));
  segments_.push_back(code);
}

void ElfWriter::addData(const void* bytes, std::uint64_t length, const std::string& name) {
  checkSize(length, name);
  Section data = makeSection({}, name, SHT_PROGBITS, 0, kDataAlignment);
  if (bytes) {
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    data.bytes.assign(first, first + length);
  } else {
    data.zeroBytes = static_cast<std::uint32_t>(length);
  }
  addSection(std::move(data));
}

void ElfWriter::addData(std::uint64_t length, Fill fill, const std::string& name) {
  checkSize(length, name);
  Section data = makeSection({}, name, SHT_PROGBITS, 0, kDataAlignment);
  data.fillBytes = static_cast<std::uint32_t>(length);
  data.fill = std::move(fill);
  addSection(std::move(data));
}

void ElfWriter::addWords(std::vector<std::uint32_t> words, const std::string& name) {
  const std::uint64_t length = std::uint64_t{4} * words.size();
  addData(length, wordsFill(std::move(words)), name);
}

void ElfWriter::addSignedWords(std::vector<std::int32_t> words, const std::string& name) {
  const std::uint64_t length = std::uint64_t{4} * words.size();
  addData(length, wordsFill(std::move(words)), name);
}

// The segment of a wave with file bytes, its padding section added; the
// caller adds the wave section.
ElfWriter::Segment& ElfWriter::openWaveSegment(const std::string& name, std::uint32_t address,
                                               std::uint32_t alignment, std::uint32_t padding,
                                               std::uint64_t size) {
  checkSize(size, ".wf_", name);
  segments_.push_back(Segment{PF_R, alignment, static_cast<std::uint32_t>(address - padding)});
  Segment& segment = segments_.back();
  if (padding != 0) {
    Section fill = makeSection(".dd_", name, SHT_PROGBITS, SHF_ALLOC, alignment);
    fill.zeroBytes = padding;
    addToSegment(segment, std::move(fill));
  }
  return segment;
}

void ElfWriter::addWaveSegment(const std::string& name, std::uint32_t address,
                               std::uint32_t alignment, std::uint32_t padding,
                               const std::uint8_t* bytes, std::uint64_t size, bool reserveOnly) {
  Section wave = makeSection(".wf_", name, SHT_PROGBITS, SHF_ALLOC, alignment);
  if (reserveOnly) {
    checkSize(size, ".wf_", name);
    // The segment spans the padding too, so the wave section lies inside it.
    checkSize(std::uint64_t{padding} + size, ".wf_", name);
    Segment segment{PF_R, alignment, static_cast<std::uint32_t>(address - padding)};
    segment.reservedMemory = std::uint64_t{padding} + size;
    wave.type = SHT_NOBITS;
    wave.address = address;
    wave.zeroBytes = static_cast<std::uint32_t>(size);
    addToSegment(segment, std::move(wave));
    segments_.push_back(segment);
    return;
  }
  Segment& segment = openWaveSegment(name, address, alignment, padding, size);
  if (bytes) {
    wave.bytes.assign(bytes, bytes + size);
  } else {
    wave.zeroBytes = static_cast<std::uint32_t>(size);
  }
  addToSegment(segment, std::move(wave));
}

void ElfWriter::addWaveSegment(const std::string& name, std::uint32_t address,
                               std::uint32_t alignment, std::uint32_t padding, std::uint64_t size,
                               Fill fill) {
  Segment& segment = openWaveSegment(name, address, alignment, padding, size);
  Section wave = makeSection(".wf_", name, SHT_PROGBITS, SHF_ALLOC, alignment);
  wave.fillBytes = static_cast<std::uint32_t>(size);
  wave.fill = std::move(fill);
  addToSegment(segment, std::move(wave));
}

ElfWriter::Layout ElfWriter::layout() const {
  Layout l;
  const std::size_t n = sections_.size();
  l.programHeaders = segments_.empty() ? 0 : sizeof(Elf32_Ehdr);
  std::uint64_t offset = sizeof(Elf32_Ehdr) + segments_.size() * sizeof(Elf32_Phdr);

  l.names.push_back('\0');
  const auto addName = [&l](std::string_view prefix, std::string_view name) {
    const auto index = static_cast<std::uint32_t>(l.names.size());
    l.names.append(prefix.data(), prefix.size());
    l.names.append(name.data(), name.size());
    l.names.push_back('\0');
    return index;
  };
  addName({}, ".shstrtab");
  l.nameIndex.reserve(n);
  for (const Section& s : sections_) l.nameIndex.push_back(addName(s.prefix, s.name));
  l.namesOffset = offset;
  offset += l.names.size();

  // Which segment each section belongs to, and whether it opens it.
  std::vector<std::size_t> segmentOf(n, segments_.size());
  for (std::size_t g = 0; g < segments_.size(); ++g) {
    const Segment& seg = segments_[g];
    std::fill_n(segmentOf.begin() + static_cast<std::ptrdiff_t>(seg.firstSection), seg.sectionCount, g);
  }
  l.segmentOffset.assign(segments_.size(), 0);
  l.offset.resize(n);
  l.address.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Section& s = sections_[k];
    const std::size_t g = segmentOf[k];
    if (g == segments_.size()) {
      offset = alignUp(offset, s.alignment);
      l.address[k] = s.address;
    } else {
      const Segment& seg = segments_[g];
      if (seg.firstSection == k) {
        offset = alignCongruent(offset, seg.address, seg.alignment);
        l.segmentOffset[g] = offset;
      }
      l.address[k] = s.type == SHT_NOBITS ? s.address : seg.address + (offset - l.segmentOffset[g]);
    }
    l.offset[k] = offset;
    if (s.type != SHT_NOBITS) offset += s.size();
  }

  for (std::size_t g = 0; g < segments_.size(); ++g) {
    std::uint64_t fileEnd = l.segmentOffset[g];
    const Segment& seg = segments_[g];
    for (std::size_t k = seg.firstSection; k < seg.firstSection + seg.sectionCount; ++k) {
      if (sections_[k].type != SHT_NOBITS) fileEnd = l.offset[k] + sections_[k].size();
    }
    l.segmentFileSize.push_back(fileEnd - l.segmentOffset[g]);
    l.segmentMemorySize.push_back(std::max(l.segmentFileSize.back(), segments_[g].reservedMemory));
  }
  l.sectionHeaders = alignUp(offset, 4);
  l.end = l.sectionHeaders + (kFirstAddedIndex + n) * sizeof(Elf32_Shdr);
  return l;
}

const ElfWriter::Layout* ElfWriter::checkedLayout() const {
  if (memoryOffset_ > kMax32) return nullptr;
  // Counts beyond these need the extended numbering that readers of these
  // images do not know.
  if (kFirstAddedIndex + sections_.size() >= SHN_LORESERVE || segments_.size() >= PN_XNUM) {
    return nullptr;
  }
  for (const Segment& seg : segments_) {
    if (seg.address > kMax32) return nullptr;
  }
  if (!layout_) layout_ = std::make_shared<const Layout>(layout());
  return layout_->end > kMax32 ? nullptr : layout_.get();
}

std::optional<std::uint64_t> ElfWriter::imageSize() const {
  const Layout* l = checkedLayout();
  if (!l) return std::nullopt;
  return l->end;
}

bool ElfWriter::writeTo(std::uint8_t* out) {
  const Layout* l = checkedLayout();
  if (!l) return false;
  ByteSink<MemoryTarget> sink{MemoryTarget(out)};
  write(sink, *l);
  return true;
}

bool ElfWriter::writeFile(std::ostream& out) {
  if (!out) return false;
  const Layout* l = checkedLayout();
  if (!l) return false;
  ByteSink<StreamTarget> sink{StreamTarget(out)};
  write(sink, *l);
  out.flush();
  return static_cast<bool>(out);
}

template <class Sink>
void ElfWriter::write(Sink& sink, const Layout& l) const {
  const std::uint8_t ident[EI_NIDENT] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32,
                                         ELFDATA2LSB, EV_CURRENT, ELFOSABI_NONE, 0};
  for (std::uint8_t b : ident) sink.u8(b);
  sink.u16(type_);
  sink.u16(EM_NONE);
  sink.u32(EV_CURRENT);
  sink.u32(static_cast<std::uint32_t>(memoryOffset_));
  sink.u32(static_cast<std::uint32_t>(l.programHeaders));
  sink.u32(static_cast<std::uint32_t>(l.sectionHeaders));
  sink.u32(0);  // flags
  sink.u16(sizeof(Elf32_Ehdr));
  sink.u16(sizeof(Elf32_Phdr));
  sink.u16(static_cast<std::uint16_t>(segments_.size()));
  sink.u16(sizeof(Elf32_Shdr));
  sink.u16(static_cast<std::uint16_t>(kFirstAddedIndex + sections_.size()));
  sink.u16(1);  // ".shstrtab"

  for (std::size_t g = 0; g < segments_.size(); ++g) {
    const Segment& seg = segments_[g];
    sink.u32(PT_LOAD);
    sink.u32(static_cast<std::uint32_t>(l.segmentOffset[g]));
    sink.u32(static_cast<std::uint32_t>(seg.address));
    sink.u32(static_cast<std::uint32_t>(seg.address));
    sink.u32(static_cast<std::uint32_t>(l.segmentFileSize[g]));
    sink.u32(static_cast<std::uint32_t>(l.segmentMemorySize[g]));
    sink.u32(seg.flags);
    sink.u32(seg.alignment);
  }

  sink.padTo(l.namesOffset);
  sink.bytes(l.names);
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    if (sections_[k].type == SHT_NOBITS) continue;
    sink.padTo(l.offset[k]);
    sink.bytes(sections_[k].bytes);
    sink.fill(sections_[k].fillBytes, sections_[k].fill);
    sink.zeros(sections_[k].zeroBytes);
  }

  sink.padTo(l.sectionHeaders);
  const auto header = [&sink](std::uint32_t name, std::uint32_t type, std::uint32_t flags,
                              std::uint64_t address, std::uint64_t offset, std::uint32_t size,
                              std::uint32_t alignment) {
    for (std::uint32_t field : {name, type, flags, std::uint32_t(address), std::uint32_t(offset),
                                size, 0u, 0u, alignment, 0u}) {
      sink.u32(field);
    }
  };
  header(0, SHT_NULL, 0, 0, 0, 0, 0);
  header(1, SHT_STRTAB, 0, 0, l.namesOffset, static_cast<std::uint32_t>(l.names.size()), 1);
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    const Section& s = sections_[k];
    header(l.nameIndex[k], s.type, s.flags, l.address[k], l.offset[k], s.size(), s.alignment);
  }
}

bool ElfWriter::writeFile(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  return writeFile(static_cast<std::ostream&>(file));
}

}  // namespace vexor
