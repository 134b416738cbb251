#pragma once
// The driver of one compilation. It owns what a compilation needs: the
// target core's constants, the front and back wavetables, the code
// generator, the assembler and the messages. It loads wave files, compiles a
// program text into machine words within the core's limits, keeps the
// listing and the source for the image, and writes the image.
//
// The members are spread over files by topic: AWGCompilerImpl.cpp (compiling,
// limits, report, listing), AWGCompilerImplWaveFiles.cpp (wave-file loading)
// and AWGCompilerImplImage.cpp (the image and its data sections).

#include "asm/AWGAssembler.h"
#include "codegen/Compiler.h"
#include "codegen/CompilerMessage.h"
#include "device/DeviceConstants.h"
#include "device/SampleFormat.h"
#include "foundation/HostCallbacks.h"

#include <boost/filesystem/path.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::json {
class object;
}

namespace vexor {

struct AWGCompilerConfig;
class Assembler;
class ElfWriter;
class Signal;
class WavetableFront;
class WavetableIR;

class AWGCompilerImpl {
 public:
  // The configuration is read by reference while the driver lives; a
  // temporary one would be gone before the first compilation.
  explicit AWGCompilerImpl(const AWGCompilerConfig& config);
  explicit AWGCompilerImpl(const AWGCompilerConfig&& config) = delete;
  ~AWGCompilerImpl();
  AWGCompilerImpl(const AWGCompilerImpl&) = delete;
  AWGCompilerImpl& operator=(const AWGCompilerImpl&) = delete;

  // The request's budget, this thread's meter since the request began: it
  // gets the limits the compilation runs with, the compilation carries on
  // from what it counted, and it carries on from the compilation's total
  // for the image. Must outlive the driver's calls.
  void meterRequest(EvaluationBudget& request);

  // Wave files. Each entry is a file, or a folder whose regular files are
  // all taken; missing entries and file-system errors are warned about on
  // standard error and skipped. An entry named again is not looked up
  // again, nor a folder walked again. A raw wave file that cannot be
  // opened, or holds more samples than a waveform may, ends the call with
  // VXAWGCompilerException, as does the budget's refusal; its samples are
  // read when a program first uses it.
  void addWaveforms(const std::vector<std::string>& waves);
  void addWaveforms(std::vector<std::string>&& waves);

  // Compiling.
  void compileString(const std::string& code);
  // The same for a text that outlives the image's writing: the image reads
  // it where it is, and the driver keeps no copy of it.
  void compileStringInPlace(const std::string& code);
  void compileStringInPlace(std::string&&) = delete;
  // Message 113 when the path does not exist.
  void compileFile(const std::string& path);
  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
  std::string getCompileReport() const;
  void takeCompileReport(const std::function<void(std::string&&)>& line);
  void reportFailure(const std::string& text);

  // The image of the last compilation; nothing after a syntax error.
  void writeToStream(std::ostream& stream, const std::string& outputName);
  void writeToFile(const std::string& path);
  // The image written once into the memory `allocate` returns for its size,
  // rounded up to a multiple of 4 with zero bytes; after a syntax error
  // `allocate` is asked for 0 bytes.
  void writeToMemory(const std::string& outputName,
                     const std::function<std::uint8_t*(std::size_t)>& allocate);
  void writeAssemblerToFile(const std::string& path);

  // The texts and words of the image's records.
  std::string getJsonArguments(const std::string& outputName) const;
  std::string getJsonVersion() const;
  std::array<std::uint32_t, 4> getBinVersion() const;
  // {"nodes": [node JSON + "modes", ...]}; every listed node has modes.
  static boost::json::object nodeListToJson(const CustomFunctions::NodeAccessList& nodes,
                                            const CustomFunctions::NodeAccessModes& modes);

