#include "wavegen/WaveformGenerator.h"

#include "eval/EvalResults.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/WavetableFront.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <cmath>
#include <utility>

namespace vexor {

namespace {

// The language-level names and the members they run.
struct RegistryEntry {
  const char* name;
  WaveformGenerator::Member member;
};

const RegistryEntry kRegistry[] = {
    {"zeros", &WaveformGenerator::zeros},
    {"ones", &WaveformGenerator::ones},
    {"sine", &WaveformGenerator::sin},
    {"cosine", &WaveformGenerator::cos},
    {"sinc", &WaveformGenerator::sinc},
    {"ramp", &WaveformGenerator::ramp},
    {"sawtooth", &WaveformGenerator::sawtooth},
    {"triangle", &WaveformGenerator::triangle},
    {"gauss", &WaveformGenerator::gauss},
    {"drag", &WaveformGenerator::drag},
    {"blackman", &WaveformGenerator::blackman},
    {"hamming", &WaveformGenerator::hamming},
    {"hann", &WaveformGenerator::hann},
    {"rect", &WaveformGenerator::rect},
    {"chirp", &WaveformGenerator::chirp},
    {"mask", &WaveformGenerator::mask},
    {"marker", &WaveformGenerator::marker},
    {"rand", &WaveformGenerator::rand},
    {"randomGauss", &WaveformGenerator::randomGauss},
    {"randomUniform", &WaveformGenerator::randomUniform},
    {"lfsrGaloisMarker", &WaveformGenerator::lfsrGaloisMarker},
    {"rrc", &WaveformGenerator::rrc},
    {"vect", &WaveformGenerator::vect},
    {"placeholder", &WaveformGenerator::placeholder},
    {"join", &WaveformGenerator::join},
    {"add", &WaveformGenerator::add},
    {"interleave", &WaveformGenerator::interleave},
    {"scale", &WaveformGenerator::scale},
    {"multiply", &WaveformGenerator::multiply},
    {"cut", &WaveformGenerator::cut},
    {"flip", &WaveformGenerator::flip},
    {"filter", &WaveformGenerator::filter},
    {"circshift", &WaveformGenerator::circshift},
};

// Deprecated names stay registered and run their own members; a call only
// warns and names the replacement.
const std::pair<const char*, const char*> kDeprecated[] = {
    {"mask", "marker"},
    {"rand", "randomGauss"},
};

// Noise and placeholders: an equal call must give a new wave.
const char* const kNeverReused[] = {"rand", "randomGauss", "randomUniform", "placeholder"};

// A NaN packs as 0 and no JSON text can hold it, so a wave holding one (or an
// infinity) must not reach the wavetable.
void refuseNonFinite(const Signal& signal, const std::string& name) {
  for (double sample : signal.samples) {
    if (!std::isfinite(sample)) {
      VX_THROW(WaveformGeneratorValueException(
          "function '" + name + "' produced samples that are not finite numbers", 0));
    }
  }
}

}  // namespace

WaveformGenerator::WaveformGenerator(std::shared_ptr<WavetableFront> wavetable,
                                     const WarningCallback& warningCallback)
    : wavetable(std::move(wavetable)), warningCallback(warningCallback) {
  for (const auto& entry : kRegistry) {
    functionMap.emplace(entry.name, bind(entry.member));
  }
  for (const auto& [name, replacement] : kDeprecated) {
    deprecatedFunctionMap.emplace(name, replacement);
  }
  noReuseFunctions.insert(std::begin(kNeverReused), std::end(kNeverReused));
}

WaveformGenerator::Function WaveformGenerator::bind(Member member) {
  return [this, member](const Arguments& args) { return (this->*member)(args); };
}

void WaveformGenerator::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  cancelCallback = std::move(callback);
}

bool WaveformGenerator::functionExists(const std::string& name) const {
  return functionMap.count(name) != 0 || deprecatedFunctionMap.count(name) != 0;
}

WaveformGenerator::WavePtr WaveformGenerator::call(const std::string& name,
                                                   const Arguments& arguments) {
  auto deprecated = deprecatedFunctionMap.find(name);
  if (deprecated != deprecatedFunctionMap.end()) {
    warn(ErrorMessages::format(ErrorMessageT::deprecatedFunctionUseOther, name,
                               deprecated->second));
  }
  auto entry = functionMap.find(name);
  if (entry == functionMap.end()) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::unknownFunction, name), 0));
  }
  return getOrCreateWaveform(name, arguments, entry->second);
}

std::shared_ptr<EvalResults> WaveformGenerator::eval(const std::string& name,
                                                     const Arguments& arguments) {
  WavePtr wave = call(name, arguments);
  auto result = std::make_shared<EvalResults>();
  result->setValue(VarType::eWAVE, wave->name);
  result->waveform = std::move(wave);
  return result;
}

WaveformGenerator::WavePtr WaveformGenerator::getOrCreateWaveform(const std::string& name,
                                                                  const Arguments& arguments,
                                                                  const Function& function) {
  if (noReuseFunctions.count(name) == 0) {
    if (auto earlier = wavetable->getWaveformByFunDescr(name, arguments)) {
      ++earlier->useCount;
      return earlier;
    }
  }
  Signal signal = function(arguments);
  if (sampleCallback) sampleCallback(signal.samples.size());
  refuseNonFinite(signal, name);
  return wavetable->newWaveform(std::move(signal), name, arguments);
}

// The returned wave itself is marked: it is the one registered (or reused)
// under that name.
void WaveformGenerator::createDummyWaveform(int samples) {
  call("zeros", {Value(samples)})->load = true;
}

double WaveformGenerator::readDouble(Value value, const std::string& label,
                                     const std::string& name) {
  if (value.isString()) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argumentMustBeConst, label, name)));
  }
  return value.toDouble();
}

double WaveformGenerator::readDoubleAmplitude(Value value, const std::string& label,
                                              const std::string& name) {
  double x = readDouble(std::move(value), label, name);
  if (x > 1.0 || x < -1.0) {
    warn(ErrorMessages::format(ErrorMessageT::amplitudeLimited, name));
  }
  return x;
}

int WaveformGenerator::readInt(Value value, const std::string& label, int position,
                               const std::string& name) {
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

int WaveformGenerator::readPositiveInt(Value value, const std::string& label, int position,
                                       const std::string& name) {
  int n = readInt(std::move(value), label, position, name);
  if (n < 0) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentMustBePositive, label, name), position));
  }
  return n;
}

// The bound keeps one call from allocating more than any target can hold.
int WaveformGenerator::readLength(Value value, const std::string& label, int position,
                                  const std::string& name) {
  int n = readReservedLength(std::move(value), label, position, name);
  checkSamples(static_cast<uint64_t>(n));
  return n;
}

int WaveformGenerator::readReservedLength(Value value, const std::string& label, int position,
                                          const std::string& name) {
  int n = readPositiveInt(std::move(value), label, position, name);
  if (static_cast<uint64_t>(n) > Signal::maxSamples) {
    VX_THROW(WaveformGeneratorValueException(
        "argument " + label + " of " + name + " exceeds the limit of " +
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
