// Waveform arithmetic: the arithmetic operators on waves run the waveform
// functions "add", "multiply", "scale" and "rect" through the registry. A
// wave of sub-type arg is a parameter while its function is checked at the
// definition; it holds no samples, so it passes through unchanged.
#include "codegen/Compiler.h"

#include "codegen/Operand.h"
#include "eval/EvalResults.h"
#include "waveforms/WavetableFront.h"
#include "wavegen/WaveformGenerator.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"

namespace vexor {

Compiler::EvalPtr Compiler::combineWaveforms(const std::string& name, const EvalPtr& first,
                                             const EvalPtr& second) {
  const Operand a(first.get());
  const Operand b(second.get());
  if (a.isArg()) return first;
  if (b.isArg()) return second;
  return runWaveformFunction(name, {a.value, b.value});
}

Compiler::EvalPtr Compiler::constWaveform(int length, double level) {
  return runWaveformFunction("rect", {Value(int32_t{length}), Value(level)});
}

Compiler::EvalPtr Compiler::scaleWaveform(int factor, const EvalPtr& wave) {
  auto value = EvalResults::make();
  value->setValue(static_cast<double>(factor));
  return scaleWaveform(value, wave);
}

Compiler::EvalPtr Compiler::scaleWaveform(const EvalPtr& factor, const EvalPtr& wave) {
  const Operand w(wave.get());
  if (w.isArg()) return wave;
  return runWaveformFunction("scale", {w.value, Operand(factor.get()).value});
}

// The wave's samples per channel; a name without a loaded wave raises the
// wavetable's refusal.
int Compiler::waveLength(const Operand& wave) const {
  return static_cast<int>(wavetableFront->getWaveformSampleLength(wave.value.toString()));
}

// A refusal of the waveform function becomes an error and an empty result.
Compiler::EvalPtr Compiler::runWaveformFunction(const std::string& name, const std::vector<Value>& arguments) {
  try {
    return waveformGenerator->eval(name, arguments);
  } catch (const WaveformGeneratorValueException& e) {
    errorMessage(e.what(), -1);
  } catch (const WaveformGeneratorException& e) {
    errorMessage(e.what(), -1);
  }
  return EvalResults::make();
}

}  // namespace vexor
