/*
 * Reads, prints and packs calendar versions. Text is split at dots into up to three parts. The
 * decimal YYMMBBBBB form and the binary 8/8/16-bit form each cut every field down so the packed
 * number fits 32 bits. The matching from functions unpack the fields from the same digit or bit
 * positions.
 */
#include "foundation/CalVer.h"

#include "foundation/Exception.h"
#include "foundation/TessoraVersion.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>

namespace vexor {
namespace {

constexpr std::size_t shortHashLength = 12;

// The number of a version part by Boost's lexical conversion, which also
// takes one leading sign; false when the part is not such a number.
bool readPart(std::string_view part, std::uint64_t& number) {
  return boost::conversion::try_lexical_convert(part.data(), part.size(), number);
}

}  // namespace

CalVer::CalVer(std::string_view text) : triple_(extractVersionTriple(text)) {}

VersionTriple extractVersionTriple(std::string_view text) {
  VersionTriple triple{};
  std::size_t begin = 0;
  for (std::size_t index = 0; index < triple.size(); ++index) {
    // find returns npos when no dot is left, and min maps that to text.size(), so the last part
    // runs to the end; "24.4" reads 24, then 4, and build stays 0.
    const std::size_t end = std::min(text.find('.', begin), text.size());
    // An empty part, as in "24..9" or after a trailing dot, does not read and makes the whole
    // triple zero.
    if (!readPart(text.substr(begin, end - begin), triple[index])) return {};
    if (end == text.size()) break;  // fewer than three parts: the rest stay 0
    begin = end + 1;
  }
  return triple;
}

bool isSet(const VersionTriple& triple) {
  return triple[0] != 0 || triple[1] != 0 || triple[2] != 0;
}

bool isSet(const CalVer& version) { return isSet(version.triple()); }

std::string toString(const VersionTriple& triple) {
  return std::to_string(triple[0]) + "." + std::to_string(triple[1]) + "." +
         std::to_string(triple[2]);
}

std::string toString(const CalVer& version) { return toString(version.triple()); }

std::ostream& operator<<(std::ostream& out, const CalVer& version) {
  return out << toString(version);
}

std::uint32_t asDecimal(const CalVer& version) {
  // Example: 2024.4.9 gives 24 * 100 + 4 = 2404, then 2404 * 100000 + 9 = 240400009; the largest
  // result, 999999999, fits 32 bits.
  const std::uint64_t yearMonth = (version.year() % 100) * 100 + version.month() % 100;
  return static_cast<std::uint32_t>(yearMonth * 100000 + version.build() % 100000);
}

CalVer fromDecimal(std::uint32_t number) {
  // The inverse of asDecimal: 240400009 / 10000000 = 24, 240400009 / 100000 % 100 = 4, 240400009 %
  // 100000 = 9.
  return CalVer((number / 10000000) % 100, (number / 100000) % 100, number % 100000);
}

CalVer fromDecimal(const std::string& text) {
  if (text.empty()) return CalVer();
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoul sets errno only on overflow, so a stale ERANGE from earlier code would otherwise
  // reject a good number.
  errno = 0;
  const unsigned long number = std::strtoul(begin, &end, 10);
  if (end == begin || errno == ERANGE) {
    VX_THROW(Exception("Invalid revision '" + text + "'."));
  }
  return fromDecimal(static_cast<std::uint32_t>(number));  // modulo 2^32
}

std::uint32_t asBinary(const CalVer& version) {
  // Example: 24.4.9 packs to 0x18040009; a year of 300 keeps only its low byte, 44.
  return static_cast<std::uint32_t>((version.year() & 0xFF) << 24 |
                                    (version.month() & 0xFF) << 16 | (version.build() & 0xFFFF));
}

CalVer fromBinary(std::uint32_t number) {
  return CalVer(number >> 24, (number >> 16) & 0xFF, number & 0xFFFF);
}

CalVer getTessoraVersion() { return TessoraVersion::version; }

std::string getTessoraVersionWithCommitHash() {
  return std::string(TessoraVersion::fullVersion) + " (" +
         std::string(TessoraVersion::commitHash.substr(0, shortHashLength)) + ")";
}

}  // namespace vexor
