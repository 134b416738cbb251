#pragma once
// The compiler driver: one compilation request from wave files and program
// text to the image and its compile report. A facade over AWGCompilerImpl,
// so that hosts see only this small interface.

#include "foundation/HostCallbacks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vexor {

struct AWGCompilerConfig;
class AWGCompilerImpl;
class EvaluationBudget;

class AWGCompiler {
 public:
  // The configuration is read by reference and must outlive the driver.
  // VXAWGCompilerException for a core kind without constants.
  explicit AWGCompiler(const AWGCompilerConfig& config);
  explicit AWGCompiler(const AWGCompilerConfig&& config) = delete;
  ~AWGCompiler();
  AWGCompiler(const AWGCompiler&) = delete;
  AWGCompiler& operator=(const AWGCompiler&) = delete;

  // The budget the request has been charged to since it began, this
  // thread's meter while the driver works: it gets the configuration's
  // limits, and the compilation carries on from what it counted. Must
  // outlive the driver's calls.
  void meterRequest(EvaluationBudget& request);
  // Registers the wave files named, or found below the folders named.
  void addWaveforms(const std::vector<std::string>& waves);
  void addWaveforms(std::vector<std::string>&& waves);
  // Compiles a program text into machine words. Throws
  // VXAWGCompilerException; the compile report stays readable afterwards.
  void compileString(const std::string& code);
  // The same for a text that outlives the image's writing, which reads it
  // in place: no copy of it is kept.
  void compileStringInPlace(const std::string& code);
  void compileStringInPlace(std::string&&) = delete;
  void compileFile(const std::string& path);
  // The image of the last compilation, with `outputName` recorded in it.
  void writeToStream(std::ostream& stream, const std::string& outputName);
  void writeToFile(const std::string& path);
  // The same image written once into the memory `allocate` returns for its
  // size, which is rounded up to a multiple of 4 with zero bytes.
  void writeToMemory(const std::string& outputName,
                     const std::function<std::uint8_t*(std::size_t)>& allocate);
  // The assembly listing under a generated banner.
  void writeAssemblerToFile(const std::string& path);
  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
  // One line per message of the last compilation, then the assembler's
  // errors; empty for a clean compilation.
  std::string getCompileReport() const;
  // The same report handed to `line` a line at a time (the assembler's
  // errors last, as one piece), each message released once its line is
  // made: a report of long messages is never held whole beside them. The
  // messages are gone afterwards. A take that fails on the way (for want of
  // memory) leaves the messages it did not reach for the next.
  void takeCompileReport(const std::function<void(std::string&&)>& line);
  // An error that stopped the compilation outside the code generator (a
  // block of memory refused while the image is made), added to the report
  // unless its last message says it already, so that the report says why.
  // An empty report stays empty: the failure's own text stands for it.
  void reportFailure(const std::string& text);

 private:
  std::unique_ptr<AWGCompilerImpl> impl;
};

}  // namespace vexor
