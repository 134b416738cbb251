/*
 * Runs readelf on a file through a shell pipe and parses its header, section and program header
 * listings with regular expressions into a ReadelfView; readFile gives a file's raw bytes.
 * readelf's error output is merged in, so its warnings and errors land in complaints. The
 * section-to-segment mapping is read only after its heading and fills the section lists of
 * segments parsed before it.
 */
#include "ElfTestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>

namespace vexor::elftest {
namespace {

// Returns all of the command's standard output. A failed popen gives the empty string, and the
// exit status is not looked at.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// std::stoul throws std::invalid_argument on text that starts with no hex digit.
std::uint32_t hex(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  // Only spaces are trimmed: "R  " gives "R", while "R E" keeps its inner space.
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ReadelfSection& s) {
  // The base is set back to decimal, so later output to the stream is not left in hex.
  return out << "{" << s.name << " " << s.type << std::hex << " addr 0x" << s.address << " size 0x"
             << s.size << std::dec << "}";
}

std::ostream& operator<<(std::ostream& out, const ReadelfSegment& s) {
  out << std::hex << "{addr 0x" << s.address << " file 0x" << s.fileSize << " mem 0x" << s.memorySize
      << " '" << s.flags << "' align 0x" << s.alignment << std::dec << ":";
  for (const std::string& name : s.sections) out << " " << name;
  return out << "}";
}

bool haveReadelf() { return run("readelf --version 2>/dev/null").find("readelf") != std::string::npos; }

ReadelfView readelf(const std::string& path) {
  ReadelfView view;
  const std::string output = run("readelf -hSlW '" + path + "' 2>&1");
  static const std::regex typeLine(R"(^\s*Type:\s+(\S+))");
  static const std::regex entryLine(R"(^\s*Entry point address:\s+0x([0-9a-f]+))");
  // Captures the index, name, type and eight-digit address, skips the file offset, then captures
  // the size.
  static const std::regex sectionLine(
      R"(^\s*\[\s*(\d+)\]\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+[0-9a-f]+\s+([0-9a-f]+)\s)");
  // Only LOAD lines match. The offset and physical address are skipped; the virtual address, file
  // size, memory size, three flag characters and alignment are captured.
  static const std::regex segmentLine(
      R"(^\s*LOAD\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.{3})\s+0x([0-9a-f]+))");
  static const std::regex mappingLine(R"(^\s*(\d\d)\s{2,}(.*)$)");
  std::istringstream lines(output);
  std::string line;
  bool inMapping = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.find("Section to Segment mapping") != std::string::npos) inMapping = true;
    // Warning and error lines are tested first, so they never count as data even where a pattern
    // would match.
    if (line.find("Warning") != std::string::npos || line.find("Error") != std::string::npos) {
      view.complaints += line + "\n";
    } else if (std::regex_search(line, m, typeLine)) {
      view.type = m[1];
    } else if (std::regex_search(line, m, entryLine)) {
      view.entry = hex(m[1]);
    } else if (std::regex_search(line, m, sectionLine)) {
      // Index 0 is the null section, left out of the view.
      if (m[1] != "0") view.sections.push_back({m[2], m[3], hex(m[4]), hex(m[5])});
    } else if (std::regex_search(line, m, segmentLine)) {
      view.segments.push_back({hex(m[1]), hex(m[2]), hex(m[3]), trim(m[4]), hex(m[5]), {}});
    } else if (inMapping && std::regex_search(line, m, mappingLine)) {
      const auto index = std::stoul(m[1]);
      std::istringstream names(m[2].str());
      std::string name;
      while (names >> name) {
        // Mapping numbers count every program header but only LOAD ones are kept, so a number past
        // the kept segments is dropped.
        if (index < view.segments.size()) view.segments[index].sections.push_back(name);
      }
    }
  }
  return view;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vexor::elftest
