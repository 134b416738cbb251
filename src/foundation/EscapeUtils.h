#pragma once
// Escaping and encoding of texts: percent escapes for links, HTML/XML
// character references, JSON string content with quotes written as XML
// references, XML text, base64, and a cut that never splits a reference.
// Functions that rewrite a string take it by non-constant reference and
// return nothing; those that derive a new text return it.

#include <cstddef>
#include <string>
#include <vector>

namespace vexor {

// Percent-escapes the 27 characters that have a meaning in a link (blank,
// '%', '&', '/', '?', ... and line breaks and tabs); every other byte passes.
std::string linkToQuery(const std::string& text);

// Decodes every '%' followed by two hexadecimal digits (either case); any
// other '%' passes unchanged. Inverts linkToQuery.
std::string queryToLink(const std::string& text);

// Named entities of units and comparisons (&Omega;, &deg;, &lt; ...) to
// numeric references; an escaped ampersand is unescaped first.
std::string entityNameToNumber(const std::string& text);

// The numeric references of units and signs (thin space, squares, micro,
// ohm, minus ...) to plain ASCII text.
std::string entityNumberToTxt(const std::string& text);

namespace base64 {
// Base64 with the standard alphabet and '=' padding, without line breaks.
std::string encode(const std::vector<unsigned char>& bytes);
}  // namespace base64

// Escapes the text for the content of a JSON string, then writes each double
// quote, and each XML reference to one, behind a backslash, the quote itself
// as "&#0034;" (an escaped JSON quote once the XML is decoded).
void escapeStringForJson(std::string& text);

// Escapes '<', '>' and every '&' that does not already begin &gt; &lt; &amp;
// &quot; or a numeric reference.
void xmlEscapeCritical(std::string& text);

// Writes every byte from 0x80 as a three-digit decimal reference, byte by
// byte.
void xmlEscapeUtf8Critical(std::string& text);

// Decodes numeric character references to UTF-8, joining a high surrogate
// with the low one that directly follows it. References that would decode to
// a control character or a lone surrogate are kept escaped ("&amp;#1;");
// values above U+10FFFF disappear.
void xmlUnescape(std::string& text);
std::string xmlUnescapeCopy(std::string text);

// Shortens the text to at most `limit` bytes without cutting a character
// reference or a UTF-8 character.
void truncateXmlSafe(std::string& text, size_t limit);

}  // namespace vexor
