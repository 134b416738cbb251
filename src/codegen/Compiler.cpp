/*
 * Builds a compiler's components, wires their callbacks back into it, and forwards what the driver
 * reads after compilation to the built-in function handler. The constructor creates the
 * instruction commands and the waveform generator first, since the built-in function handler is
 * given both. Every callback captures `this`, which is why copying is deleted. Sample counts from
 * the generator go to the evaluation budget; warnings from the components and the wavetable, and
 * errors from the parser, go to the message store.
 */
#include "codegen/Compiler.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/StaticResources.h"
#include "frontend/Expression.h"
#include "ir/Node.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WavetableFront.h"

namespace vexor {

Compiler::Compiler(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                   std::shared_ptr<WavetableFront> wavetableFront)
    : config(config),
      deviceConstants(deviceConstants),
      budget(EvaluationBudget::standard()),
      absentStepOperand(std::make_shared<EvalResults>()),
      wavetableFront(std::move(wavetableFront)) {
  // The components created here report at the line being evaluated.
  auto warnAtCurrentLine = [this](const std::string& text) { warningMessage(text, -1); };
  // `this->` is needed: the parameter of the same name was moved into the member by the
  // initialiser list and is empty here.
  asmCommands = std::make_shared<AsmCommands>(config, this->wavetableFront, warnAtCurrentLine);
  waveformGenerator = std::make_shared<WaveformGenerator>(this->wavetableFront, warnAtCurrentLine);
  // Samples made, checked and worked on by the generator are all counted in this compiler's one
  // budget.
  waveformGenerator->setSampleCallback([this](uint64_t samples) { budget.chargeSamplesMade(samples); });
  waveformGenerator->setSampleCheck([this](uint64_t samples) { budget.checkSamples(samples); });
  waveformGenerator->setSampleWorkCharge([this](uint64_t samples, uint64_t extra, const std::string& name) {
    budget.chargeSampleWork(samples, extra, name);
  });
  customFunctions = std::make_shared<CustomFunctions>(config, deviceConstants, this->wavetableFront,
                                                      waveformGenerator, asmCommands,
                                                      warnAtCurrentLine);
  this->wavetableFront->setWarningCallback(
      [this](const std::string& text, int line) { warningMessage(text, line); });
  parserContext.setErrorCallback(
      [this](int line, const std::string& text) { parserMessage(line, text); });
  // What multiplied the evaluations, for the budget's refusal to name:
  // calls, or the innermost unrolled loop (a for, while or do-while, or a
  // repeat whose body is empty), else nested repeats, which double the
  // evaluations of their bodies even at run time.
  budget.setMultiplierProbe([this] {
    using Multiplier = EvaluationBudget::Multiplier;
    // Tried in order: a call or an unrolled loop is blamed first, then an unrolled empty repeat,
    // and nested repeats only when they at least double the evaluations (leastEvaluations above
    // 1); otherwise the first kind is named.
    if (inFunctionCall || unrolling == Unrolling::loops) return Multiplier::unrolledLoopsOrCalls;
    if (unrolling == Unrolling::repeats) return Multiplier::emptyRepeats;
    return leastEvaluations > 1 ? Multiplier::repeats : Multiplier::unrolledLoopsOrCalls;
  });
}

Compiler::~Compiler() = default;

// Clears only the messages; the budget and the other state stay as they are.
void Compiler::reset() { clearMessages(); }

void Compiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  // Copied here before it is moved to the generator; the reverse order would store an empty
  // pointer.
  cancelCallback = callback;
  waveformGenerator->setCancelCallback(std::move(callback));
}

void Compiler::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
  progressCallback = std::move(callback);
}

const CustomFunctions::NodeAccessList& Compiler::getNodeAccessList() const {
  return customFunctions->getNodeAccessList();
}

const CustomFunctions::NodeAccessModes& Compiler::getNodeToModeMap() const {
  return customFunctions->getNodeAccessModes();
}

ExternalTriggerKind Compiler::getExternalTriggerKind() const {
  return customFunctions->getExternalTriggerKind();
}

const std::set<std::string>& Compiler::getUsedOptions() const {
  return customFunctions->getUsedOptions();
}

std::vector<int> Compiler::getChannelInfo() const { return {usedChannels, fourChannelMode ? 1 : 0}; }

}  // namespace vexor
