// Compiling a program text: code generation, the core's limits, the listing
// and assembly, and the compile report.
#include "driver/AWGCompilerImpl.h"

#include "asm/AWGAssemblerListing.h"
#include "device/AWGCompilerConfig.h"
#include "eval/CompilerException.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/RegularFile.h"
#include "foundation/TessoraVersion.h"
#include "ir/Assembler.h"
#include "waveforms/WavetableFront.h"
#include "waveforms/WavetableIR.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace vexor {

namespace {

// The largest program file read; a text beyond it is no sequencer program.
constexpr std::uint64_t largestSourceFile = std::uint64_t{1} << 31;

// A name holding a NUL would name a shorter file to the operating system.
bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool pathExists(const std::string& path) {
  boost::system::error_code error;
  return !hasNul(path) && boost::filesystem::exists(path, error);
}

// The text of a regular file; a folder, FIFO or device is refused without
// waiting on it.
std::string readProgramFile(const std::string& path) {
  const std::string quoted = "'" + path + "'";
  const auto file = RegularFile::open(path);
  if (!file) VX_THROW(VXAWGCompilerException("Input file " + quoted + " is not a readable regular file"));
  if (file->size() > largestSourceFile) {
    VX_THROW(VXAWGCompilerException("Input file " + quoted + " is too large: more than " +
                                    std::to_string(largestSourceFile) + " bytes"));
  }
  std::string text(static_cast<std::size_t>(file->size()), '\0');
  if (!file->readExactly(0, text.data(), text.size())) {
    VX_THROW(VXAWGCompilerException("Could not read input file " + quoted));
  }
  return text;
}

// Local time as year/month/day hours:minutes:seconds.
std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    throw std::runtime_error("could not convert calendar time to local time");
  }
  char text[64];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

// The listing alone, for records that are not assembled.
template <typename Records>
std::string listingOf(const Records& records) {
  AWGAssemblerListing listing(records.size());
  for (const Assembler& record : records) {
    if (record.command != Assembler::EMPTY) listing.add(record);
  }
  return listing.take();
}

}  // namespace

AWGCompilerImpl::AWGCompilerImpl(const AWGCompilerConfig& config)
    : config(config),
      deviceConstants(getDeviceConstants(config.deviceType)),
      // A negative cache size cannot be a size limit: the cache stays off.
      wavetableFront(std::make_shared<WavetableFront>(
          deviceConstants, config.memoryOffset, static_cast<std::size_t>(std::max(config.waveCacheSize, 0)),
          config.waveCacheDir)),
      compiler(config, deviceConstants, wavetableFront),
      assembler(deviceConstants) {}

AWGCompilerImpl::~AWGCompilerImpl() = default;

void AWGCompilerImpl::compileString(const std::string& code) {
  checkFifoMode();
  sourceText = code;
  compileSource(sourceText);
}

void AWGCompilerImpl::compileStringInPlace(const std::string& code) {
  checkFifoMode();
  sourceText.clear();
  compileSource(code);
}

void AWGCompilerImpl::compileFile(const std::string& path) {
  if (!pathExists(path)) {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::inputFileMissing, path)));
  }
  std::string text = readProgramFile(path);
  sourceFileName = path;
  checkFifoMode();
  sourceText = std::move(text);
  compileSource(sourceText);
}

// The image takes the text from where `source` points.
void AWGCompilerImpl::compileSource(const std::string& code) {
  source = &code;
  messages.clear();
  messagesTaken = 0;
  Compiler::CompileResult result = runCodeGenerator(code);
  wavetableIR = std::move(result.second);
  appendCompilerMessages();
  checkLimits(result.first.words());
  assemble(result.first);
  if (auto progress = progressCallback.lock()) progress->setProgress(1.0);
}

