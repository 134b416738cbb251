#include "wavegen/WaveformGenerator.h"

#include "eval/EvalResults.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "wavegen/NameTable.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/ReuseKey.h"
#include "waveforms/WavetableFront.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <cmath>
#include <cstdint>
#include <utility>

namespace vexor {

namespace {

// A NaN packs as 0 and no JSON text can hold it, so a wave holding one (or an
// infinity) must not reach the wavetable. A finite sample times 0 is 0, a NaN
// or an infinity times 0 is NaN: one sum without a branch per sample tells.
void refuseNonFinite(const Signal& signal, const std::string& name) {
  double zeroUnlessNonFinite = 0.0;
  for (double sample : signal.samples.get()) zeroUnlessNonFinite += sample * 0.0;
  if (!std::isfinite(zeroUnlessNonFinite)) {
    VX_THROW(WaveformGeneratorValueException(
        "function '" + name + "' produced samples that are not finite numbers", 0));
  }
}

// The most bytes the reuse key of a call takes (ReuseKey): the name, a
// count, and for each argument a kind byte and at most nine value bytes, or
// a text with its length.
std::uint64_t keyBytesOf(const std::string& name, const WaveformGenerator::Arguments& arguments) {
  std::uint64_t bytes = name.size() + 16;
  for (const Value& argument : arguments) bytes = WorkMeter::plus(bytes, 10 + argument.textLength());
  return bytes;
}

}  // namespace

// What the generator knows of one language-level name.
struct WaveformGenerator::Registered {
  Member member;
  // A deprecated name runs its own member; a call only warns and names
  // this replacement.
  const char* replacement = nullptr;
  // Noise and placeholders: an equal call must give a new wave.
  bool reused = true;
};

const WaveformGenerator::Registered* WaveformGenerator::findFunction(const std::string& name) {
  using G = WaveformGenerator;
  static const NameTable<Registered> registry = {
      {"zeros", {&G::zeros}},
      {"ones", {&G::ones}},
      {"sine", {&G::sin}},
      {"cosine", {&G::cos}},
      {"sinc", {&G::sinc}},
      {"ramp", {&G::ramp}},
      {"sawtooth", {&G::sawtooth}},
      {"triangle", {&G::triangle}},
      {"gauss", {&G::gauss}},
      {"drag", {&G::drag}},
      {"blackman", {&G::blackman}},
      {"hamming", {&G::hamming}},
      {"hann", {&G::hann}},
      {"rect", {&G::rect}},
      {"chirp", {&G::chirp}},
      {"mask", {&G::mask, "marker"}},
      {"marker", {&G::marker}},
      {"rand", {&G::rand, "randomGauss", false}},
      {"randomGauss", {&G::randomGauss, nullptr, false}},
      {"randomUniform", {&G::randomUniform, nullptr, false}},
      {"lfsrGaloisMarker", {&G::lfsrGaloisMarker}},
      {"rrc", {&G::rrc}},
      {"vect", {&G::vect}},
      {"placeholder", {&G::placeholder, nullptr, false}},
      {"join", {&G::join}},
      {"add", {&G::add}},
      {"interleave", {&G::interleave}},
      {"scale", {&G::scale}},
      {"multiply", {&G::multiply}},
      {"cut", {&G::cut}},
      {"flip", {&G::flip}},
      {"filter", {&G::filter}},
      {"circshift", {&G::circshift}},
  };
  return registry.find(name);
}

// Made when the library is loaded, as the built-ins' table is.
const bool WaveformGenerator::tableMade = findFunction("") == nullptr;

WaveformGenerator::WaveformGenerator(std::shared_ptr<WavetableFront> wavetable,
                                     const WarningCallback& warningCallback)
    : wavetable(std::move(wavetable)), warningCallback(warningCallback) {}

void WaveformGenerator::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  cancelCallback = std::move(callback);
}

bool WaveformGenerator::functionExists(const std::string& name) const {
  return findFunction(name) != nullptr;
}

WaveformGenerator::WavePtr WaveformGenerator::call(const std::string& name, Arguments arguments) {
  return call(findFunction(name), name, std::move(arguments));
}

WaveformGenerator::WavePtr WaveformGenerator::call(const Registered* function,
                                                   const std::string& name, Arguments arguments) {
  if (function == nullptr) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::unknownFunction, name), 0));
  }
  if (function->replacement != nullptr) {
    warn(ErrorMessages::format(ErrorMessageT::deprecatedFunctionUseOther, name,
                               function->replacement));
  }
  return reuseOrMake(name, function->reused, std::move(arguments),
                     [&](const Arguments& given) { return (this->*function->member)(given); });
}

