// The waves that are not a closed-form shape: noise, marker-only waves, a
// wave spelled out sample by sample and a placeholder that only reserves
// wave memory.
//
// Noise must repeat to the bit from one compilation to the next and agree
// with other tools drawing from the same engines, so the uniform and normal
// steps are written out here rather than taken from the standard library:
// its canonical uniform never returns 1.0, and its normal distribution hands
// out the second value of the polar pair first.

#include "wavegen/WaveformGenerator.h"

#include "eval/GlobalResources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorSupport.h"
#include "wavegen/WaveformGeneratorValueException.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

using wavegen::expectCount;
using wavegen::oneChannel;

namespace {

// The noise generators ask whether to stop once per this many samples.
constexpr std::size_t kCancelInterval = 65536;
// Longer "vect" calls are better written as wave files.
constexpr std::size_t kVectDiscouraged = 100;

// A uniform number in [0, 1] from one twister draw; the largest draws round
// up to 1.0.
double uniform(Random& engine) {
  return static_cast<double>(engine()) * 0x1p-64;
}

// A uniform number in [0, 1) from two draws of the minimal-standard engine,
// whose draws lie in 1 .. R.
double uniform(std::minstd_rand& engine) {
  constexpr double R = 2147483646.0;
  double r1 = static_cast<double>(engine() - 1);
  double r2 = static_cast<double>(engine() - 1);
  return (r1 + r2 * R) / (R * R);
}

// Normal numbers by the polar method. Each pair yields its first value now
// and keeps the second for the next request; a kept value lives only as long
// as the distribution, that is one generator call.
template <class Engine>
class Normal {
 public:
  Normal(Engine& engine, double mean, double deviation)
      : engine(engine), mean(mean), deviation(deviation) {}

  double operator()() { return next() * deviation + mean; }

 private:
  double next() {
    if (kept) {
      double value = *kept;
      kept.reset();
      return value;
    }
    double u = 0;
    double v = 0;
    double s = 0;
    do {
      u = 2 * uniform(engine) - 1;
      v = 2 * uniform(engine) - 1;
      s = u * u + v * v;
    } while (s > 1 || s == 0);
    double f = std::sqrt(-2 * std::log(s) / s);
    kept = v * f;
    return u * f;
  }

  Engine& engine;
  double mean;
  double deviation;
  std::optional<double> kept;
};

// The arguments of "rand" and "randomGauss": length, optional amplitude,
// mean and standard deviation.
struct NoiseArguments {
  int length = 0;
  double amplitude = 1.0;
  double mean = 0.0;
  double deviation = 0.0;
};

NoiseArguments readGaussian(WaveformGenerator& g, const std::vector<Value>& args,
                            const std::string& name) {
  expectCount(args, {3, 4}, 3, name);
  bool withAmplitude = args.size() == 4;
  NoiseArguments a;
  a.length = g.readLength(args[0], "1 (length)", 1, name);
  if (withAmplitude) a.amplitude = g.readDoubleAmplitude(args[1], "2 (amplitude)", name);
  a.mean = g.readDouble(args[withAmplitude ? 2 : 1], withAmplitude ? "3 (mean)" : "2 (mean)", name);
  a.deviation = g.readDouble(args[withAmplitude ? 3 : 2],
                             withAmplitude ? "4 (standard deviation)" : "3 (standard deviation)",
                             name);
  return a;
}

// Up to n samples of sampleAt(), asking cancel before sample 0 and every
// kCancelInterval samples after it. A stop returns the samples made so far,
// with the length they make.
template <class SampleAt>
Signal cancellableNoise(int n, const std::weak_ptr<CancelCallback>& cancelCallback,
                        SampleAt sampleAt) {
  std::shared_ptr<CancelCallback> cancel = cancelCallback.lock();  // held for the whole run
  auto count = static_cast<std::size_t>(n);
  std::vector<double> samples(count);
  for (std::size_t j = 0; j < count; ++j) {
    if (j % kCancelInterval == 0 && cancel && cancel->isCancelled()) {
      samples.resize(j);
      break;
    }
    samples[j] = sampleAt();
  }
  return oneChannel(std::move(samples));
}

}  // namespace

// Its own engine, seeded alike on every call: equal arguments give equal
// samples, in every call and every compilation.
// A normal sample takes a logarithm and a square root, and draws again now
// and then.
void WaveformGenerator::chargeNormal(int length, const std::string& name) const {
  const uint64_t count = wavegen::sampleCount(length);
  chargeMathCalls(count, 2 * count, 0, name);
}

Signal WaveformGenerator::rand(const Arguments& args) {
  NoiseArguments a = readGaussian(*this, args, "rand");
  chargeNormal(a.length, "rand");
  std::minstd_rand engine(1);
  Normal normal(engine, a.mean, a.deviation);
  double A = a.amplitude;
  return oneChannel(a.length, [&](int) { return normal() * A; });
}

