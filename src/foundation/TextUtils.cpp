#include "foundation/TextUtils.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

namespace vexor {
namespace {

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts
// none (a continuation byte or 0xF8 and above).
size_t sequenceLength(unsigned char byte) {
  if (byte < 0x80) return 1;
  if ((byte & 0xE0) == 0xC0) return 2;
  if ((byte & 0xF0) == 0xE0) return 3;
  if ((byte & 0xF8) == 0xF0) return 4;
  return 0;
}

// One or more index tags ("[2]", " [10]") up to the end of a line.
const boost::regex& matchSuffix() {
  static const boost::regex pattern(R"((.*?)(?: *\[[0-9]+\])+$)");
  return pattern;
}

const boost::regex& reservedFilename() {
  static const boost::regex pattern("COM[1-9]|PRN", boost::regex::perl | boost::regex::icase);
  return pattern;
}

const char* const superscriptDigits[] = {"&#8304;", "&#185;",  "&#178;",  "&#179;",  "&#8308;",
                                         "&#8309;", "&#8310;", "&#8311;", "&#8312;", "&#8313;"};
const char* const subscriptDigits[] = {"&#8320;", "&#8321;", "&#8322;", "&#8323;", "&#8324;",
                                       "&#8325;", "&#8326;", "&#8327;", "&#8328;", "&#8329;"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "." and ".." name a folder, not a file: they become the empty name.
void dropFolderReference(std::string& name) {
  if (name == "." || name == "..") name.clear();
}

}  // namespace

std::string toCheckedString(const char* text) { return text == nullptr ? std::string() : std::string(text); }

bool toRawByteArray(std::string_view text, std::span<unsigned char> buffer) {
  if (buffer.empty()) return false;
  const size_t room = buffer.size() - 1;
  const size_t n = std::min(room, text.size());
  std::copy_n(text.begin(), n, buffer.begin());
  buffer[n] = 0;
  return buffer.size() > 1 && text.size() <= room;
}

bool isInList(const std::string& list, const std::string& item) {
  std::vector<std::string> pieces;
  boost::algorithm::split(pieces, list, boost::algorithm::is_any_of(","));
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    if (boost::algorithm::iequals(boost::algorithm::trim_copy(piece), item)) return true;
  }
  return false;
}

std::string replaceUnit(const std::string& label, const std::string& unit, const std::string& newUnit) {
  const boost::regex withUnit(R"((.*?) *\(\Q)" + unit + R"(\E\)(.*))");
  boost::smatch parts;
  if (boost::regex_match(label, parts, withUnit)) {
    // Assembled from the groups, not through a format text: "$" and "\" in
    // the new unit are plain characters.
    const std::string relabelled = parts.str(1) + " (" + newUnit + ")" + parts.str(2);
    return boost::regex_replace(relabelled, matchSuffix(), "$1");
  }
  return boost::regex_replace(label, matchSuffix(), "$1") + " (" + newUnit + ")";
}

bool isValidUtf8(std::string::const_iterator begin, std::string::const_iterator end) {
  while (begin != end) {
    const size_t length = sequenceLength(static_cast<unsigned char>(*begin));
    if (length == 0) return false;
    ++begin;
    for (size_t i = 1; i < length; ++i, ++begin) {
      if (begin == end || !isContinuationByte(static_cast<unsigned char>(*begin))) return false;
    }
  }
  return true;
}

bool isValidUtf8(const std::string& text) { return isValidUtf8(text.begin(), text.end()); }

bool isPureAscii(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void truncateUtf8Safe(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  auto byteAt = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (limit == 0 || !isContinuationByte(byteAt(limit))) {
    text.resize(limit);
    return;
  }
  // The cut falls inside a sequence: find the byte that leads it.
  size_t lead = limit - 1;
  while (isContinuationByte(byteAt(lead))) {
    if (lead == 0) {
      text.resize(limit);
      return;
    }
    --lead;
  }
  const size_t length = sequenceLength(byteAt(lead));
  text.resize(length > 1 && limit - lead < length ? lead : limit);
}

namespace {

// The length of the well-formed sequence at `at`, or 0; `valid` receives the
// length of its longest well-formed prefix, the maximal subpart to replace.
// The second byte's range depends on the lead (the table of well-formed
// byte sequences): it excludes overlong forms, surrogates and values above
// U+10FFFF.
size_t wellFormedLength(const std::string& text, size_t at, size_t& valid) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  valid = 0;
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  valid = 1;
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    ++valid;
  }
  return length;
}

}  // namespace

void replaceInvalidUtf8(std::string& text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string repaired;
  size_t at = 0;
  size_t copied = 0;  // text before this index is in `repaired` already
  while (at < text.size()) {
    size_t valid = 0;
    const size_t length = wellFormedLength(text, at, valid);
    if (length != 0) {
      at += length;
      continue;
    }
    repaired.append(text, copied, at - copied).append(replacement);
    at += std::max<size_t>(valid, 1);
    copied = at;
  }
  if (copied == 0) return;  // nothing was ill-formed
  repaired.append(text, copied, std::string::npos);
  text = std::move(repaired);
}

void sanitizeFilename(std::string& name) {
  for (const char* unwanted : {"../", "/", "..\\", "\\", ":", "*", "?", "\"", "|"}) {
    boost::algorithm::erase_all(name, unwanted);
  }
  dropFolderReference(name);
}

void sanitizeInvalidFilename(std::string& name) {
  sanitizeFilename(name);
  const boost::filesystem::path path(name);
  if (boost::regex_match(path.stem().string(), reservedFilename())) name = path.extension().string();
  dropFolderReference(name);  // "PRN." leaves its extension "."
}

std::string toSuperscript(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (isDigit(c)) {
      result += superscriptDigits[c - '0'];
    } else if (c == '+') {
      result += "&#8314;";
    } else if (c == '-') {
      result += "&#8315;";
    } else if (c == '.') {
      result += "&#183;";
    }
  }
  return result;
}

std::string toSubscript(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (isDigit(c)) result += subscriptDigits[c - '0'];
  }
  return result;
}

std::string toSubscript(long number) { return toSubscript(std::to_string(number)); }

}  // namespace vexor