std::shared_ptr<EvalResults> WaveformGenerator::eval(const std::string& name, Arguments arguments) {
  return eval(findFunction(name), name, std::move(arguments));
}

std::shared_ptr<EvalResults> WaveformGenerator::eval(const Registered* function,
                                                     const std::string& name, Arguments arguments) {
  WavePtr wave = call(function, name, std::move(arguments));
  // From the evaluator's recycled blocks, as every other result.
  auto result = EvalResults::make();
  result->setValue(VarType::eWAVE, wave->name);
  result->setWaveform(std::move(wave));
  return result;
}

WaveformGenerator::WavePtr WaveformGenerator::getOrCreateWaveform(const std::string& name,
                                                                  const Arguments& arguments,
                                                                  const Function& function) {
  const Registered* registered = findFunction(name);
  return reuseOrMake(name, registered == nullptr || registered->reused, Arguments(arguments),
                     function);
}

template <class Make>
WaveformGenerator::WavePtr WaveformGenerator::reuseOrMake(const std::string& name, bool reusable,
                                                          Arguments&& arguments, Make&& make) {
  // The call's keys serve the search and the new wave's registration. Each
  // holds every argument (texts whole), and is hashed, looked up and
  // compared at every call, a wave made anew or not: their bytes are
  // charged before they are built.
  const std::uint64_t keyBytes = keyBytesOf(name, arguments);
  WorkMeter::charge(WorkMeter::Work::waves,
                    WorkMeter::plus(workPrices::waveLookedUp, WorkMeter::times(keyBytes, workPrices::reuseKeyByte)));
  WavetableFront::ProbeKeys keys = ReuseKey::probes(name, arguments);
  if (reusable) {
    if (auto earlier = wavetable->getWaveformByFunDescr(name, arguments, keys)) {
      ++earlier->useCount;
      return earlier;
    }
  }
  Signal signal = make(std::as_const(arguments));
  if (sampleCallback) sampleCallback(signal.samples.size());
  refuseNonFinite(signal, name);
  return wavetable->newWaveform(std::move(signal), name, std::move(arguments), std::move(keys));
}

// The returned wave itself is marked: it is the one registered (or reused)
// under that name.
void WaveformGenerator::createDummyWaveform(int samples) {
  call("zeros", {Value(samples)})->load = true;
}

double WaveformGenerator::readDouble(const Value& value, std::string_view label,
                                     std::string_view name) {
  if (value.isString()) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argumentMustBeConst, label, name)));
  }
  return value.toDouble();
}

double WaveformGenerator::readDoubleAmplitude(const Value& value, std::string_view label,
                                              std::string_view name) {
  double x = readDouble(value, label, name);
  if (x > 1.0 || x < -1.0) {
    warn(ErrorMessages::format(ErrorMessageT::amplitudeLimited, name));
  }
  return x;
}

int WaveformGenerator::readInt(const Value& value, std::string_view label, int position,
                               std::string_view name) {
  if (value.isString()) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argumentMustBeConst, label, name)));
  }
  try {
    return value.toInt();
  } catch (const boost::numeric::negative_overflow&) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentOverflow, label, name, "negative"),
        position));
  } catch (const boost::numeric::positive_overflow&) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentOverflow, label, name, "positive"),
        position));
  }
}

int WaveformGenerator::readPositiveInt(const Value& value, std::string_view label, int position,
                                       std::string_view name) {
  int n = readInt(value, label, position, name);
  if (n < 0) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentMustBePositive, label, name), position));
  }
  return n;
}

// The bound keeps one call from allocating more than any target can hold.
int WaveformGenerator::readLength(const Value& value, std::string_view label, int position,
                                  std::string_view name) {
  int n = readReservedLength(value, label, position, name);
  checkSamples(static_cast<uint64_t>(n));
  return n;
}

int WaveformGenerator::readReservedLength(const Value& value, std::string_view label,
                                          int position, std::string_view name) {
  int n = readPositiveInt(value, label, position, name);
  if (static_cast<uint64_t>(n) > Signal::maxSamples) {
    VX_THROW(WaveformGeneratorValueException(
        "argument " + std::string(label) + " of " + std::string(name) + " exceeds the limit of " +
            std::to_string(Signal::maxSamples) + " samples per waveform",
        position));
  }
  return n;
}

WaveformGenerator::WavePtr WaveformGenerator::readWave(Value value, const std::string& label,
                                                       int position, const std::string& name) {
  if (!value.isString()) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argumentMustBeString, label, name)));
  }
  std::string waveName = value.toString();
  if (!wavetable->waveformExists(waveName)) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::unknownWaveformInOperation, name, waveName),
        position));
  }
  auto wave = wavetable->getWaveformByName(waveName);
  wavetable->loadWaveform(wave);
  return wave;
}

}  // namespace vexor
