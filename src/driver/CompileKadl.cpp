#include "driver/CompileKadl.h"

#include "codegen/EvaluationBudget.h"
#include "device/AWGCompilerConfig.h"
#include "device/AwgDeviceProps.h"
#include "device/DeviceOption.h"
#include "device/DeviceType.h"
#include "driver/AWGCompiler.h"
#include "eval/CompilerException.h"
#include "foundation/Exception.h"
#include "foundation/TextUtils.h"
#include "foundation/VxFolder.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <boost/exception/info.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>
#include <boost/json/value.hpp>

#include <gsl/narrow>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale>
#include <new>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor {
namespace {

namespace fs = boost::filesystem;
namespace json = boost::json;

// The refusals of keyword settings, word for word.
constexpr const char* notAnObject = "Sequencer keyword arguments must be a valid JSON object.";
constexpr const char* badSequencer = "'sequencer' must be one of 'qa', 'sg', or 'auto'.";
constexpr const char* sampleRateMissing = "'samplerate' is mandatory for BELTA.";
constexpr const char* sampleRateNotFloat = "'samplerate' must be a floating point value.";
// The rate is stored as a single-precision float in the image, and a rate of
// zero or below means nothing, so both are refused up front.
constexpr const char* sampleRateOutOfRange =
    "'samplerate' must be a positive floating point value within the single-precision range.";
constexpr const char* sampleRateBeltaOnly = "'samplerate' is relevant for BELTA only.";
constexpr const char* badFilename = "'filename' must be a valid string.";
constexpr const char* badWavepath = "'wavepath' must be a string.";
constexpr const char* badWaveforms = "'waveforms' must be a string.";

[[noreturn]] void refuse(const std::string& text) {
  VX_THROW(Exception(VX_ERROR_INVALID_ARGUMENT, text));
}

// In one call of the locale's facet: the same letters as std::toupper of
// each character, without looking the facet up for each.
void toUpperCase(std::string& text) {
  std::use_facet<std::ctype<char>>(std::locale()).toupper(text.data(), text.data() + text.size());
}

// What reading the caller's texts costs: their characters and the
// options' lines.
std::uint64_t requestTextWork(const RequestTextSizes& sizes) {
  const std::uint64_t optionWork = WorkMeter::plus(
      WorkMeter::times(WorkMeter::plus(sizes.devtypeBytes, sizes.optionBytes), workPrices::optionCharacter),
      WorkMeter::times(sizes.optionLines, workPrices::optionLine));
  return WorkMeter::plus(optionWork, WorkMeter::times(sizes.keywordBytes, workPrices::keywordCharacter));
}

// The caller's texts are read whole (parsed, upper-cased, split into
// options): charged before.
void chargeRequestText(const std::string& kwargs, const std::string& devtype, const std::string& options) {
  const auto lines = static_cast<std::uint64_t>(std::count(options.begin(), options.end(), '\n'));
  WorkMeter::charge(WorkMeter::Work::requestText, requestTextWork({devtype.size(), options.size(), lines, kwargs.size()}));
}

// The settings the request keeps (the image's name, the wave folder) are
// copied into the request and the image: charged by their characters.
void chargeKeptSettings(std::uint64_t characters) {
  WorkMeter::charge(WorkMeter::Work::requestText, WorkMeter::times(characters, workPrices::settingCharacter));
}

json::object parseKeywords(const std::string& kwargs) {
  // The parser's defaults are strict JSON: NaN and Infinity, which Python's
  // json module writes for such floats, do not parse.
  boost::system::error_code error;
  json::value value = json::parse(kwargs, error);
  if (error || !value.is_object()) refuse(notAnObject);
  return std::move(value.as_object());
}

AwgSequencerType readSequencer(const json::object& keywords) {
  const json::value* value = keywords.if_contains("sequencer");
  if (value == nullptr) return AwgSequencerType::Auto;
  if (!value->is_string()) refuse(badSequencer);
  std::string name(value->as_string());
  toUpperCase(name);
  if (name == "AUTO") return AwgSequencerType::Auto;
  if (name == "QA") return AwgSequencerType::Qa;
  if (name == "SG") return AwgSequencerType::Sg;
  refuse(badSequencer);
}

fs::path defaultWaveFolder() {
  const VxFolder folder("WebServer");
  return folder.folderPath(folder.vxFolder(VxFolder::Data), "") / "awg" / "waves";
}

double readSampleRate(const json::object& keywords, const DeviceType& device) {
  const json::value* value = keywords.if_contains("samplerate");
  if (!device.belongsTo(DeviceFamily::BELTA)) {
    if (value != nullptr && !value->is_null()) refuse(sampleRateBeltaOnly);
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (value == nullptr) refuse(sampleRateMissing);
  if (!value->is_double()) refuse(sampleRateNotFloat);
  const double rate = value->get_double();
  if (!(rate > 0.0) || rate > std::numeric_limits<float>::max()) refuse(sampleRateOutOfRange);
  return rate;
}

// The text of a string-valued key, nothing when the key is absent.
std::optional<std::string> readText(const json::object& keywords, const char* key, const char* refusal) {
  const json::value* value = keywords.if_contains(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) refuse(refusal);
  return std::string(value->as_string());
}

// Each piece of the list is joined to the folder: a long folder named by
// many pieces makes a long list from a short text. The work of making the
// list, by its pieces and the characters of their paths.
std::uint64_t waveListWork(std::uint64_t pieces, std::size_t listLength, std::size_t folderLength) {
  const std::uint64_t characters = WorkMeter::plus(WorkMeter::times(pieces, folderLength + 1), listLength);
  return WorkMeter::plus(WorkMeter::times(pieces, workPrices::wavePiece),
                         WorkMeter::times(characters, workPrices::pathCharacter));
}

// The wave-file entries of `waveforms`: pieces of a ";"-separated list, each
// inside the wave folder (a piece beginning with a separator is appended, not
// taken as a root; an empty piece is the folder itself), or for null the
// whole folder.
std::vector<std::string> readWaveList(const json::object& keywords, const fs::path& waveFolder,
                                      bool wavepathGiven) {
  std::vector<std::string> waves;
  const json::value* value = keywords.if_contains("waveforms");
  if (value == nullptr) return waves;
  if (value->is_null()) {
    // A missing default folder means no wave files; any other file-system
    // error while looking ends the request.
    if (wavepathGiven || fs::exists(waveFolder)) waves.push_back(waveFolder.string());
    return waves;
  }
  if (!value->is_string()) refuse(badWaveforms);
  const std::string_view list = value->as_string();
  if (list.empty()) return waves;
  const std::size_t pieces = static_cast<std::size_t>(std::count(list.begin(), list.end(), ';')) + 1;
  // Refused before the paths are made when making them would pass the
  // limit, charged once they are.
  const std::uint64_t work = waveListWork(pieces, list.size(), waveFolder.native().size());
  WorkMeter::expect(WorkMeter::Work::waveList, work);
  // A long folder named by many pieces is held once for each.
  const std::uint64_t characters = WorkMeter::plus(WorkMeter::times(pieces, waveFolder.native().size() + 1), list.size());
  WorkMeter::expectMemory(WorkMeter::Memory::requestText,
                          WorkMeter::plus(characters, WorkMeter::times(pieces, sizeof(std::string))));
  waves.reserve(pieces);
  size_t start = 0;
  while (true) {
    const size_t end = list.find(';', start);
    const std::string_view piece = list.substr(start, end == std::string_view::npos ? end : end - start);
    waves.push_back((waveFolder / std::string(piece)).string());
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  WorkMeter::charge(WorkMeter::Work::waveList, work);
  return waves;
}

// Everything the keyword settings and the target decide.
struct Request {
  AWGCompilerConfig config;
  std::uint64_t maxElfSize = 0;
  std::string imageName = "output";
  std::vector<std::string> waves;
};

void fillConfig(AWGCompilerConfig& config, const AwgDeviceProps& props, std::vector<std::string> options,
                std::size_t index) {
  config.deviceType = props.awgDeviceType;
  config.sampleFormat = props.sampleFormat;
  config.memoryOffset = props.memoryOffset;
  config.fifoAllocation = props.waveCache;
  config.fifoMode = props.awgDeviceType == AwgDeviceType::Kaltor;
  config.awgIndex = gsl::narrow<std::int32_t>(index);
  config.deviceOptions = std::move(options);
}

Request checkRequest(std::string devtype, std::string options, std::size_t index, const std::string& kwargs) {
  chargeRequestText(kwargs, devtype, options);
  const json::object keywords = parseKeywords(kwargs);
  const AwgSequencerType sequencer = readSequencer(keywords);
  toUpperCase(devtype);
  toUpperCase(options);
  // Only the options named matter, each once: any other line changes
  // neither the device nor what a program may ask of it.
  std::vector<std::string> installed = installedDeviceOptions(options);
  std::string().swap(options);
  const DeviceType device(devtype, installed);
  const AwgDeviceProps props = chooseAwgDeviceProps(device, sequencer);

  Request request;
  // The default folder is resolved on every request. Without a home folder
  // it cannot be, which ends the request only when no `wavepath` is given in
  // its place.
  const bool wavepathIsText = keywords.contains("wavepath") && keywords.at("wavepath").is_string();
  fs::path waveFolder;
  try {
    waveFolder = defaultWaveFolder();
  } catch (const Exception&) {
    if (!wavepathIsText) throw;
  }
  request.config.sampleRate = readSampleRate(keywords, device);
  if (auto name = readText(keywords, "filename", badFilename)) request.imageName = std::move(*name);
  const std::optional<std::string> wavepath = readText(keywords, "wavepath", badWavepath);
  chargeKeptSettings(request.imageName.size() + (wavepath ? wavepath->size() : 0));
  if (wavepath) waveFolder = *wavepath;
  request.waves = readWaveList(keywords, waveFolder, wavepath.has_value());
  fillConfig(request.config, props, std::move(installed), index);
  request.maxElfSize = props.maxElfSize;
  return request;
}

// Appends a piece of a JSON string's text, escaped as the serializer
// escapes it, without its quotes.
void appendEscaped(std::string& out, std::string_view piece) {
  json::serializer serializer;
  serializer.reset(piece);
  char buffer[4096];
  bool first = true;
  while (!serializer.done()) {
    std::string_view chunk = serializer.read(buffer, sizeof buffer);
    if (first && !chunk.empty()) {
      chunk.remove_prefix(1);  // the opening quote
      first = false;
    }
    out.append(chunk);
  }
  out.pop_back();  // the closing quote
}

// The report, a line at a time, each line released once appended: the
// report's messages may be long, and are then held once beside the text
// made of them, never twice. It is made valid UTF-8 line by line, which
// changes nothing: a line ends in a newline, which ends any sequence cut
// short.
std::string takeReport(AWGCompiler& driver) {
  std::string report;
  driver.takeCompileReport([&report](std::string&& line) {
    replaceInvalidUtf8(line);
    report += line;
  });
  return report;
}

// {"messages": the report, "maxelfsize": the size}, as the serializer writes
// that object; the report is released once escaped.
std::string resultJson(CompileKadlResult result) {
  std::string out = "{\"messages\":\"";
  appendEscaped(out, result.messages);
  std::string().swap(result.messages);
  out += "\",\"maxelfsize\":";
  out += json::serialize(json::value(result.maxElfSize));
  out += '}';
  return out;
}

// "Compilation failed: " and the report, taken as takeReport takes it;
// `fallback` stands for an empty report.
std::string failureText(AWGCompiler* driver, const char* fallback) {
  std::string text = "Compilation failed: ";
  const std::size_t start = text.size();
  if (driver != nullptr) {
    driver->takeCompileReport([&text](std::string&& line) {
      replaceInvalidUtf8(line);
      text += line;
    });
  }
  if (text.size() == start) {
    std::string reason = fallback;
    replaceInvalidUtf8(reason);
    text += reason;
  }
  return text;
}

// checkRequest, where the budget's refusal (texts too long to read) fails
// as a compilation fails.
Request checkMeteredRequest(std::string devtype, std::string options, std::size_t index, const std::string& kwargs) {
  try {
    return checkRequest(std::move(devtype), std::move(options), index, kwargs);
  } catch (const CompilerException& e) {
    VX_THROW(Exception(failureText(nullptr, e.what())));
  }
}

// Throws the failure as VX_THROW does, with the throw's location, but moved
// into the exception thrown rather than copied: a report made where memory
// ran out takes no more of it on its way out.
[[noreturn]] void throwMoved(Exception&& failure, const boost::source_location& location) {
  failure << boost::throw_function(location.function_name()) << boost::throw_file(location.file_name())
          << boost::throw_line(static_cast<int>(location.line()));
  throw std::move(failure);
}

// The system refused memory the limits admit.
constexpr const char* outOfMemory =
    "compilation stopped: the system had no more memory to give while the program was compiled";

// Memory refused on the way (by the request's budget, or by the system) is
// what stopped the compilation, whatever failed after it: a refusal a stream
// swallowed leaves only a message with a part missing. Such a cause joins
// the report, and so does a failure `unreported` by it (a refusal while the
// code was assembled or the image made, outside the code generator). A
// report that cannot be made for want of memory gives way to the failure
// that stopped it.
[[noreturn]] void failCompilation(std::optional<AWGCompiler>& driver, const EvaluationBudget& budget,
                                  const char* reason, bool unreported = false) {
  std::string text;
  try {
    const char* cause = reason;
    if (budget.exhausted()) {
      cause = budget.refusal().c_str();
    } else if (budget.systemRefusedBlocks()) {
      cause = outOfMemory;
    }
    if (driver && (unreported || cause != reason)) driver->reportFailure(cause);
    text = failureText(driver ? &*driver : nullptr, cause);
  } catch (const CompilerException& e) {
    driver.reset();
    VX_THROW(Exception(std::string("Compilation failed: ") + e.what()));
  } catch (const std::bad_alloc&) {
    driver.reset();
    failForSystemMemory();
  }
  // The compiler's memory goes before the text is handed on.
  driver.reset();
  throwMoved(Exception(std::move(text)), BOOST_CURRENT_LOCATION);
}

}  // namespace

std::pair<std::string, std::string> compileKadl(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs) {
  return compileKadl(code, std::move(devtype), std::move(options), index, kwargs, {});
}

std::pair<std::string, std::string> compileKadl(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs,
                                                const std::function<void(AWGCompilerConfig&)>& adjust) {
  std::string image;
  std::string result = compileKadlInto(code, std::move(devtype), std::move(options), index, kwargs,
                                       adjust, [&image](std::size_t size) {
                                         image.resize(size);
                                         return reinterpret_cast<std::uint8_t*>(image.data());
                                       });
  return {std::move(image), std::move(result)};
}

std::string compileKadlInto(const std::string& code, std::string devtype, std::string options,
                            std::size_t index, const std::string& kwargs,
                            const std::function<void(AWGCompilerConfig&)>& adjust,
                            const std::function<std::uint8_t*(std::size_t)>& allocateImage) {
  CompileKadlResult result =
      compileKadlResult(code, std::move(devtype), std::move(options), index, kwargs, adjust, allocateImage);
  // The result's text is made after the compilation's budget let go: only
  // the system can refuse its memory, and is reported as within it.
  try {
    return resultJson(std::move(result));
  } catch (const std::bad_alloc&) {
    failForSystemMemory();
  }
}

void expectRequestText(const RequestTextSizes& sizes, std::uint64_t bytes) {
  try {
    WorkMeter::expect(WorkMeter::Work::requestText, requestTextWork(sizes));
    WorkMeter::expectMemory(WorkMeter::Memory::requestText, bytes);
  } catch (const CompilerException& e) {
    VX_THROW(Exception(failureText(nullptr, e.what())));
  }
}

CompileKadlResult compileKadlResult(const std::string& code, std::string devtype, std::string options,
                                    std::size_t index, const std::string& kwargs,
                                    const std::function<void(AWGCompilerConfig&)>& adjust,
                                    const std::function<std::uint8_t*(std::size_t)>& allocateImage) {
  // The request is charged from its first character read: its texts, its
  // wave list and folders count with its compilation against one limit.
  EvaluationBudget budget(EvaluationBudget::standard());
  return compileKadlResult(code, std::move(devtype), std::move(options), index, kwargs, adjust, allocateImage,
                           budget);
}

CompileKadlResult compileKadlResult(const std::string& code, std::string devtype, std::string options,
                                    std::size_t index, const std::string& kwargs,
                                    const std::function<void(AWGCompilerConfig&)>& adjust,
                                    const std::function<std::uint8_t*(std::size_t)>& allocateImage,
                                    EvaluationBudget& budget) {
  const WorkMeter::Session metering(budget);
  std::optional<Request> checked;
  try {
    checked.emplace(checkMeteredRequest(std::move(devtype), std::move(options), index, kwargs));
  } catch (const std::bad_alloc&) {
    budget.allowWayOut();
    failForSystemMemory();
  }
  Request& request = *checked;
  if (adjust) adjust(request.config);
  std::optional<AWGCompiler> driver;
  try {
    driver.emplace(request.config);
    driver->meterRequest(budget);
    driver->addWaveforms(std::move(request.waves));
    // The text outlives the image's writing.
    driver->compileStringInPlace(code);
    driver->writeToMemory(request.imageName, allocateImage);
    CompileKadlResult result{takeReport(*driver), request.maxElfSize};
    budget.throwIfRefused();
    return result;
  } catch (const VXAWGCompilerException& e) {
    budget.allowWayOut();
    failCompilation(driver, budget, e.what());
  } catch (const CompilerException& e) {
    budget.allowWayOut();
    failCompilation(driver, budget, e.what(), true);
  } catch (const std::bad_alloc&) {
    // The system had less memory than the limit admits: the compiler's
    // memory goes first, then the failure is reported as any other.
    budget.allowWayOut();
    driver.reset();
    failForSystemMemory();
  }
}

void failForSystemMemory() { VX_THROW(Exception(std::string("Compilation failed: ") + outOfMemory)); }

}  // namespace vexor
