#pragma once
// A calendar version (year, month, build) and its text, decimal and binary
// forms; the image's version records carry the binary form.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vexor {

// Year, month and build, in this order. A plain triple shares the text form
// and the set test with CalVer.
using VersionTriple = std::array<std::uint64_t, 3>;

class CalVer {
 public:
  constexpr CalVer() = default;
  constexpr CalVer(std::uint64_t year, std::uint64_t month, std::uint64_t build)
      : triple_{year, month, build} {}
  explicit constexpr CalVer(const VersionTriple& triple) : triple_(triple) {}
  // The version read by extractVersionTriple: (0, 0, 0) when unreadable.
  explicit CalVer(std::string_view text);

  constexpr std::uint64_t year() const { return triple_[0]; }
  constexpr std::uint64_t month() const { return triple_[1]; }
  constexpr std::uint64_t build() const { return triple_[2]; }
  constexpr const VersionTriple& triple() const { return triple_; }

  friend constexpr bool operator==(const CalVer&, const CalVer&) = default;
  // Year, then month, then build: the first difference decides.
  friend constexpr bool operator<(const CalVer& a, const CalVer& b) {
    return a.triple_ < b.triple_;
  }

 private:
  VersionTriple triple_{};
};

// Splits the text at every "." and reads the first three parts (missing ones
// are 0) as unsigned 64-bit decimals, each digits with at most one leading
// sign ("-" negates modulo 2^64). Any part that does not read, an empty one
// included, makes the whole version (0, 0, 0); it never throws.
VersionTriple extractVersionTriple(std::string_view text);

// True when any of the three numbers is not 0.
bool isSet(const CalVer& version);
bool isSet(const VersionTriple& triple);

// "year.month.build" in decimal without leading zeros, e.g. 24.4.9.
std::string toString(const CalVer& version);
std::string toString(const VersionTriple& triple);
std::ostream& operator<<(std::ostream& out, const CalVer& version);

// YYMMBBBBB: two digits of year, two of month, five of build; higher digits
// are dropped.
std::uint32_t asDecimal(const CalVer& version);
CalVer fromDecimal(std::uint32_t number);
// The decimal form as text, read like strtoul (leading blanks and a sign
// allowed, reading stops at the first non-digit) and taken modulo 2^32; the
// empty text is (0, 0, 0). Throws Exception "Invalid revision '<text>'." when
// no number is found or it overflows.
CalVer fromDecimal(const std::string& text);

// Bits 31-24 year, 23-16 month, 15-0 build; higher bits are dropped.
std::uint32_t asBinary(const CalVer& version);
CalVer fromBinary(std::uint32_t number);

// The version of this build, the numbers of TessoraVersion::fullVersion.
CalVer getTessoraVersion();
// TessoraVersion::fullVersion (two-digit month), " (", the first 12
// characters of the commit hash, ")".
std::string getTessoraVersionWithCommitHash();

}  // namespace vexor