// The configuration's FIFO play mode must be the one the core works in.
void AWGCompilerImpl::checkFifoMode() const {
  if (config.fifoMode == deviceConstants.fifoPlayMode) return;
  const ErrorMessageT message =
      config.fifoMode ? ErrorMessageT::fifoModeUnsupported : ErrorMessageT::fifoModeRequired;
  VX_THROW(VXAWGCompilerException(
      ErrorMessages::format(message, AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType))));
}

// The code generator's messages join the report however it ends, so that
// the report of a failed compilation says why.
Compiler::CompileResult AWGCompilerImpl::runCodeGenerator(const std::string& code) {
  setAuditLimits();
  const EvaluationBudget& budget = compiler.getEvaluationBudget();
  try {
    Compiler::CompileResult result = requestBudget ? compiler.compile(code, *requestBudget) : compiler.compile(code);
    readAudit(budget);
    carryBackToRequest();
    return result;
  } catch (const CompilerException& e) {
    readAudit(budget);
    allowWayOut();
    appendCompilerMessages();
    VX_THROW(VXAWGCompilerException(e.what()));
  } catch (...) {
    readAudit(budget);
    allowWayOut();
    appendCompilerMessages();
    throw;
  }
}

// A failed compilation still reports: the request's budget leaves room for
// its messages beyond a memory limit the compilation reached.
void AWGCompilerImpl::allowWayOut() {
  if (requestBudget != nullptr) requestBudget->allowWayOut();
}

void AWGCompilerImpl::meterRequest(EvaluationBudget& request) {
  request.setLimits(budgetLimits());
  requestBudget = &request;
}

// The audit's limits where it sets them, the standard ones elsewhere.
EvaluationBudget::Limits AWGCompilerImpl::budgetLimits() const {
  const EvaluationBudget::Limits standard = EvaluationBudget::standard();
  const AWGCompilerConfig::BudgetAudit* audit = config.budgetAudit.get();
  EvaluationBudget::Limits limits = standard;
  if (audit != nullptr && audit->workLimit != 0) limits.work = audit->workLimit;
  if (audit != nullptr && audit->memoryLimit != 0) limits.memoryBytes = audit->memoryLimit;
  if (config.processorTimeCeiling != 0) limits.processorTime = config.processorTimeCeiling;
  return limits;
}

void AWGCompilerImpl::setAuditLimits() {
  if (config.budgetAudit || config.processorTimeCeiling != 0) compiler.setEvaluationLimits(budgetLimits());
}

void AWGCompilerImpl::readAudit(const EvaluationBudget& budget) const {
  AWGCompilerConfig::BudgetAudit* audit = config.budgetAudit.get();
  if (audit == nullptr) return;
  audit->workCharged = budget.workDone();
  audit->peakBytesCounted = budget.peakBytesHeld();
}

// What the image's writing takes counts on top of the compilation's total.
void AWGCompilerImpl::carryBackToRequest() {
  if (requestBudget == nullptr) return;
  requestBudget->restart();
  requestBudget->carryOver(compiler.getEvaluationBudget());
}

// Moved, not copied: the messages may be long.
void AWGCompilerImpl::appendCompilerMessages() {
  std::vector<CompilerMessage> recorded = compiler.takeCompileMessages();
  if (messages.empty()) {
    messages = std::move(recorded);
    return;
  }
  messages.insert(messages.end(), std::make_move_iterator(recorded.begin()),
                  std::make_move_iterator(recorded.end()));
}

void AWGCompilerImpl::assemble(const FinalRecords& records) {
  const bool print = (config.debugPrintFlags & debugPrint::machineCode) != 0;
  // The assembler's listing serves only the machine-code print.
  assembler.keepListing(print);
  // The listing is written in the walk that encodes the records, and kept
  // also when the assembly fails.
  AWGAssemblerListing lines(records.size());
  try {
    assembler.assembleAsmList(records.entries(), lines);
  } catch (...) {
    listing = lines.take();
    throw;
  }
  listing = lines.take();
  if (print) {
    std::cout << "Generated machine code:\n" << std::string(47, '-') << '\n';
    assembler.printOpcode(std::cout, 0);
  }
}

