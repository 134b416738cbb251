/*
 * Tests the text escaping helpers. It covers the percent-encoding round trip through linkToQuery
 * and queryToLink, entity name and number conversions, and base64. It also covers JSON and XML
 * escaping and unescaping done in place, including UTF-16 surrogate pairs, and truncation that
 * never splits a reference. Table rows are shared through Row, and expectInPlace applies a
 * mutating operation to a copy of each input. Round trips also run over every byte value and over
 * fixed-seed random strings.
 */
#include "foundation/EscapeUtils.h"

#include <gtest/gtest.h>

#include <random>

using namespace vexor;

namespace {

// One table row: the text given and what the operation must turn it into.
struct Row {
  std::string input;
  std::string expected;
};

// Applies an in-place operation to a copy of each row's input.
template <typename Operation>
void expectInPlace(const std::vector<Row>& rows, Operation operation) {
  for (const auto& row : rows) {
    // The operations change their argument, and the rows are const, so each works on its own copy.
    std::string text = row.input;
    operation(text);
    EXPECT_EQ(text, row.expected) << "input: " << row.input;
  }
}

// Every byte value, so that round trips cover control characters and bytes
// from 0x80 too.
std::string allBytes() {
  std::string text;
  // Each value 0 through 255 appears once, including NUL and bytes from 0x80.
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  return text;
}

}  // namespace

