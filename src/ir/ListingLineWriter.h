#pragma once
// The listing line of one instruction record, written in place into room
// the caller made, and the mnemonic table it reads (which Assembler.cpp
// classifies commands by as well). Inline, with its tables, so that a
// listing of every record of a program (AWGAssemblerListing) writes each
// line without a call: nearly every line is a tab, a mnemonic and a few
// small numbers, copied whole from these tables.

#include "ir/Assembler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace vexor {
namespace listing {

struct MnemonicRow {
  const char* mnemonic;
  Assembler::Command command;
  int opcodeType;
  int cycles;
  int registerOrder;
};

// The mnemonic table of the core. wprf and wwvfq share one word.
inline constexpr MnemonicRow kMnemonics[] = {
    {"prf", Assembler::PRF, 3, 1, 3},       {"wprf", Assembler::WPRF, 4, 1, 0},
    {"wvf", Assembler::WVF, 3, 1, 3},       {"wvfi", Assembler::WVFI, 3, 1, 3},
    {"wvfs", Assembler::WVFS, 3, 1, 1},     {"wvfe", Assembler::WVFE, 4, 1, 1},
    {"wvfei", Assembler::WVFEI, 4, 1, 0},   {"wvfet", Assembler::WVFET, 4, 1, 1},
    {"wwvf", Assembler::WWVF, 4, 1, 0},     {"cwvf", Assembler::CWVF, 4, 1, 0},
    {"cwvfr", Assembler::CWVFR, 4, 1, 1},   {"brz", Assembler::BRZ, 4, 3, 1},
    {"brnz", Assembler::BRNZ, 4, 3, 1},     {"brgz", Assembler::BRGZ, 4, 3, 1},
    {"addi", Assembler::ADDI, 3, 1, 4},     {"addiu", Assembler::ADDIU, 3, 1, 4},
    {"addr", Assembler::ADDR, 3, 1, 3},     {"subr", Assembler::SUBR, 3, 1, 3},
    {"andi", Assembler::ANDI, 3, 1, 4},     {"andiu", Assembler::ANDIU, 3, 1, 4},
    {"andr", Assembler::ANDR, 3, 1, 3},     {"ori", Assembler::ORI, 3, 1, 4},
    {"oriu", Assembler::ORIU, 3, 1, 4},     {"orr", Assembler::ORR, 3, 1, 3},
    {"xnori", Assembler::XNORI, 3, 1, 4},   {"xnoriu", Assembler::XNORIU, 3, 1, 4},
    {"xnorr", Assembler::XNORR, 3, 1, 3},   {"ssl", Assembler::SSL, 3, 1, 3},
    {"ssr", Assembler::SSR, 3, 1, 3},       {"xorr", Assembler::XORR, 3, 1, 3},
    {"ld", Assembler::LD, 1, 1, 2},         {"st", Assembler::ST, 4, 1, 1},
    {"wtrig", Assembler::WTRIG, 3, 1, 3},   {"wtrigi", Assembler::WTRIGI, 4, 1, 0},
    {"jmp", Assembler::JMP, 4, 1, 0},       {"trap", Assembler::TRAP, 4, 1, 0},
    {"irpt", Assembler::IRPT, 4, 1, 0},     {"end", Assembler::END, 0, 0, 0},
    {"nop", Assembler::NOP, 3, 1, 0},       {"wwvfq", Assembler::WWVFQ, 4, 1, 0},
    {"sync", Assembler::SYNC, 4, 1, 0},     {"msg", Assembler::MSG, 0, 0, 0},
    {"err", Assembler::ERR, 0, 0, 0},
};

// The rows ordered by command word and, among rows sharing a word, by
// mnemonic: the first row of a word holds its first mnemonic by name. The
// classification functions run for every entry in every optimiser pass, so
// they bisect this index instead of walking the table.
// Room for the longest mnemonic: each index row also holds its mnemonic
// padded with zeros to this size, so that a listing line copies it as one
// word whatever its length.
inline constexpr std::size_t kMnemonicRoom = 8;

struct CommandRow {
  std::int32_t command;
  std::string_view mnemonic;
  std::size_t row;
  std::array<char, kMnemonicRoom> padded;
};

inline constexpr auto kByCommand = [] {
  std::array<CommandRow, std::size(kMnemonics)> index{};
  for (std::size_t i = 0; i < index.size(); ++i) {
    const std::string_view name = kMnemonics[i].mnemonic;
    index[i] = {kMnemonics[i].command, name, i, {}};
    for (std::size_t c = 0; c < name.size(); ++c) index[i].padded[c] = name[c];
  }
  std::sort(index.begin(), index.end(), [](const CommandRow& a, const CommandRow& b) {
    return a.command != b.command ? a.command < b.command : a.mnemonic < b.mnemonic;
  });
  return index;
}();

// The index rows whose words share a top byte lie together: where they
// start and how many there are, per top byte. Most bytes hold one word, the
// register-register group eight, so a lookup compares a word or a few.
struct TopByteGroup {
  std::uint8_t first = 0;
  std::uint8_t count = 0;
};

constexpr std::uint8_t topByte(std::int32_t command) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(command) >> 24);
}

