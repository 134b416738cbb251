#pragma once
// The assembler of one driver: encodes instruction records into the 32-bit
// machine words of the sequencer. Problems are collected as numbered
// messages; an assembly with any of them fails as a whole at its end.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexor {

class Assembler;
class AWGAssemblerImpl;
struct DeviceConstants;

class AWGAssembler {
 public:
  explicit AWGAssembler(const DeviceConstants& deviceConstants);
  ~AWGAssembler();
  AWGAssembler(const AWGAssembler&) = delete;
  AWGAssembler& operator=(const AWGAssembler&) = delete;

  // Encodes the records in order. Writes "Warning (line: N): ..." to standard
  // output for each msg or err record, which makes no word. Throws
  // VXAWGCompilerException after writing the report when any record failed.
  void assembleAsmList(const std::vector<Assembler>& records);

  const std::vector<std::uint32_t>& getOpcode() const;
  // One "Assembler Error (line: N): text" line per message.
  std::string getReport() const;
  // The words with their addresses, labels and listing lines, to stdout.
  void printOpcode(std::int32_t offset) const;
  void setMemoryOffset(std::uint32_t offset);

 private:
  std::unique_ptr<AWGAssemblerImpl> impl_;
};

}  // namespace vexor
