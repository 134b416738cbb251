// The deterministic one-channel generators: constant levels, the ramp, the
// periodic waves and the windows. Users compare these samples bit for bit
// with other tools, so every formula keeps its operations in the order
// written and its constants as written; the library is built without fused
// multiply-add for the same reason.

#include "wavegen/WaveformGenerator.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "wavegen/ExactRemainder.h"
#include "wavegen/TrigonometryCost.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorSupport.h"
#include "wavegen/WaveformGeneratorValueException.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vexor {

using wavegen::ExactRemainder;
using wavegen::TrigonometryCost;
using wavegen::expectCount;
using wavegen::k2Pi;
using wavegen::kPi;
using wavegen::oneChannel;
using wavegen::sampleCount;

namespace {

constexpr double k4Pi = 12.566370614359172;
// The factor is computed, not written as -0.46: it is one bit away from it.
constexpr double kHammingFactor = -(1 - 0.54);
static_assert(kHammingFactor == -0.45999999999999996);

const char* const kLength = "1 (length)";

Signal constant(int n, double level) {
  return oneChannel(std::vector<double>(static_cast<std::size_t>(n < 0 ? 0 : n), level));
}

// Exactly p periods over n samples: w = 2p * pi, sample j = A f(j * w / n + phase).
template <class Trig>
Signal sinusoid(int n, double amplitude, double phase, double periods, Trig f) {
  double w = (periods + periods) * kPi;
  double steps = n;
  return oneChannel(n, [=](int j) { return amplitude * f(j * w / steps + phase); });
}

// The labels of the periodic waves' two forms: without and with amplitude.
struct PeriodicForm {
  const char* amplitude;
  const char* phase;
  const char* periods;
};
const PeriodicForm kWithoutAmplitude{nullptr, "2 (phase offset)", "3 (number of periods)"};
const PeriodicForm kWithAmplitude{"2 (amplitude)", "3 (phase offset)", "4 (number of periods)"};

}  // namespace

struct WaveformGenerator::PeriodicArguments {
  int length;
  double amplitude;
  double phase;
  double periods;
};

// Length, optional amplitude, phase offset and number of periods; a
// negative number of periods is refused once all are read.
WaveformGenerator::PeriodicArguments WaveformGenerator::readPeriodic(const Arguments& args,
                                                                     const std::string& name) {
  expectCount(args, {3, 4}, 3, name);
  const PeriodicForm& form = args.size() == 4 ? kWithAmplitude : kWithoutAmplitude;
  std::size_t next = 1;
  PeriodicArguments result{};
  result.length = readLength(args[0], kLength, 1, name);
  result.amplitude = form.amplitude ? readDoubleAmplitude(args[next++], form.amplitude, name) : 1.0;
  result.phase = readDouble(args[next++], form.phase, name);
  int periodsPosition = static_cast<int>(next + 1);
  result.periods = readDouble(args[next], form.periods, name);
  if (result.periods < 0) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentMustBePositive, form.periods, name),
        periodsPosition));
  }
  return result;
}

Signal WaveformGenerator::zeros(const Arguments& args) {
  expectCount(args, {1}, 1, "zeros");
  return constant(readLength(args[0], kLength, 1, "zeros"), 0.0);
}

Signal WaveformGenerator::ones(const Arguments& args) {
  expectCount(args, {1}, 1, "ones");
  return constant(readLength(args[0], kLength, 1, "ones"), 1.0);
}

Signal WaveformGenerator::rect(const Arguments& args) {
  expectCount(args, {2}, 2, "rect");
  int n = readLength(args[0], kLength, 1, "rect");
  return constant(n, readDoubleAmplitude(args[1], "2 (value)", "rect"));
}

// Levels beyond -1 to 1 are refused, not warned about like amplitudes; the
// message names the bare position ("2", "3"), the start level first.
Signal WaveformGenerator::ramp(const Arguments& args) {
  expectCount(args, {3}, 3, "ramp");
  int n = readLength(args[0], kLength, 1, "ramp");
  double start = readDouble(args[1], "2 (start level)", "ramp");
  double end = readDouble(args[2], "3 (end level)", "ramp");
  for (auto [level, position] : {std::pair{start, 2}, std::pair{end, 3}}) {
    if (level > 1.0 || level < -1.0) {
      VX_THROW(WaveformGeneratorValueException(
          ErrorMessages::format(ErrorMessageT::argumentOutOfUnitRange, position, "ramp"),
          position));
    }
  }
  if (n == 1) {
    return constant(1, end);  // the last sample is the end level
  }
  double steps = n - 1;
  return oneChannel(n, [=](int j) { return j * (end - start) / steps + start; });
}

void WaveformGenerator::chargeMathCalls(uint64_t count, uint64_t calls, uint64_t slowCalls,
                                        const std::string& name) const {
  if (calls != 0) chargeSampleWork(count, TrigonometryCost::extraWork(calls, slowCalls), name);
}

