#pragma once
// Reads back 32-bit little-endian ELF images: code, waveform and named
// sections. Every offset, size and name index of the file is checked against
// the file before it is used, so a damaged or hostile file fails with an
// ElfException instead of being read out of bounds.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

class ElfReader {
 public:
  // One section header with the bytes it holds in the file. A NOBITS
  // section holds none: size() is 0 and memorySize() its reserved size.
  class Section {
   public:
    const std::string& name() const { return name_; }
    std::uint32_t type() const { return type_; }
    std::uint32_t flags() const { return flags_; }
    std::uint32_t address() const { return address_; }
    std::uint32_t alignment() const { return alignment_; }
    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t memorySize() const { return memorySize_; }

   private:
    friend class ElfReader;
    std::string name_;
    std::uint32_t type_ = 0;
    std::uint32_t flags_ = 0;
    std::uint32_t address_ = 0;
    std::uint32_t alignment_ = 0;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t memorySize_ = 0;
  };

  // Three values of one ".linenr" record (its second, third and fourth).
  using LineMapEntry = std::array<std::int32_t, 3>;

  // Reads the regular file at path; anything else is not an ELF image.
  explicit ElfReader(const std::string& path);
  // Reads an image held in memory (copied).
  ElfReader(const void* bytes, std::size_t size, const std::string& name);

  ElfReader(const ElfReader&) = delete;
  ElfReader& operator=(const ElfReader&) = delete;

  // True when the file is a regular file starting with the four ELF magic
  // bytes.
  static bool isElfFile(const std::string& path);

  // Address and words of ".text"; 0 and none without it.
  std::pair<std::uint32_t, std::vector<std::uint32_t>> getCode() const;
  // Address and 16-bit words of the first waveform section.
  std::pair<std::uint32_t, std::vector<std::uint16_t>> getWaveform() const;
  std::vector<LineMapEntry> getLineMap() const;
  // The first section of that name; ElfException when there is none.
  const Section& getSection(const std::string& name) const;
  // The section's bytes as whole elements, little-endian.
  template <typename T>
  std::vector<T> getData(const std::string& name) const;

 private:
  void load(const std::string& name);

  std::vector<std::uint8_t> image_;
  std::vector<Section> sections_;
  int codeSection_ = -1;
  std::vector<std::size_t> waveSections_;
};

extern template std::vector<std::int32_t> ElfReader::getData<std::int32_t>(const std::string&) const;
extern template std::vector<double> ElfReader::getData<double>(const std::string&) const;

}  // namespace vexor
