#include "ir/Assembler.h"

#include "ir/ListingLineWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <locale>
#include <string_view>

namespace vexor {
namespace {

using namespace listing;

std::string_view mnemonicOf(Assembler::Command command) {
  const CommandRow* row = findIndexRow(command);
  return row ? row->mnemonic : std::string_view();
}

const MnemonicRow* findRow(Assembler::Command command) {
  const CommandRow* row = findIndexRow(command);
  return row ? &kMnemonics[row->row] : nullptr;
}

template <typename Field>
int column(Assembler::Command command, Field field) {
  const MnemonicRow* row = findRow(command);
  return row ? row->*field : 0;
}

}  // namespace

const std::map<std::string, Assembler::Command>& Assembler::cmdMap() {
  static const std::map<std::string, Command> map = [] {
    std::map<std::string, Command> m;
    for (const MnemonicRow& row : kMnemonics) m.emplace(row.mnemonic, row.command);
    return m;
  }();
  return map;
}

std::string Assembler::commandToString(Command command) { return std::string(mnemonic(command)); }

// The index's view already holds the length: no strlen per listing line.
std::string_view Assembler::mnemonic(Command command) { return mnemonicOf(command); }

Assembler::Command Assembler::commandFromString(const std::string& name) {
  std::string lower = name;
  const std::locale locale;
  for (char& c : lower) c = std::tolower(c, locale);
  const auto it = cmdMap().find(lower);
  return it == cmdMap().end() ? EMPTY : it->second;
}

int Assembler::getOpcodeType(Command command) { return column(command, &MnemonicRow::opcodeType); }
int Assembler::getCycles(Command command) { return column(command, &MnemonicRow::cycles); }
int Assembler::getRegisterOrder(Command command) {
  return column(command, &MnemonicRow::registerOrder);
}

AsmRegister Assembler::highestRegisterNumber() const {
  AsmRegister highest;
  for (const AsmRegister& reg : {src, dst, acc}) {
    if (reg.isValid() && (!highest.isValid() || int(reg) > int(highest))) highest = reg;
  }
  return highest;
}

// A label prints as "name:". Every other record prints as a tab, the
// mnemonic, the leading immediates, the registers dst, acc, src, the
// immediates and the label, comma-separated; a comment goes after the text
// padded to 25 characters.
std::string Assembler::str(bool withComment) const {
  std::string text;
  appendLine(text, withComment);
  return text;
}

void Assembler::appendLine(std::string& text, bool withComment) const {
  const std::size_t start = text.size();
  text.resize(start + lineWidthBound(withComment));
  text.resize(static_cast<std::size_t>(writeLine(text.data() + start, withComment) - text.data()));
}

// The line is written in place, every field straight into the room the
// caller made: no field takes a string of its own.
char* Assembler::writeLine(char* out, bool withComment) const {
  // The bound of lineWidthBound covers what the writer writes.
  static_assert(kLineFixedWidth == 1 + kMnemonicRoom + 3 * kWidestRegister + 1);
  static_assert(kCommentWidth == kCommentColumn + 3);
  return ListingLineWriter::write(out, *this, withComment);
}

void Assembler::appendComment(std::string& text, std::string_view comment) {
  if (text.size() < kCommentColumn) text.resize(kCommentColumn, ' ');
  text += "// ";
  text += comment;
}

}  // namespace vexor