inline constexpr auto kByTopByte = [] {
  static_assert(std::size(kMnemonics) < 256);
  std::array<TopByteGroup, 256> groups{};
  for (std::size_t i = kByCommand.size(); i-- > 0;) {
    TopByteGroup& group = groups[topByte(kByCommand[i].command)];
    group.first = static_cast<std::uint8_t>(i);
    ++group.count;
  }
  return groups;
}();

// The index row of a command word; rows sharing a word agree in every
// column but the mnemonic, and the first by mnemonic is found.
inline const CommandRow* findIndexRow(Assembler::Command command) {
  const TopByteGroup group = kByTopByte[topByte(command)];
  for (std::size_t i = group.first; i < std::size_t{group.first} + group.count; ++i) {
    if (kByCommand[i].command == command) return &kByCommand[i];
  }
  return nullptr;
}

// Widest text of a register operand: " R", a sign and ten digits, ",".
inline constexpr std::size_t kWidestRegister = 14;

// A whole operand field in one word: " R3," or " -12,", and its length.
// Nearly every operand of a listing is a small number: one copy from these
// tables writes its field, separator and comma included.
struct FieldText {
  std::array<char, 8> text{};
  std::uint32_t length = 0;
};

constexpr FieldText fieldText(std::string_view prefix, int number) {
  FieldText field;
  std::size_t at = 0;
  for (const char c : prefix) field.text[at++] = c;
  if (number < 0) field.text[at++] = '-';
  const int magnitude = number < 0 ? -number : number;
  if (magnitude >= 100) field.text[at++] = static_cast<char>('0' + magnitude / 100);
  if (magnitude >= 10) field.text[at++] = static_cast<char>('0' + magnitude / 10 % 10);
  field.text[at++] = static_cast<char>('0' + magnitude % 10);
  field.text[at++] = ',';
  field.length = static_cast<std::uint32_t>(at);
  return field;
}

// Registers 0 to 99.
inline constexpr auto kRegisterFields = [] {
  std::array<FieldText, 100> fields{};
  for (std::size_t n = 0; n < fields.size(); ++n) fields[n] = fieldText(" R", static_cast<int>(n));
  return fields;
}();

// Numbers -128 to 127, at their value plus 128.
inline constexpr int kSmallNumberOffset = 128;
inline constexpr auto kNumberFields = [] {
  std::array<FieldText, 2 * kSmallNumberOffset> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = fieldText(" ", static_cast<int>(i) - kSmallNumberOffset);
  return fields;
}();

[[gnu::always_inline]] inline char* putField(char* out, const FieldText& field) {
  std::memcpy(out, field.text.data(), field.text.size());
  return out + field.length;
}

// Any other number: its text as std::to_chars gives it, between the
// separator and the comma.
template <typename Number>
inline char* putNumberField(char* out, std::string_view prefix, Number number) {
  out = std::copy(prefix.begin(), prefix.end(), out);
  out = std::to_chars(out, out + kWidestImmediateNumber, number).ptr;
  *out++ = ',';
  return out;
}

// Writes " R<number>,"; an absent register writes nothing.
[[gnu::always_inline]] inline char* putRegister(char* out, AsmRegister reg) {
  const auto number = static_cast<std::uint32_t>(int(reg));
  if (number < kRegisterFields.size()) return putField(out, kRegisterFields[number]);
  return reg.isValid() ? putNumberField(out, " R", int(reg)) : out;
}

static_assert(std::all_of(kByCommand.begin(), kByCommand.end(),
                          [](const CommandRow& row) { return row.mnemonic.size() < kMnemonicRoom; }));

// Labels and comments are short: they are copied in a few fixed-size
// pieces, two overlapping ones for the rest below 16 characters, which
// reads and writes exactly the text where a general copy costs a call.
inline char* putText(char* out, std::string_view text) {
  const char* from = text.data();
  std::size_t size = text.size();
  char* const end = out + size;
  for (; size >= 16; size -= 16, out += 16, from += 16) std::memcpy(out, from, 16);
  if (size >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) out[i] = from[i];
  }
  return end;
}

// Writes " <operand>,".
[[gnu::always_inline]] inline char* putImmediate(char* out, const Immediate& imm) {
  const int value = int(imm);
  switch (imm.index()) {
    case Immediate::Address:
      if (static_cast<std::uint32_t>(value) < kSmallNumberOffset) {
        return putField(out, kNumberFields[static_cast<std::size_t>(value + kSmallNumberOffset)]);
      }
      return putNumberField(out, " ", static_cast<std::uint32_t>(value));
    case Immediate::Integer:
      if (static_cast<std::uint32_t>(value + kSmallNumberOffset) < kNumberFields.size()) {
        return putField(out, kNumberFields[static_cast<std::size_t>(value + kSmallNumberOffset)]);
      }
      return putNumberField(out, " ", value);
    default:
      *out++ = ' ';
      out = putText(out, imm.label());
      *out++ = ',';
      return out;
  }
}

