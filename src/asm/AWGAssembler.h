#pragma once
// The assembler of one driver: encodes instruction records into the 32-bit
// machine words of the sequencer. Problems are collected as numbered
// messages; an assembly with any of them fails as a whole at its end.

#include "ir/AsmList.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vexor {

class Assembler;
class AWGAssemblerImpl;
class AWGAssemblerListing;
struct AsmExpression;
struct DeviceConstants;

class AWGAssembler {
 public:
  // The assembler reads the constants for its whole life: they must outlive
  // it, so a temporary record is refused.
  explicit AWGAssembler(const DeviceConstants& deviceConstants);
  explicit AWGAssembler(DeviceConstants&&) = delete;
  ~AWGAssembler();
  AWGAssembler(const AWGAssembler&) = delete;
  AWGAssembler& operator=(const AWGAssembler&) = delete;

  // Encodes the records in order. Writes "Warning (line: N): ..." to standard
  // output for each msg or err record, which makes no word. Throws
  // VXAWGCompilerException after writing the report when any record failed.
  void assembleAsmList(const std::vector<Assembler>& records);
  // The same over the entries of an instruction list, read where they are;
  // placeholder entries (empty records) are skipped and take no position.
  void assembleAsmList(const std::vector<AsmList::Asm>& entries);
  // The same, writing every record's listing line to `listing` in the walk
  // that encodes it; the listing is whole also when the assembly fails.
  void assembleAsmList(const std::vector<AsmList::Asm>& entries, AWGAssemblerListing& listing);

  // How many words the entries encode to, told from their commands without
  // encoding them: one for each record but placeholders, labels, messages
  // and comments, and the end word unless the last of them is an end
  // record, whose word is the end word. The size getOpcode() has after
  // assembling the entries, when no record fails.
  static std::uint64_t wordCount(const std::vector<AsmList::Asm>& entries);

  // Encodes assembly text, one instruction, label or placeholder per line.
  // Every problem of every line is collected with its line number; then the
  // report goes to stdout and VXAWGCompilerException is thrown.
  void assembleString(const std::string& text);
  // Reads a regular file (an empty one is an empty text) and encodes it;
  // its name and text go into the image of writeToFile.
  void assembleFile(const std::string& path);
  // The node of every line that holds an instruction, label, placeholder or
  // line comment, in order, labels left unresolved; fails like
  // assembleString when any line does not parse.
  std::vector<std::shared_ptr<AsmExpression>> assembleStringToExpressionsVec(
      const std::string& text);
  // Writes the words as an image at the memory offset + 128 with the
  // version, the source file name and the source text, and empties the
  // words. After a failed assembly it writes nothing; without words it
  // throws message 43, and a failed write message 148.
  void writeToFile(const std::string& path);

  const std::vector<std::uint32_t>& getOpcode() const;
  // One "Assembler Error (line: N): text" line per message.
  std::string getReport() const;
  // The words with their addresses, labels and listing lines, to `out`.
  void printOpcode(std::ostream& out, std::int32_t offset) const;
  void setMemoryOffset(std::uint32_t offset);
  // Whether the next assemblies keep their listing lines and label names for
  // printOpcode (the default). Without them printOpcode shows only the end
  // words; an assembly that is never printed need not make the texts.
  void keepListing(bool keep);

 private:
  std::unique_ptr<AWGAssemblerImpl> impl_;
};

}  // namespace vexor