// The words must fit the core's instruction memory, and the loaded waves its
// wave table; the report says which limit was passed. Checked with the words
// counted from the records, before the listing and the words are made: a
// program past a limit would pay for both for nothing, and keeps no
// listing.
void AWGCompilerImpl::checkLimits(std::uint64_t words) {
  if (auto violation = limitViolation(words, *wavetableIR, deviceConstants)) {
    listing.clear();
    messages.push_back(CompilerMessage{CompilerMessage::error, 0, *violation});
    VX_THROW(VXAWGCompilerException("Compiler error while generating assembly"));
  }
}

std::optional<std::string> AWGCompilerImpl::limitViolation(std::uint64_t words,
                                                           const WavetableIR& wavetable,
                                                           const DeviceConstants& constants) {
  if (words > constants.maxInstructionWords) {
    return ErrorMessages::format(ErrorMessageT::programTooLarge, words, constants.maxInstructionWords);
  }
  const auto loaded = static_cast<std::uint64_t>(
      std::count_if(wavetable.begin(), wavetable.end(),
                    [](const auto& wave) { return wave->load && wave->signal.length != 0; }));
  if (loaded > constants.maxWaveforms) {
    return ErrorMessages::format(ErrorMessageT::tooManyWaveforms, loaded, constants.maxWaveforms);
  }
  return std::nullopt;
}

std::string AWGCompilerImpl::getCompileReport() const {
  std::string report;
  for (const CompilerMessage& message : messages) report += message.str(false) + "\n";
  return report + assembler.getReport();
}

void AWGCompilerImpl::takeCompileReport(const std::function<void(std::string&&)>& line) {
  while (messagesTaken < messages.size()) {
    CompilerMessage& message = messages[messagesTaken];
    std::string text = message.str(false) + "\n";
    std::string().swap(message.text);
    ++messagesTaken;  // released: a line the caller fails to take is lost with the take
    line(std::move(text));
  }
  messages.clear();
  messagesTaken = 0;
  line(assembler.getReport());
}

void AWGCompilerImpl::reportFailure(const std::string& text) {
  if (messages.size() == messagesTaken || messages.back().text == text) return;
  messages.push_back(CompilerMessage{CompilerMessage::error, 0, text});
}

void AWGCompilerImpl::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  cancelCallback = callback;
  compiler.setCancelCallback(callback);
  wavetableFront->setCancelCallback(std::move(callback));
}

void AWGCompilerImpl::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
  progressCallback = callback;
  compiler.setProgressCallback(std::move(callback));
}

void AWGCompilerImpl::writeAssemblerToFile(const std::string& path) {
  if (compiler.hadSyntaxError()) return;
  if (listing.empty()) VX_THROW(VXAWGCompilerException(errMsg[ErrorMessageT::emptyInput]));
  const std::string text = getAssemblerHeader(path) + listing + "\n";
  const auto cannotWrite = [&path] {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::cannotWriteFile, path)));
  };
  if (hasNul(path)) cannotWrite();
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) cannotWrite();
  out << text;
  out.close();
  if (!out) cannotWrite();
}

std::string AWGCompilerImpl::makeListing(const std::vector<Assembler>& records) { return listingOf(records); }

std::string AWGCompilerImpl::makeListing(const FinalRecords& records) { return listingOf(records); }

std::string AWGCompilerImpl::getAssemblerHeader(const std::string& name) const {
  const std::string stars = "//" + std::string(78, '*') + "\n";
  std::string header = stars + "// " + name + "\n" + "//" + std::string(78, '-') + "\n" +
                       "//\n// This file was generated automatically, do not edit!\n//\n";
  if (!sourceFileName.empty()) header += "// Source file : " + sourceFileName + "\n";
  header += "// Compiler    : vxAWG Compiler Version " + std::string(TessoraVersion::fullVersion) + "\n";
  header += "// Created     : " + localTimeText() + "\n";
  return header + "//\n" + stars + "\n";
}

}  // namespace vexor
