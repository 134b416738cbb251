/*
 * Converts text between plain, percent-encoded, XML-referenced, JSON-escaped and Base64 forms.
 * Ordered replacement tables drive the entity and control-character rewrites through replaceAll,
 * while a byte-indexed table built once from percentEscapes drives linkToQuery. xmlUnescape finds
 * numeric references by regex and decodes them to UTF-8, pairing adjacent surrogate references
 * through decodeSurrogate. It then re-escapes every numeric reference in the result that would
 * read as a control character or lone surrogate. The regexes are function-local statics compiled
 * on first use.
 */
#include "foundation/EscapeUtils.h"

#include "foundation/TextUtils.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <span>
#include <utility>

namespace vexor {
namespace {

// Both strings are matched and inserted literally, with no pattern syntax.
struct Replacement {
  const char* search;
  const char* replacement;
};

// Order matters: the escaped ampersand goes first, so a doubly escaped name
// ("&amp;deg;") still ends as a number.
const Replacement entityNames[] = {
    {"&amp;", "&"},       {"&Omega;", "&#937;"}, {"&deg;", "&#176;"}, {"&Theta;", "&#952;"},
    {"&plusmn;", "&#177;"}, {"&lt;", "&#60;"},     {"&gt;", "&#62;"},
};

// Rows run in order, each on the previous result, so "&#38;#60;" ends as "&#60;": no contiguous
// "&#60;" exists when that row runs, and only the later "&#38;" row creates one.
const Replacement entityNumbers[] = {
    {"&#8201;", " "}, {"&#178;", "^2"},   {"&#179;", "^3"}, {"&#956;", "u"},  {"&#60;", "<"},  {"&#62;", ">"},
    {"&#38;", "&"},   {"&#8486;", "Ohm"}, {"&#43;", "+"},   {"&#8722;", "-"}, {"&#215;", "x"},
};

// Each search is one character and percentEscapeOf indexes by its first byte; '%' is included so a
// literal '%' survives decoding by queryToLink.
const Replacement percentEscapes[] = {
    {"\n", "%0A"}, {"\t", "%09"}, {"\r", "%0D"}, {" ", "%20"}, {"\"", "%22"}, {"#", "%23"}, {"$", "%24"},
    {"%", "%25"},  {"&", "%26"},  {"+", "%2B"},  {",", "%2C"}, {"/", "%2F"},  {":", "%3A"}, {";", "%3B"},
    {"<", "%3C"},  {"=", "%3D"},  {">", "%3E"},  {"?", "%3F"}, {"@", "%40"},  {"[", "%5B"}, {"\\", "%5C"},
    {"]", "%5D"},  {"^", "%5E"},  {"`", "%60"},  {"{", "%7B"}, {"|", "%7C"},  {"}", "%7D"},
};

// The escape of each byte, null for a byte that passes unchanged.
const std::array<const char*, 256>& percentEscapeOf() {
  // Bytes with no row, including every byte from 0x80 up, keep a null entry and are copied
  // unchanged.
  static const auto table = [] {
    std::array<const char*, 256> escapes{};
    for (const auto& row : percentEscapes) escapes[static_cast<unsigned char>(row.search[0])] = row.replacement;
    return escapes;
  }();
  return table;
}

// Each row replaces every occurrence in the output of the rows before it, so the order within a
// table decides the result.
std::string replaceAll(std::string text, std::span<const Replacement> table) {
  for (const auto& row : table) boost::algorithm::replace_all(text, row.search, row.replacement);
  return text;
}

// Assumes a hex digit; callers check it first with isHexDigit or a regex. 'B' gives 'b' - 'a' + 10
// = 11.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

const boost::regex& numericReference() {
  static const boost::regex pattern("&#x[0-9a-fA-F]+;|&#[0-9]+;");
  return pattern;
}

const boost::regex& bareAmpersand() {
  static const boost::regex pattern("&(?![gl]t;|amp;|quot;|#[0-9]+;|#x[0-9a-fA-F]+;)");
  return pattern;
}

const boost::regex& anyReference() {
  static const boost::regex pattern("&#x[0-9a-fA-F]+;|&#[0-9]+;|&amp;|&lt;|&gt;|&quot;|&apos;");
  return pattern;
}

const boost::regex& quoteReference() {
  static const boost::regex pattern("&((#0*34)|(#x0*22)|(quot));", boost::regex::perl | boost::regex::icase);
  return pattern;
}

using Iterator = std::string::const_iterator;

// The value of one matched numeric reference ("&#65;" or "&#x41;"); a value
// too large for an int reads as INT_MAX, as a stream would read it.
int xmlEscapeSeqToInt(Iterator first, Iterator last) {
  // The regex admits only lowercase 'x'. The loop skips "&#" or "&#x" and stops before ';':
  // "&#x41;" gives 4*16+1 = 65. Clamping after each digit keeps the long long from overflowing on
  // long digit runs.
  const bool hex = first[2] == 'x';
  const int base = hex ? 16 : 10;
  long long value = 0;
  for (auto it = first + (hex ? 3 : 2); it != last - 1; ++it) {
    value = std::min<long long>(value * base + hexValue(*it), INT_MAX);
  }
  return static_cast<int>(value);
}

int referenceValue(const boost::smatch& match) { return xmlEscapeSeqToInt(match[0].first, match[0].second); }

bool isSurrogate(int value) { return value >= 0xD800 && value <= 0xDFFF; }
bool isHighSurrogate(int value) { return value >= 0xD800 && value <= 0xDBFF; }
bool isLowSurrogate(int value) { return value >= 0xDC00 && value <= 0xDFFF; }

// Values that must stay escaped after decoding: control characters and lone
// surrogates.
bool isMalicious(int value) { return value < 32 || isSurrogate(value); }

// Appends the UTF-8 encoding of a code point; a surrogate or a value above
// U+10FFFF adds nothing.
void appendUtf8(std::string& out, int value) {
  const auto v = static_cast<unsigned>(value);
  if (isSurrogate(value) || v > 0x10FFFF) return;
  // For U+00E9 (233): 233 >> 6 = 3 gives 0xC3, and 233 & 0x3F = 0x29 gives 0xA9.
  if (v <= 0x7F) {
    out += static_cast<char>(v);
  } else if (v <= 0x7FF) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
}

// Decoding can make new references ("&#38;#1;" gives "&#1;"); those that
// would read as a control character or a lone surrogate get their ampersand
// escaped.
void escapeMaliciousXmlEscapedSequences(std::string& text) {
  std::string out;
  auto position = text.cbegin();
  // Every numeric reference in the text is examined, not only those formed by decoding; "&#1;"
  // becomes "&amp;#1;", and any other reference is copied unchanged.
  for (boost::sregex_iterator it(text.cbegin(), text.cend(), numericReference()), end; it != end; ++it) {
    const auto& match = *it;
    out.append(position, match[0].first);
    if (isMalicious(referenceValue(match))) out += "&amp;";
    else out += '&';
    out.append(match[0].first + 1, match[0].second);
    position = match[0].second;
  }
  out.append(position, text.cend());
  text = std::move(out);
}

bool findReference(Iterator from, Iterator end, boost::smatch& match) {
  return boost::regex_search(from, end, match, numericReference());
}

// Decodes the surrogate reference `first` with what follows it, appends the
// result and returns where decoding goes on.
Iterator decodeSurrogate(const boost::smatch& first, Iterator end, std::string& out) {
  const int high = referenceValue(first);
  boost::smatch second;
  // With no later reference, the surrogate stays as written; the malicious pass escapes it
  // afterwards.
  if (!findReference(first[0].second, end, second)) {
    out.append(first[0].first, first[0].second);
    return first[0].second;
  }
  const int low = referenceValue(second);
  // A non-surrogate follower is decoded normally, and the first stays literal together with any
  // text between them.
  if (!isSurrogate(low)) {
    out.append(first[0].first, second[0].first);
    appendUtf8(out, low);
    return second[0].second;
  }
  if (second[0].first != first[0].second) {  // text between them: both stay as written
    out.append(first[0].first, second[0].second);
    return second[0].second;
  }
  if (isHighSurrogate(high) && isLowSurrogate(low)) {
    // With high 0xD83D (55357) and low 0xDE00 (56832): 55357*1024 + 56832 - 56613888 = 128512 =
    // U+1F600. The constant equals 0xD800*1024 + 0xDC00 - 0x10000.
    appendUtf8(out, high * 1024 + low - 56613888);
    return second[0].second;
  }
  // Not a pair in this order: the first stays as written, the second may
  // still begin a pair of its own.
  out.append(first[0].first, first[0].second);
  // Returning the second's start makes the caller's loop examine it again as a possible high half.
  return second[0].first;
}

}  // namespace

// "a b/c" gives "a%20b%2Fc".
std::string linkToQuery(const std::string& text) {
  const auto& escapes = percentEscapeOf();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (const char* escape = escapes[static_cast<unsigned char>(c)]) out += escape;
    else out += c;
  }
  return out;
}

