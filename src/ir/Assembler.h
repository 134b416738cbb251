#pragma once
// One instruction of the sequencer core, or a pseudo entry (label, message,
// error, comment, empty), as the code generator builds it and the encoder
// reads it. The static functions classify command words by the mnemonic table.

#include "ir/AsmRegister.h"
#include "ir/CompactText.h"
#include "ir/Immediate.h"
#include "ir/ImmediateList.h"
#include "ir/OutOfLineImmediates.h"
#include "ir/OutOfLineText.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vexor {

class Assembler {
 public:
  // A command word of the core (top bit set words are negative) or one of
  // the small pseudo values, which never become machine words.
  enum Command : std::int32_t {
    EMPTY = -1,
    END = 0x00000000,
    NOP = 0x00000001,
    LABEL = 2,
    MSG = 3,
    COMMENT = 4,
    ERR = 5,
    PRF = 0x10000000,
    WVF = 0x20000000,
    WVFI = 0x30000000,
    WVFS = 0x30000001,
    ADDI = 0x40000000,
    ADDIU = 0x50000000,
    ADDR = 0x60000000,
    SUBR = 0x60000001,
    ANDR = 0x60000002,
    ORR = 0x60000003,
    XNORR = 0x60000004,
    SSL = 0x60000005,
    SSR = 0x60000006,
    XORR = 0x60000007,
    ANDI = 0x70000000,
    ANDIU = static_cast<std::int32_t>(0x80000000u),
    ORI = static_cast<std::int32_t>(0x90000000u),
    ORIU = static_cast<std::int32_t>(0xA0000000u),
    XNORI = static_cast<std::int32_t>(0xB0000000u),
    XNORIU = static_cast<std::int32_t>(0xC0000000u),
    LD = static_cast<std::int32_t>(0xD0000000u),
    WTRIG = static_cast<std::int32_t>(0xE0000000u),
    WPRF = static_cast<std::int32_t>(0xF0000000u),
    WWVFQ = static_cast<std::int32_t>(0xF0000000u),
    WWVF = static_cast<std::int32_t>(0xF1000000u),
    CWVF = static_cast<std::int32_t>(0xF2000000u),
    BRZ = static_cast<std::int32_t>(0xF3000000u),
    BRNZ = static_cast<std::int32_t>(0xF4000000u),
    BRGZ = static_cast<std::int32_t>(0xF5000000u),
    ST = static_cast<std::int32_t>(0xF6000000u),
    TRAP = static_cast<std::int32_t>(0xF7000000u),
    IRPT = static_cast<std::int32_t>(0xF8000000u),
    CWVFR = static_cast<std::int32_t>(0xF9000000u),
    WVFE = static_cast<std::int32_t>(0xFA000000u),
    WVFEI = static_cast<std::int32_t>(0xFB000000u),
    WVFET = static_cast<std::int32_t>(0xFC000000u),
    WTRIGI = static_cast<std::int32_t>(0xFD000000u),
    JMP = static_cast<std::int32_t>(0xFE000000u),
    SYNC = static_cast<std::int32_t>(0xFF000000u),
  };

  // The one-bit dummy flag of wvfs: a plain dummy play or a held play.
  enum PlayDummyType : int { PLAY_DUMMY = 0, PLAY_HOLD = 1 };

  // The command and the registers first: with them packed together, the
  // immediates held in place and the (mostly empty or short) label in place,
  // a record copies without allocating and moves cheaply. Leading
  // immediates (wvfs only) and comments (source lines in a listing, lines
  // read back from text) are rare: each is a pointer, null while empty.
  Command command = EMPTY;
  AsmRegister src;
  AsmRegister dst;
  AsmRegister acc;
  OutOfLineImmediates leadingImmediates;
  ImmediateList immediates;
  CompactText label;
  OutOfLineText comment;

  // Lower-case mnemonic to command word, ordered by mnemonic; built once.
  static const std::map<std::string, Command>& cmdMap();

  // The first mnemonic (by name) of the command; empty when it has none.
  static std::string commandToString(Command command);
  // The same without making a string.
  static std::string_view mnemonic(Command command);
  // The command of a mnemonic in any letter case; EMPTY when unknown.
  static Command commandFromString(const std::string& name);

