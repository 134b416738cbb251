#pragma once
// The listing text of a program, one record at a time: a label padded to 8
// columns shares the line of what follows it; every other record is
// indented by 8 and ends its line. The assembler writes it in the walk that
// encodes the records, so that the records are walked once for both.

#include "ir/Assembler.h"
#include "ir/ListingLineWriter.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace vexor {

class AWGAssemblerListing {
 public:
  // Room for about `records` lines is taken at once.
  explicit AWGAssemblerListing(std::size_t records) { text_.reserve(records * kLineEstimate); }

  // Inline, as is the line writer: it runs for every record of a program.
  [[gnu::always_inline]] void add(const Assembler& record) {
    const std::size_t room = record.isPlain() ? plainRoom_ : kIndent + record.lineWidthBound(true) + 1;
    if (text_.size() - used_ < room) text_.resize(used_ + room + kGrowth);
    char* const start = text_.data() + used_;
    char* out = start;
    if (record.command == Assembler::LABEL) {
      out = ListingLineWriter::writeLabel(out, record);
      const auto width = static_cast<std::size_t>(out - start);
      if (width < kIndent) out = std::fill_n(out, kIndent - width, ' ');
      afterLabel_ = true;
    } else {
      if (!afterLabel_) out = std::fill_n(out, kIndent, ' ');
      out = ListingLineWriter::writeInstruction(out, record, true);
      *out++ = '\n';
      afterLabel_ = false;
    }
    used_ = static_cast<std::size_t>(out - text_.data());
  }

  // The same for a plain record (Assembler::isPlain) that is no label,
  // message, comment or error: the walk that encodes the records knows them
  // as such already, and the line needs no test of what they lack.
  [[gnu::always_inline]] void addPlain(const Assembler& record) {
    if (text_.size() - used_ < plainRoom_) text_.resize(used_ + plainRoom_ + kGrowth);
    char* out = text_.data() + used_;
    if (!afterLabel_) out = std::fill_n(out, kIndent, ' ');
    out = ListingLineWriter::writePlainInstruction(out, record);
    *out++ = '\n';
    afterLabel_ = false;
    used_ = static_cast<std::size_t>(out - text_.data());
  }

  // The text written so far, cut to its length; the writer starts over.
  std::string take() {
    text_.resize(used_);
    used_ = 0;
    afterLabel_ = false;
    return std::move(text_);
  }

 private:
  // Columns taken by a label or by the indentation of an instruction.
  static constexpr std::size_t kIndent = 8;
  // Characters of a typical line: indentation, mnemonic, three operands and
  // the newline.
  static constexpr std::size_t kLineEstimate = 32;
  // The text grows by this much beyond the room of the next line: it is
  // kept a little larger than what is written and cut at the end, so only
  // every few dozen lines resize it, and only about what is written is ever
  // zeroed, in small pieces.
  static constexpr std::size_t kGrowth = 1024;

  // A plain record takes at most the room of the one below and asks for no
  // bound of its own.
  static std::size_t plainLineRoom() {
    Assembler plain;
    plain.immediates.push_back(0);
    return kIndent + plain.lineWidthBound(true) + 1;
  }

  std::string text_;
  std::size_t used_ = 0;
  bool afterLabel_ = false;
  const std::size_t plainRoom_ = plainLineRoom();
};

}  // namespace vexor
