#pragma once
// Builds the 32-bit little-endian ELF image that an AWG core loads: the
// machine words as ".text" in a loadable segment at the memory offset, each
// waveform as a loadable segment at its wave-memory address, and named data
// sections outside every segment.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

class ElfWriter {
 public:
  // Writes a section's `size` bytes at `out` when the image is written: the
  // bytes of a wave are made right where the image holds them.
  using Fill = std::function<void(std::uint8_t* out)>;

  // An empty image of the given ELF file type (2 executable, 3 shared).
  explicit ElfWriter(std::uint16_t type);

  // Sets OS ABI 0, the file type and machine 0 again.
  void prepareHeader(std::uint16_t type);
  // Load address of the code segment (taken by addCode) and entry point
  // (taken when the file is written).
  void setMemoryOffset(std::uint64_t offset) { memoryOffset_ = offset; }

  // Room for this many more sections and segments, so that an image of
  // many waves moves none of them while it is built.
  void reserve(std::size_t sections, std::size_t segments);

  void addCode(const std::vector<std::uint32_t>& words);
  // The same for words that outlive the writer's last write: read where
  // they are, and copied only into the image.
  void addCodeInPlace(const std::vector<std::uint32_t>& words);
  void addCodeInPlace(std::vector<std::uint32_t>&&) = delete;
  // A section of the bytes in no segment. Throws ElfException when the
  // length does not fit a 32-bit image.
  void addData(const void* bytes, std::uint64_t length, const std::string& name);
  // The same for `length` bytes that `fill` writes when the image is
  // written: what it reads must outlive the writer's last write.
  void addData(std::uint64_t length, Fill fill, const std::string& name);
  // A section of 32-bit words, least significant byte first, taken over and
  // written straight into the image. Throws as addData.
  void addWords(std::vector<std::uint32_t> words, const std::string& name);
  // The same for signed words, stored in two's complement.
  void addSignedWords(std::vector<std::int32_t> words, const std::string& name);
  // One loadable read-only segment at address - padding, aligned to
  // `alignment`: ".dd_<name>" with `padding` zero bytes when padding is not
  // 0, then ".wf_<name>" with the bytes. With reserveOnly the wave takes no
  // file space: ".wf_<name>" is NOBITS of `size` bytes at `address`, and the
  // segment reserves padding + size bytes of memory.
  void addWaveSegment(const std::string& name, std::uint32_t address, std::uint32_t alignment,
                      std::uint32_t padding, const std::uint8_t* bytes, std::uint64_t size,
                      bool reserveOnly);
  // The same for a wave with file bytes, whose `size` bytes `fill` writes
  // when the image is written.
  void addWaveSegment(const std::string& name, std::uint32_t address, std::uint32_t alignment,
                      std::uint32_t padding, std::uint64_t size, Fill fill);

  // Set the entry point to the memory offset and write the image. False when
  // the stream or file is not writable or the image does not fit 32 bits.
  bool writeFile(std::ostream& out);
  bool writeFile(const std::string& path);
  // The size of the image writeTo writes, or nothing when the image cannot
  // be written (it does not fit 32 bits, or has too many sections).
  std::optional<std::uint64_t> imageSize() const;
  // Sets the entry point and writes the image, imageSize() bytes, to out:
  // one pass, every byte written once. False as imageSize().
  bool writeTo(std::uint8_t* out);

 private:
  // A wave's sections are named by a prefix and the wave's name, which are
  // joined only in the names table.
  struct Section {
    std::string_view prefix;
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t alignment = 0;
    std::uint32_t address = 0;  // given for NOBITS, else taken from the segment
    std::vector<std::uint8_t> bytes;
    Fill fill;                     // writes fillBytes bytes, behind `bytes`
    std::uint32_t fillBytes = 0;
    std::uint32_t zeroBytes = 0;  // contents of zero bytes not held in memory
    std::uint32_t size() const;
  };
  // A segment's sections are added one after the other, so they are a run
  // of sections_: no list of its own per segment.
  struct Segment {
    std::uint32_t flags;
    std::uint32_t alignment;
    std::uint64_t address;
    std::size_t firstSection = 0;        // index into sections_
    std::size_t sectionCount = 0;
    std::uint64_t reservedMemory = 0;    // memory size of a segment without file bytes
  };
  struct Layout;

  static Section makeSection(std::string_view prefix, const std::string& name, std::uint32_t type,
                             std::uint32_t flags, std::uint32_t alignment);

  std::size_t addSection(Section&& section);
  // The code segment of `bytes` bytes, which `fill` writes.
  void addCodeSection(std::uint64_t bytes, Fill fill);
  // Adds the section as the segment's next one.
  void addToSegment(Segment& segment, Section&& section);
  Segment& openWaveSegment(const std::string& name, std::uint32_t address,
                           std::uint32_t alignment, std::uint32_t padding, std::uint64_t size);
  Layout layout() const;
  // The layout, or null when the image cannot be written. It is worked out
  // once for the size and the writing both, and again only after a section
  // was added.
  const Layout* checkedLayout() const;
  template <class Sink>
  void write(Sink& sink, const Layout& l) const;

  std::uint16_t type_ = 0;
  std::uint64_t memoryOffset_ = 0;
  std::vector<Section> sections_;
  std::vector<Segment> segments_;
  mutable std::shared_ptr<const Layout> layout_;
};

}  // namespace vexor
