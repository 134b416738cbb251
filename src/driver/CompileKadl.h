#pragma once
// The native compile entry: one request (program text, device type, options,
// core index and the keyword settings as JSON) checked, turned into a compile
// configuration and run through the driver.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vexor {

struct AWGCompilerConfig;
class EvaluationBudget;

// Returns the image, zero-padded to a multiple of 4 bytes, and the compact
// JSON text {"messages": report, "maxelfsize": largest image of the target};
// the report is valid UTF-8 (ill-formed bytes become U+FFFD).
//
// Throws Exception with VX_ERROR_INVALID_ARGUMENT for a refused keyword
// setting, device or sequencer; Exception "Compilation failed: " + report
// (VX_ERROR_GENERAL) for a failed compilation; gsl::narrowing_error for an
// index above 2147483647; the folder resolver's Exception when no home folder
// can be found and no `wavepath` is given; file-system errors unchanged.
// Keeps no state between calls, so calls on different threads are
// independent.
std::pair<std::string, std::string> compileKadl(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs);

// The same, with the configuration of the checked request handed to `adjust`
// before the compilation runs, for a caller that changes it (a test lowers
// the unroll limit) or reads it (a benchmark).
std::pair<std::string, std::string> compileKadl(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs,
                                                const std::function<void(AWGCompilerConfig&)>& adjust);

// The same, with the image written once, straight into the memory that
// `allocateImage` returns for the image's size (zero-padded to a multiple of
// 4 bytes): the caller's buffer is the only copy. Returns the JSON text.
std::string compileKadlInto(const std::string& code, std::string devtype, std::string options,
                            std::size_t index, const std::string& kwargs,
                            const std::function<void(AWGCompilerConfig&)>& adjust,
                            const std::function<std::uint8_t*(std::size_t)>& allocateImage);

// What the JSON text holds: the compile report, made valid UTF-8, and the
// largest image the target takes.
struct CompileKadlResult {
  std::string messages;
  std::uint64_t maxElfSize = 0;
};

// compileKadlInto without the JSON, for a caller that makes its own objects
// of the two: the messages may be long, and are then never held twice.
CompileKadlResult compileKadlResult(const std::string& code, std::string devtype, std::string options,
                                    std::size_t index, const std::string& kwargs,
                                    const std::function<void(AWGCompilerConfig&)>& adjust,
                                    const std::function<std::uint8_t*(std::size_t)>& allocateImage);

// The same, charged to a budget the caller started before it converted the
// arguments (see expectRequestText): what the conversion holds counts in the
// compilation's memory.
CompileKadlResult compileKadlResult(const std::string& code, std::string devtype, std::string options,
                                    std::size_t index, const std::string& kwargs,
                                    const std::function<void(AWGCompilerConfig&)>& adjust,
                                    const std::function<std::uint8_t*(std::size_t)>& allocateImage,
                                    EvaluationBudget& budget);

// The sizes of the request's texts, in bytes, and the lines of its options.
struct RequestTextSizes {
  std::uint64_t devtypeBytes = 0;
  std::uint64_t optionBytes = 0;
  std::uint64_t optionLines = 0;
  std::uint64_t keywordBytes = 0;
};

// For a caller that converts its own objects into the request's texts,
// with a budget of the request as this thread's meter: throws the
// Exception a compilation refused by its budget throws ("Compilation
// failed: compilation stopped: ...", naming the options and settings) when
// reading texts of these sizes would pass the work limit, or taking `bytes`
// more to hold them would pass the memory limit. Sizes are read from the
// caller's objects, so a request too large is refused before it is
// converted.
void expectRequestText(const RequestTextSizes& sizes, std::uint64_t bytes);

// Throws the Exception of a request that the system refused memory the
// limits admit ("Compilation failed: compilation stopped: the system had no
// more memory to give ..."), for a caller that met std::bad_alloc while it
// converted the request's arguments.
[[noreturn]] void failForSystemMemory();

}  // namespace vexor
