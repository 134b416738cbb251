#pragma once
// Helpers of the ELF tests: the image as binutils' readelf sees it, so the
// writer is checked by a reader that is not ours.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vexor::elftest {

struct ReadelfSection {
  std::string name;
  std::string type;  // "PROGBITS", "NOBITS", "STRTAB"
  std::uint32_t address;
  std::uint32_t size;
  bool operator==(const ReadelfSection&) const = default;
};

struct ReadelfSegment {
  std::uint32_t address;
  std::uint32_t fileSize;
  std::uint32_t memorySize;
  std::string flags;  // "R E", "R"
  std::uint32_t alignment;
  std::vector<std::string> sections;  // those readelf finds inside it
  bool operator==(const ReadelfSegment&) const = default;
};

struct ReadelfView {
  std::string type;  // "EXEC", "DYN"
  std::uint32_t entry = 0;
  std::vector<ReadelfSection> sections;  // without the null section
  std::vector<ReadelfSegment> segments;
  std::string complaints;                // readelf's warnings and errors
};

std::ostream& operator<<(std::ostream& out, const ReadelfSection& s);
std::ostream& operator<<(std::ostream& out, const ReadelfSegment& s);

bool haveReadelf();
ReadelfView readelf(const std::string& path);

std::vector<std::uint8_t> readFile(const std::string& path);

}  // namespace vexor::elftest