  // Labels padded to 8 columns share the line of what follows them; every
  // other record is indented by 8 and ends its line. Empty records are left
  // out.
  static std::string makeListing(const std::vector<Assembler>& records);
  static std::string makeListing(const FinalRecords& records);
  // The error message of the first limit of the core that the words or the
  // loaded waves of the wavetable exceed; nothing within both.
  static std::optional<std::string> limitViolation(std::uint64_t words, const WavetableIR& wavetable,
                                                   const DeviceConstants& constants);
  // One channel of samples from a raw wave file: each little-endian 16-bit
  // word is a 14-bit sample and two marker bits.
  static Signal readRawWave(const std::string& path);
  // The used waves as segments at their wave-memory addresses; see the
  // definitions for the two placements. The samples are packed when the
  // writer writes: the wavetable must outlive that.
  static void writeMappedWaveforms(ElfWriter& writer, const WavetableIR& wavetable,
                                   SampleFormat format);
  static void writeAbsoluteWaveforms(ElfWriter& writer, const WavetableIR& wavetable,
                                     SampleFormat format);

  // What the last compileString kept.
  const std::string& getListing() const { return listing; }
  const std::vector<CompilerMessage>& getMessages() const { return messages; }
  const std::vector<std::string>& getWaveFiles() const { return waveFiles; }
  const WavetableFront& getWavetableFront() const { return *wavetableFront; }

 private:
  // Compiling.
  void checkFifoMode() const;
  void compileSource(const std::string& code);
  Compiler::CompileResult runCodeGenerator(const std::string& code);
  void appendCompilerMessages();
  // The audit's limits set before the code generator runs, and its readings
  // taken after (a benchmark's hook; nothing without one).
  EvaluationBudget::Limits budgetLimits() const;
  void setAuditLimits();
  void allowWayOut();
  void readAudit(const EvaluationBudget& budget) const;
  void carryBackToRequest();
  void checkLimits(std::uint64_t words);
  void assemble(const FinalRecords& records);
  std::string getAssemblerHeader(const std::string& name) const;

  // Wave files.
  struct EntryLookups;
  void loadWaveFiles(std::size_t firstEntry);
  std::vector<boost::filesystem::path> collectWaveFiles(std::size_t firstEntry) const;
  void collectEntry(const std::string& entry, EntryLookups& lookups,
                    std::vector<boost::filesystem::path>& files) const;
  std::vector<boost::filesystem::path> readFolder(const std::string& entry, bool& failed) const;
  bool isInCacheFolder(const boost::filesystem::path& file) const;
  void loadWaveFile(const boost::filesystem::path& file);
  void registerCsvWave(const boost::filesystem::path& file);
  void registerRawWave(const boost::filesystem::path& file);
  void skipBeltaWave(const boost::filesystem::path& file);

  // The image.
  void reportRefusal(const std::function<void()>& step);
  void writeWaveforms(ElfWriter& writer) const;
  // Every record of the image added to the writer; false after a syntax
  // error, which leaves the image empty.
  bool buildImage(ElfWriter& writer, const std::string& outputName) const;
  void addDataSections(ElfWriter& writer, const std::string& outputName) const;
  std::string argumentsHead(const std::string& outputName) const;
  void addArguments(ElfWriter& writer, const std::string& outputName) const;
  void addNodeSection(ElfWriter& writer) const;
  bool needsSampleRateSection() const;

  const AWGCompilerConfig& config;
  DeviceConstants deviceConstants;
  std::shared_ptr<WavetableFront> wavetableFront;
  std::shared_ptr<WavetableIR> wavetableIR;
  Compiler compiler;
  std::string sourceFileName;
  std::string sourceText;
  // The text of the last compilation: sourceText, or the caller's text.
  const std::string* source = &sourceText;
  std::string listing;
  std::vector<CompilerMessage> messages;
  // The messages a take of the report handed on already.
  std::size_t messagesTaken = 0;
  AWGAssembler assembler;
  std::vector<std::string> waveFiles;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::weak_ptr<ProgressCallback> progressCallback;
  EvaluationBudget* requestBudget = nullptr;
};

}  // namespace vexor
