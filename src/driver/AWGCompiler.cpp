/*
 * Forwards each call of the driver unchanged to the AWGCompilerImpl it owns, so every rule on call
 * order and state lives in that class.
 */
#include "driver/AWGCompiler.h"

#include "driver/AWGCompilerImpl.h"

namespace vexor {

// Builds the impl at once, so a core kind without constants fails here, before any other call.
AWGCompiler::AWGCompiler(const AWGCompilerConfig& config)
    : impl(std::make_unique<AWGCompilerImpl>(config)) {}

// Defined here, where AWGCompilerImpl is complete, because std::unique_ptr needs the full type to
// destroy it and the header only declares it.
AWGCompiler::~AWGCompiler() = default;

void AWGCompiler::meterRequest(EvaluationBudget& request) { impl->meterRequest(request); }

void AWGCompiler::addWaveforms(const std::vector<std::string>& waves) { impl->addWaveforms(waves); }

void AWGCompiler::addWaveforms(std::vector<std::string>&& waves) { impl->addWaveforms(std::move(waves)); }

void AWGCompiler::compileString(const std::string& code) { impl->compileString(code); }

void AWGCompiler::compileStringInPlace(const std::string& code) { impl->compileStringInPlace(code); }

void AWGCompiler::compileFile(const std::string& path) { impl->compileFile(path); }

void AWGCompiler::writeToStream(std::ostream& stream, const std::string& outputName) {
  impl->writeToStream(stream, outputName);
}

void AWGCompiler::writeToFile(const std::string& path) { impl->writeToFile(path); }

void AWGCompiler::writeToMemory(const std::string& outputName,
                                const std::function<std::uint8_t*(std::size_t)>& allocate) {
  impl->writeToMemory(outputName, allocate);
}

void AWGCompiler::writeAssemblerToFile(const std::string& path) { impl->writeAssemblerToFile(path); }

// Only weak pointers pass on, so the driver never keeps a callback alive.
void AWGCompiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  impl->setCancelCallback(std::move(callback));
}

void AWGCompiler::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
  impl->setProgressCallback(std::move(callback));
}

std::string AWGCompiler::getCompileReport() const { return impl->getCompileReport(); }

// The impl empties its messages as it hands them over, so a second take yields only the
// assembler's part.
void AWGCompiler::takeCompileReport(const std::function<void(std::string&&)>& line) {
  impl->takeCompileReport(line);
}

void AWGCompiler::reportFailure(const std::string& text) { impl->reportFailure(text); }

}  // namespace vexor