// Continues the compilation's stream: a new wave on every call, the same
// waves in every compilation that does not reseed.
Signal WaveformGenerator::randomGauss(const Arguments& args) {
  NoiseArguments a = readGaussian(*this, args, "randomGauss");
  chargeNormal(a.length, "randomGauss");
  Normal normal(GlobalResources::randomEngine(), a.mean, a.deviation);
  double A = a.amplitude;
  return cancellableNoise(a.length, cancelCallback, [&] { return normal() * A; });
}

// Uniform between -A and A from the compilation's stream.
Signal WaveformGenerator::randomUniform(const Arguments& args) {
  expectCount(args, {1, 2}, 1, "randomUniform");
  int n = readLength(args[0], "1 (length)", 1, "randomUniform");
  double A = args.size() == 2 ? readDoubleAmplitude(args[1], "2 (amplitude)", "randomUniform") : 1.0;
  Random& engine = GlobalResources::randomEngine();
  return cancellableNoise(n, cancelCallback,
                          [&] { return uniform(engine) * (A + A) + (-A); });
}

Signal WaveformGenerator::mask(const Arguments& args) {
  return markerImpl(args, true);
}

Signal WaveformGenerator::marker(const Arguments& args) {
  return markerImpl(args, false);
}

// n zero samples carrying marker value v on every sample; a v above 3 keeps
// its two low bits, with a warning.
Signal WaveformGenerator::markerImpl(const Arguments& args, bool isMask) {
  const std::string name = isMask ? "mask" : "marker";
  expectCount(args, {2}, 2, name);
  int n = readLength(args[0], isMask ? "1 (length)" : "1 (samples)", 1, name);
  int v = readPositiveInt(args[1], isMask ? "2 (mask)" : "2 (markerValue)", 2, name);
  if (v > 3) {
    warn(ErrorMessages::format(ErrorMessageT::valueCapped, v, v & 3, name));
    v &= 3;
  }
  return Signal(static_cast<std::size_t>(n), 0.0, static_cast<uint8_t>(v), 1);
}

// A Galois linear-feedback shift register written into one marker bit: the
// bit is set on the samples where the state's lowest bit is 1.
Signal WaveformGenerator::lfsrGaloisMarker(const Arguments& args) {
  const std::string name = "lfsrGaloisMarker";
  expectCount(args, {4}, 4, name);
  int n = readLength(args[0], "1 (samples)", 1, name);
  int bit = readPositiveInt(args[1], "2 (markerBit)", 2, name);
  if (bit != 1 && bit != 2) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::valueMustBeOneOrTwo, bit, "2 (markerBit)")));
  }
  auto polynomial = static_cast<uint32_t>(readPositiveInt(args[2], "3 (polynomial)", 3, name));
  auto state = static_cast<uint32_t>(readPositiveInt(args[3], "4 (initial)", 4, name));
  if (state == 0) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::lfsrInitialValueZero, "4 (initial)")));
  }
  auto count = static_cast<std::size_t>(n);
  std::vector<uint8_t> markers(count);
  uint8_t used = 0;
  for (std::size_t j = 0; j < count; ++j) {
    if (state & 1u) {
      markers[j] = static_cast<uint8_t>(bit);
      used = static_cast<uint8_t>(bit);
      state = (state >> 1) ^ polynomial;
    } else {
      state >>= 1;
    }
  }
  return Signal(std::vector<double>(count, 0.0), std::move(markers), std::vector<uint8_t>{used}, 1,
                false, count);
}

// One sample per argument, taken as given: no amplitude warning.
Signal WaveformGenerator::vect(const Arguments& args) {
  if (args.size() > kVectDiscouraged) {
    warn(ErrorMessages::format(ErrorMessageT::longVectDiscouraged, kVectDiscouraged));
  }
  std::vector<double> samples(args.size());
  for (std::size_t k = 0; k < args.size(); ++k) {
    samples[k] = readDouble(args[k], std::to_string(k + 1) + " (amplitude)", "vect");
  }
  return oneChannel(std::move(samples));
}

// Claims n samples of wave memory without holding them; the optional flags
// set marker bit 0 and bit 1 for its play.
Signal WaveformGenerator::placeholder(const Arguments& args) {
  if (args.empty() || args.size() > 3) {
    VX_THROW(WaveformGeneratorException(ErrorMessages::format(
        ErrorMessageT::builtinArgumentCount, "placeholder", "1 to 3", args.size())));
  }
  int n = readReservedLength(args[0], "1 (samples)", 1, "placeholder");
  uint8_t bits = 0;
  if (args.size() >= 2 && readInt(args[1], "2 (marker0)", 2, "placeholder") != 0) bits |= 1;
  if (args.size() >= 3 && readInt(args[2], "3 (marker1)", 3, "placeholder") != 0) bits |= 2;
  return Signal(Signal::ReserveOnly{}, static_cast<std::size_t>(n), MarkerBitsPerChannel{bits});
}

}  // namespace vexor