TEST(EscapeUtilsTest, LinkToQueryAndBack) {
  // Space, tab, CR, LF and the listed punctuation become uppercase %XX. Letters, digits, -._~,
  // bytes from 0x80 and the byte 0x01 pass through unchanged, and a literal '%' becomes %25.
  const std::vector<Row> rows = {
      {"a b", "a%20b"},
      {"x/y?z=1&w=2", "x%2Fy%3Fz%3D1%26w%3D2"},
      {"\n", "%0A"},
      {"100%", "100%25"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\t\r\"#$+,:;<>@[\\]^`{|}", "%09%0D%22%23%24%2B%2C%3A%3B%3C%3E%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"-._~Az09\x01", "-._~Az09\x01"},
  };
  for (const auto& row : rows) EXPECT_EQ(linkToQuery(row.input), row.expected) << row.input;

  // A fixed seed keeps the random strings the same on every run.
  std::mt19937 random(7);
  // "%%41%4" checks that text already full of percent signs comes back unchanged once it is
  // encoded and decoded.
  std::vector<std::string> texts = {"", allBytes(), "%%41%4"};
  for (int i = 0; i < 50; ++i) {
    // Lengths run from 0 to 39 bytes, each byte drawn from the full 0 to 255 range.
    std::string text(random() % 40, '\0');
    for (auto& c : text) c = static_cast<char>(random() % 256);
    texts.push_back(text);
  }
  // Encoding every '%' as %25 lets decoding recover the exact original, even for text that looks
  // escaped.
  for (const auto& text : texts) EXPECT_EQ(queryToLink(linkToQuery(text)), text);
}

TEST(EscapeUtilsTest, QueryToLinkDecodesAnyTwoHexDigits) {
  // Hex digits decode in either case. A '%' without two hex digits after it stays literal, so
  // "%%41" keeps the first '%' and decodes the rest to "%A". "%e9x" yields one raw byte followed
  // by 'x'.
  const std::vector<Row> rows = {
      {"%41%2b%2B", "A++"}, {"%4", "%4"}, {"abc%", "abc%"}, {"%zz%41", "%zzA"}, {"%%41", "%A"}, {"%e9x", "\xE9x"},
  };
  for (const auto& row : rows) EXPECT_EQ(queryToLink(row.input), row.expected) << row.input;
}

TEST(EscapeUtilsTest, EntityTables) {
  // An escaped "&amp;" in front of a name is resolved first, so "&amp;lt;" becomes the decimal
  // reference "&#60;".
  EXPECT_EQ(entityNameToNumber("&amp;lt;"), "&#60;");
  EXPECT_EQ(entityNameToNumber("&amp;deg;"), "&#176;");
  EXPECT_EQ(entityNameToNumber("&Omega; &deg;"), "&#937; &#176;");
  EXPECT_EQ(entityNameToNumber("&Theta;&plusmn;&gt;"), "&#952;&#177;&#62;");
  // A name missing from the table, here the lowercase form, is left as written.
  EXPECT_EQ(entityNameToNumber("&omega;"), "&omega;");
  // Numeric references map to plain ASCII approximations: &#8201; to a space, &#956; to 'u',
  // &#178; to ^2, &#8486; to Ohm and &#8722; to '-'.
  EXPECT_EQ(entityNumberToTxt("10&#8201;&#956;s"), "10 us");
  EXPECT_EQ(entityNumberToTxt("m&#178;&#179; 5&#8486; &#43;&#8722;&#215; &#60;&#62;&#38;"), "m^2^3 5Ohm +-x <>&");
}

TEST(EscapeUtilsTest, Base64) {
  // Three bytes give four characters. "ab" has 16 bits, padded to 18, giving three characters and
  // one '='. "a" gives two characters and "==". The four-byte row needs an explicit length to keep
  // its trailing NUL.
  const std::vector<Row> rows = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
                                 {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\xFD\x00", 4), "//79AA=="}};
  for (const auto& row : rows) {
    EXPECT_EQ(base64::encode(std::vector<unsigned char>(row.input.begin(), row.input.end())), row.expected);
  }
  // 0xFB 0xFF reaches the last two alphabet characters, '+' and '/'.
  EXPECT_EQ(base64::encode({0xFB, 0xFF}), "+/8=");
}

TEST(EscapeUtilsTest, EscapeStringForJson) {
  // A raw quote becomes a backslash plus "&#0034;". Any entity form of a quote keeps its form and
  // gains a backslash: named in either case, decimal with or without padding, or hex with either
  // x. Backslashes double, and tab, newline, backspace, form feed and CR become letter escapes.
  // Other control bytes, '/', bytes from 0x80 and other entities stay as they are.
  expectInPlace(
      {
          {"\"", "\\&#0034;"},
          {"&quot;", "\\&quot;"},
          {"&QUOT; &#34; &#0034; &#x22; &#X0022;", "\\&QUOT; \\&#34; \\&#0034; \\&#x22; \\&#X0022;"},
          {"a\\b", "a\\\\b"},
          {"\t", "\\t"},
          {"\n\b\f\r", "\\n\\b\\f\\r"},
          {"\x01/\xC3\xA9", "\x01/\xC3\xA9"},
          {"&#35; &amp;", "&#35; &amp;"},
      },
      escapeStringForJson);
}

TEST(EscapeUtilsTest, XmlEscaping) {
  // Bare '&', '<' and '>' are escaped, but '&amp;', decimal references, lowercase hex references
  // and '&quot;' already count as escaped. Uppercase "&#X" and "&apos;" are not recognised, so
  // their '&' is escaped. Quotes stay unescaped.
  expectInPlace(
      {
          {"a & b < c", "a &amp; b &lt; c"},
          {"&amp; &#65; &#x41; &quot;", "&amp; &#65; &#x41; &quot;"},
          {"&#X41;", "&amp;#X41;"},
          {"&apos; x>y \"'", "&amp;apos; x&gt;y \"'"},
          {"&&lt;", "&amp;&lt;"},
      },
      xmlEscapeCritical);
  // Each byte from 0x80 becomes a decimal reference to that byte's own value, so a two-byte UTF-8
  // sequence becomes two references. ASCII, including '<' and '>', is untouched.
  expectInPlace({{"a\xC3\xA9", "a&#195;&#169;"}, {"plain <ascii>", "plain <ascii>"}, {"\x80\xFF", "&#128;&#255;"}},
                xmlEscapeUtf8Critical);
}

TEST(EscapeUtilsTest, XmlUnescape) {
  // Decimal and lowercase hex references decode to UTF-8. A value above U+10FFFF is dropped
  // entirely, and a lone or separated surrogate is re-escaped as "&amp;...". Uppercase "&#X" and a
  // reference without its ';' stay as written.
  expectInPlace(
      {
          {"&#65;&#x42;", "AB"},
          {"&#xE9;", "\xC3\xA9"},
          {"&#x20AC;&#128512;", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
          {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},
          {"&#xD83D;x&#xDE00;", "&amp;#xD83D;x&amp;#xDE00;"},
          {"&#xD800;", "&amp;#xD800;"},
          {"&#xD800;&#65;", "&amp;#xD800;A"},
          {"&#1114112;", ""},
          {"&#99999999999;", ""},  // reads as INT_MAX, above U+10FFFF
          {"&#10;", "\n"},
          {"&#0;", std::string(1, '\0')},  // control characters decode; only new references stay escaped
          {"&#38;#1;", "&amp;#1;"},
          {"&#38;#65;", "&#65;"},
          {"&#X41;", "&#X41;"},
          {"&#65", "&#65"},
          {"no references", "no references"},
      },
      xmlUnescape);
  // xmlUnescapeCopy returns the decoded text instead of changing its argument.
  EXPECT_EQ(xmlUnescapeCopy("a&#x62;c"), "abc");
}

// Only a high surrogate directly followed by a low one forms a character;
// any other adjacent pair keeps the first reference as written and lets the
// second start a pair of its own.
TEST(EscapeUtilsTest, XmlUnescapePairsOnlyHighThenLowSurrogates) {
  // A pair combines as ((high - 0xD800) << 10) + (low - 0xDC00) + 0x10000. For D83D and DE00 that
  // is 0xF400 + 0x200 + 0x10000 = 0x1F600, written as four UTF-8 bytes.
  expectInPlace(
      {
          {"&#xDE00;&#xD83D;", "&amp;#xDE00;&amp;#xD83D;"},                // low then high
          {"&#xD83D;&#xD83D;", "&amp;#xD83D;&amp;#xD83D;"},                // two high
          {"&#xDC00;&#xDC00;", "&amp;#xDC00;&amp;#xDC00;"},                // two low
          {"&#xDE00;&#xD83D;&#xDE00;", "&amp;#xDE00;\xF0\x9F\x98\x80"},     // the second begins the pair
          {"&#55357;&#56832;", "\xF0\x9F\x98\x80"},                         // decimal form
          {"&#xDBFF;&#xDFFF;", "\xF4\x8F\xBF\xBF"},                         // U+10FFFF
      },
      xmlUnescape);
}

// truncateXmlSafe shortens text to at most limit bytes and moves the cut back to before a
// reference's '&' when the cut would fall inside that reference. It also never cuts inside a UTF-8
// sequence.
TEST(EscapeUtilsTest, TruncateXmlSafe) {
  struct Case {
    std::string text;
    size_t limit;
    std::string expected;
  };
  // With limit 4, "ab&amp;cd" would end "ab&a", so it drops to "ab"; limit 7 fits "ab&amp;"
  // exactly. In "AT&T" the '&' begins no reference, so "AT&" is kept. Limit 0 empties the text,
  // and any limit at or past the length keeps it whole.
  const Case cases[] = {
      {"ab&amp;cd", 4, "ab"},
      {"ab&amp;cd", 7, "ab&amp;"},
      {"a&gt;b", 4, "a"},
      {"AT&T &amp; more", 3, "AT&"},
      {"x &lt;", 2, "x "},
      {"x &lt;", 0, ""},
      {"x &lt;", 6, "x &lt;"},
      {"x &lt;", 60, "x &lt;"},
      {"a&#x1F600;b", 9, "a"},
      {"a&apos;", 3, "a"},
      {"a\xC3\xA9", 2, "a"},  // no reference: the UTF-8 cut
  };
  for (const auto& c : cases) {
    // The function truncates in place, so each case gets its own copy.
    std::string text = c.text;
    truncateXmlSafe(text, c.limit);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.limit;
  }
}