  // Format class selecting the word layout: 0, 1, 3 or 4.
  // Whether the record is encoded into a word of its own: placeholders,
  // labels, messages, errors and comments make none.
  static constexpr bool makesWord(Command command) {
    return command != EMPTY && (command < LABEL || command > ERR);
  }
  static int getOpcodeType(Command command);
  // Execution time in sequencer cycles.
  static int getCycles(Command command);
  // Register use: 0 none, 1 reads src and acc, 2 writes dst, 3 reads src and
  // writes dst, 7 reads src and acc and writes acc. A switch the compiler
  // inlines, for the optimiser's register walks ask it of nearly every entry.
  static int getCmdType(Command command) {
    switch (command) {
      case PRF:
      case WVF:
      case WVFI:
      case WVFS:
      case WVFE:
      case WVFEI:
      case WVFET:
      case CWVFR:
      case BRZ:
      case BRNZ:
      case BRGZ:
      case ST:
      case WTRIG:
        return 1;  // reads src and acc
      case LD:
        return 2;  // writes dst
      case ADDI:
      case ADDIU:
      case ANDI:
      case ANDIU:
      case ORI:
      case ORIU:
      case XNORI:
      case XNORIU:
        return 3;  // reads src, writes dst
      case ADDR:
      case SUBR:
      case ANDR:
      case ORR:
      case XNORR:
      case SSL:
      case SSR:
      case XORR:
        return 7;  // reads src and acc, writes acc
      default:
        return 0;
    }
  }
  // Slots filled by the registers of a text line in order: 0 none, 1 src,
  // 2 dst, 3 acc then src, 4 dst then src.
  static int getRegisterOrder(Command command);

  // Without label, comment or leading immediates and with at most one
  // number behind the registers, as nearly every record of a program is:
  // the listing and the encoder take such a record by their short paths.
  bool isPlain() const {
    return label.empty() && comment.empty() && leadingImmediates.empty() &&
           (immediates.empty() || (immediates.size() == 1 && !immediates.front().isLabel()));
  }

  // Among src, dst and acc the present register with the highest number;
  // absent when no slot holds one.
  AsmRegister highestRegisterNumber() const;

  // The listing line of the record; see Assembler.cpp for its layout.
  std::string str(bool withComment) const;
  // Appends the same line to `text`: a listing of many records is written
  // into one buffer instead of a string per record.
  void appendLine(std::string& text, bool withComment) const;
  // At least the characters of the line, and room for writeLine to store a
  // few bytes past its end: a caller writing many lines sizes its text for
  // them once. Inline, as it is asked for every line of a listing.
  std::size_t lineWidthBound(bool withComment) const {
    std::size_t room = kLineFixedWidth + label.size();
    if (!leadingImmediates.empty()) room += immediatesWidthBound(leadingImmediates);
    if (!immediates.empty()) room += immediatesWidthBound(immediates);
    if (withComment && (command == COMMENT || !comment.empty())) room += kCommentWidth + comment.size();
    return room;
  }
  // Writes the line at `out`, which has lineWidthBound(withComment)
  // characters of room; returns the end of the line.
  char* writeLine(char* out, bool withComment) const;
  // Pads a line to the comment column and appends "// " and the comment.
  static void appendComment(std::string& text, std::string_view comment);

 private:
  // The widest fixed part of a line: the tab, the mnemonic's padded word,
  // three registers (" R", a sign and ten digits, ",") and one character
  // more; the comment column and "// ". Assembler.cpp checks them against
  // the line writer.
  static constexpr std::size_t kLineFixedWidth = 1 + 8 + 3 * 14 + 1;
  static constexpr std::size_t kCommentWidth = 25 + 3;

  // Each immediate: a space, its text and ",".
  template <typename List>
  static std::size_t immediatesWidthBound(const List& list) {
    std::size_t room = 0;
    for (const Immediate& imm : list) room += 2 + textWidthBound(imm);
    return room;
  }
};

}  // namespace vexor