// The arguments of sinusoid's samples grow by w / n a sample from the phase.
void WaveformGenerator::chargeSinusoid(const PeriodicArguments& a, const std::string& name) const {
  if (a.length <= 0) return;
  const uint64_t count = sampleCount(a.length);
  const double slope = (a.periods + a.periods) * kPi / a.length;
  chargeMathCalls(count, count, TrigonometryCost::slowArguments(count, 0, slope, a.phase), name);
}

Signal WaveformGenerator::sin(const Arguments& args) {
  auto a = readPeriodic(args, "sine");
  chargeSinusoid(a, "sine");
  return sinusoid(a.length, a.amplitude, a.phase, a.periods,
                  [](double x) { return std::sin(x); });
}

Signal WaveformGenerator::cos(const Arguments& args) {
  auto a = readPeriodic(args, "cosine");
  chargeSinusoid(a, "cosine");
  return sinusoid(a.length, a.amplitude, a.phase, a.periods,
                  [](double x) { return std::cos(x); });
}

Signal WaveformGenerator::sawtooth(const Arguments& args) {
  auto a = readPeriodic(args, "sawtooth");
  return genericTriangle(a.length, a.amplitude, a.periods, 1.0, a.phase);
}

Signal WaveformGenerator::triangle(const Arguments& args) {
  auto a = readPeriodic(args, "triangle");
  return genericTriangle(a.length, a.amplitude, a.periods, 0.5, a.phase);
}

// Per period of P samples: a rise from 0 to A over C samples, a fall to -A
// over F samples, a rise back towards 0 over the last C samples. Zero
// periods make P infinite and the samples NaN, which the dispatcher refuses.
Signal WaveformGenerator::genericTriangle(int length, double amplitude, double periods,
                                          double riseFraction, double phase) {
  double P = length / periods;
  double C = riseFraction * P * 0.5;
  double F = (1 - riseFraction) * P;
  double o = phase / k2Pi * P;
  double A = amplitude;
  ExactRemainder periodRemainder(P);
  return oneChannel(length, [=](int i) mutable {
    double x = periodRemainder(i + o);
    // The remainder keeps the sign of a negative phase; below -C the point
    // belongs to the rise and fall of the period, one period on.
    if (x < -C) x += P;
    if (C > x) return x / C * A;
    if (C + F > x) return (1 - (x - C) / F) * (A + A) + (-A);
    return (x - C - F) / C * A + (-A);
  });
}

// The windows span n - 1 steps; a window of one sample divides by zero and
// gives NaN, which the dispatcher refuses.
Signal WaveformGenerator::blackman(const Arguments& args) {
  expectCount(args, {2, 3}, 2, "blackman");
  int n = readLength(args[0], kLength, 1, "blackman");
  bool withAmplitude = args.size() == 3;
  double A = withAmplitude ? readDoubleAmplitude(args[1], "2 (amplitude)", "blackman") : 1.0;
  double alpha = withAmplitude ? readDouble(args[2], "3 (alpha)", "blackman")
                               : readDouble(args[1], "2 (alpha)", "blackman");
  double a0 = (1 - alpha) * 0.5;
  double a2 = alpha * 0.5;
  double d = n - 1;
  // The windows' cosines stay within two periods: their fast range.
  chargeMathCalls(sampleCount(n), 2 * sampleCount(n), 0, "blackman");
  return oneChannel(n, [=](int j) {
    double c1 = std::cos(j * k2Pi / d);
    double c2 = std::cos(j * k4Pi / d);
    return (c2 * a2 + (c1 * (-0.5) + a0)) * A;
  });
}

Signal WaveformGenerator::hamming(const Arguments& args) {
  expectCount(args, {1, 2}, 1, "hamming");
  int n = readLength(args[0], kLength, 1, "hamming");
  double A = args.size() == 2 ? readDoubleAmplitude(args[1], "2 (amplitude)", "hamming") : 1.0;
  double d = n - 1;
  chargeMathCalls(sampleCount(n), sampleCount(n), 0, "hamming");
  return oneChannel(n, [=](int j) { return (std::cos(j * k2Pi / d) * kHammingFactor + 0.54) * A; });
}

Signal WaveformGenerator::hann(const Arguments& args) {
  expectCount(args, {1, 2}, 1, "hann");
  int n = readLength(args[0], kLength, 1, "hann");
  double A = args.size() == 2 ? readDoubleAmplitude(args[1], "2 (amplitude)", "hann") : 1.0;
  double d = n - 1;
  chargeMathCalls(sampleCount(n), sampleCount(n), 0, "hann");
  return oneChannel(n, [=](int j) { return (1 - std::cos(j * k2Pi / d)) * (A * 0.5); });
}

}  // namespace vexor