// The start of an instruction's line, the tab and the mnemonic in one word
// zero-padded, by the top byte of the command word: the first word of each
// byte's group. Other words of a group (the register-register group, wwvfq
// beside wprf) take the index search. A top byte without words holds the
// tab alone, which is all that any word of it writes.
struct LineStart {
  std::int32_t command = Assembler::EMPTY;
  std::uint32_t length = 1;
  std::array<char, kMnemonicRoom> text{'\t'};
};

inline constexpr auto kLineStarts = [] {
  std::array<LineStart, 256> starts{};
  for (std::size_t byte = 0; byte < starts.size(); ++byte) {
    const TopByteGroup group = kByTopByte[byte];
    if (group.count == 0) continue;
    const CommandRow& row = kByCommand[group.first];
    starts[byte].command = row.command;
    starts[byte].length = static_cast<std::uint32_t>(1 + row.mnemonic.size());
    for (std::size_t c = 0; c < row.mnemonic.size(); ++c) starts[byte].text[1 + c] = row.mnemonic[c];
  }
  return starts;
}();

// Writes the tab and the command's mnemonic; a command without one writes
// the tab alone. The whole word is copied, so the room behind the text takes
// the padding until the next field overwrites it.
[[gnu::always_inline]] inline char* putLineStart(char* out, Assembler::Command command) {
  const LineStart& start = kLineStarts[topByte(command)];
  if (start.command == command) {
    std::memcpy(out, start.text.data(), kMnemonicRoom);
    return out + start.length;
  }
  *out++ = '\t';
  const CommandRow* row = findIndexRow(command);
  if (row == nullptr) return out;
  std::memcpy(out, row->padded.data(), kMnemonicRoom);
  return out + row->mnemonic.size();
}

inline constexpr std::size_t kCommentColumn = 25;

}  // namespace listing

class ListingLineWriter {
 public:
  // Writes the line of `record` at `out`, which has
  // record.lineWidthBound(withComment) characters of room; returns the end of
  // the line.
  static char* write(char* out, const Assembler& record, bool withComment) {
    if (record.command == Assembler::LABEL) return writeLabel(out, record);
    return writeInstruction(out, record, withComment);
  }

  // A label prints as "name:".
  static char* writeLabel(char* out, const Assembler& record) {
    out = listing::putText(out, record.label.str());
    *out++ = ':';
    return out;
  }

  // Every other record prints as a tab, the mnemonic, the leading
  // immediates, the registers dst, acc, src, the immediates and the label,
  // comma-separated; a comment goes after the text padded to the comment
  // column. Always inline: a listing writes it for nearly every record.
  [[gnu::always_inline]] static char* writeInstruction(char* out, const Assembler& record, bool withComment) {
    using namespace listing;
    char* const line = out;
    out = putLineStart(out, record.command);
    // Most records have no immediates: testing first skips the loops' set-up,
    // which a listing of every record pays for otherwise (measured).
    if (!record.leadingImmediates.empty()) {
      for (const Immediate& imm : record.leadingImmediates) out = putImmediate(out, imm);
    }
    out = putRegister(out, record.dst);
    out = putRegister(out, record.acc);
    out = putRegister(out, record.src);
    if (!record.immediates.empty()) {
      for (const Immediate& imm : record.immediates) out = putImmediate(out, imm);
    }
    if (!record.label.empty()) {
      *out++ = ' ';
      out = putText(out, record.label.str());
    }
    if (out[-1] == ',') --out;
    if (withComment && (record.command == Assembler::COMMENT || !record.comment.empty())) {
      out = writeComment(out, line, record.comment.str());
    }
    return out;
  }

  // The line of a plain record (Assembler::isPlain) that is no comment:
  // what writeInstruction writes of it, without testing for the parts it
  // lacks.
  [[gnu::always_inline]] static char* writePlainInstruction(char* out, const Assembler& record) {
    using namespace listing;
    out = putLineStart(out, record.command);
    out = putRegister(out, record.dst);
    out = putRegister(out, record.acc);
    out = putRegister(out, record.src);
    if (!record.immediates.empty()) out = putImmediate(out, record.immediates.front());
    if (out[-1] == ',') --out;
    return out;
  }

 private:
  // Pads the line that starts at `line` to the comment column and writes
  // "// " and the comment.
  static char* writeComment(char* out, const char* line, std::string_view comment) {
    using namespace listing;
    const auto width = static_cast<std::size_t>(out - line);
    if (width < kCommentColumn) out = std::fill_n(out, kCommentColumn - width, ' ');
    std::memcpy(out, "// ", 3);
    out += 3;
    return putText(out, comment);
  }
};

}  // namespace vexor