// Both cases of hex digit are accepted, so "%2f" gives '/'. A '%' without two hex digits after it,
// as in "%zz" or a trailing "%2", is kept literally.
std::string queryToLink(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string entityNameToNumber(const std::string& text) { return replaceAll(text, entityNames); }

std::string entityNumberToTxt(const std::string& text) { return replaceAll(text, entityNumbers); }

namespace base64 {

// Each group of up to 3 bytes forms 24 bits that are read as four 6-bit indices, and positions
// past count+1 become '='. For "M" (0x4D), the group 0x4D0000 yields indices 19 and 16, giving
// "TQ==".
std::string encode(const std::vector<unsigned char>& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (count > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (count > 2) group |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) out += k <= count ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

}  // namespace base64

// Backslashes are doubled first so that the backslashes added later for quotes and controls are
// not doubled again. The regex step prefixes each quote reference (&quot;, &#34;, &#x22;, in any
// case and with leading zeros) with a backslash. The last step turns each literal quote, by then
// preceded by a backslash, into "&#0034;".
void escapeStringForJson(std::string& text) {
  boost::algorithm::replace_all(text, "\\", "\\\\");
  boost::algorithm::replace_all(text, "\"", "\\\"");
  const Replacement controls[] = {{"\n", "\\n"}, {"\b", "\\b"}, {"\f", "\\f"}, {"\r", "\\r"}, {"\t", "\\t"}};
  text = replaceAll(std::move(text), controls);
  text = boost::regex_replace(text, quoteReference(), R"(\\$&)");
  boost::algorithm::replace_all(text, "\"", "&#0034;");
}

void xmlEscapeCritical(std::string& text) {
  // The lookahead leaves an '&' that already starts lt, gt, amp, quot or a numeric reference, so
  // escaping twice does not double it. format_literal inserts "&amp;" verbatim.
  text = boost::regex_replace(text, bareAmpersand(), "&amp;", boost::regex_constants::format_literal);
  boost::algorithm::replace_all(text, "<", "&lt;");
  boost::algorithm::replace_all(text, ">", "&gt;");
}

void xmlEscapeUtf8Critical(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    char reference[8];
    // Each byte is encoded on its own, padded to three digits, so "é" (C3 A9) becomes
    // "&#195;&#169;"; the buffer holds the longest form, "&#255;", plus its terminator.
    std::snprintf(reference, sizeof reference, "&#%03d;", byte);
    out += reference;
  }
  text = std::move(out);
}

// Only numeric references are decoded here; named ones such as "&amp;" remain. A value above
// U+10FFFF, including the INT_MAX clamp, drops the reference, because appendUtf8 adds nothing for
// it.
void xmlUnescape(std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto position = text.cbegin();
  const auto end = text.cend();
  boost::smatch reference;
  while (findReference(position, end, reference)) {
    out.append(position, reference[0].first);
    const int value = referenceValue(reference);
    if (isSurrogate(value)) {
      position = decodeSurrogate(reference, end, out);
    } else {
      appendUtf8(out, value);
      position = reference[0].second;
    }
  }
  out.append(position, end);
  escapeMaliciousXmlEscapedSequences(out);
  text = std::move(out);
}

std::string xmlUnescapeCopy(std::string text) {
  xmlUnescape(text);
  return text;
}

void truncateXmlSafe(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  // This return is required: without it, limit - 1 below would wrap around.
  if (limit == 0) {
    text.clear();
    return;
  }
  // Only an '&' inside the kept part matters. With limit 5 and "ab&lt;c", the '&' is at 2 and the
  // match length is 4, so 2+4 = 6 > 5 and the text becomes "ab".
  const size_t ampersand = text.rfind('&', limit - 1);
  if (ampersand != std::string::npos) {
    boost::smatch match;
    const auto start = text.cbegin() + static_cast<std::ptrdiff_t>(ampersand);
    // A reference that reaches the limit goes whole.
    if (boost::regex_search(start, text.cend(), match, anyReference(), boost::match_continuous) &&
        ampersand + static_cast<size_t>(match.length(0)) > limit) {
      text.resize(ampersand);
      return;
    }
  }
  // No reference crosses the limit here, so only a multi-byte UTF-8 character can still be cut,
  // and truncateUtf8Safe handles that case.
  truncateUtf8Safe(text, limit);
}

}  // namespace vexor
