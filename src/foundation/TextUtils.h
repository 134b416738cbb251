#pragma once
// Small text utilities of the utility layer. Functions that rewrite a string
// take it by non-constant reference and return nothing; those that derive a
// new text return it.

#include <span>
#include <string>
#include <string_view>

namespace vexor {

// A copy of the text; the empty string for a null pointer.
std::string toCheckedString(const char* text);

// Copies the text into the buffer with a terminating zero byte, cutting it to
// fit. True when the whole text fitted; a buffer of size 0 receives nothing.
bool toRawByteArray(std::string_view text, std::span<unsigned char> buffer);

// Whether the comma-separated list holds the item: pieces are stripped of
// white space and compared ignoring letter case; empty pieces are dropped.
bool isInList(const std::string& list, const std::string& item);

// Puts a new unit in place of the parenthesised old one in a label such as
// "Amplitude (V) [2]" and drops trailing index tags; a label without the old
// unit gets the new unit appended. Both units are taken literally.
std::string replaceUnit(const std::string& label, const std::string& unit, const std::string& newUnit);

// Structural UTF-8 check (lead and continuation bytes only; overlong forms and
// surrogates pass).
bool isValidUtf8(std::string::const_iterator begin, std::string::const_iterator end);
bool isValidUtf8(const std::string& text);

// No byte at or above 0x80.
bool isPureAscii(const std::string& text);

// Shortens the text to at most `limit` bytes without leaving a partial UTF-8
// character at the end.
void truncateUtf8Safe(std::string& text, size_t limit);

// Puts U+FFFD in place of every ill-formed UTF-8 sequence: each maximal
// subpart of one is replaced once (overlong forms, surrogates and code points
// above U+10FFFF included), the way a strict decoder with replacement does,
// so that the text decodes anywhere.
void replaceInvalidUtf8(std::string& text);

// Removes path separators, parent references and the characters : * ? " |;
// a name left as "." or ".." becomes empty.
void sanitizeFilename(std::string& name);

// sanitizeFilename, then a name whose stem is a reserved device name (COM1 to
// COM9, PRN; any letter case) is reduced to its extension (never "." or "..").
void sanitizeInvalidFilename(std::string& name);

// Decimal character references of the superscript forms of digits, signs and
// the decimal point; other characters are dropped.
std::string toSuperscript(const std::string& text);

// Decimal character references of the subscript forms of digits; every other
// character, the minus sign included, is dropped.
std::string toSubscript(const std::string& text);
std::string toSubscript(long number);

}  // namespace vexor
