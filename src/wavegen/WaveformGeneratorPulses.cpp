// The pulses centred on a sample position ("sinc", "gauss", "drag", "rrc")
// and the linear frequency sweep "chirp". As for the other generators, every
// formula keeps its operations in the order written so that the samples are
// the same to the bit wherever they are computed.

#include "wavegen/WaveformGenerator.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/NumericUtils.h"
#include "foundation/WorkPrices.h"
#include "wavegen/TrigonometryCost.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorSupport.h"
#include "wavegen/WaveformGeneratorValueException.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor {

using wavegen::expectCount;
using wavegen::k2Pi;
using wavegen::kPi;
using wavegen::oneChannel;
using wavegen::sampleCount;
using wavegen::TrigonometryCost;

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kExpMinusHalf = 0.6065306597126334;
constexpr double kOnePlusTwoOverPi = 1.6366197723675815;
constexpr double kOneMinusTwoOverPi = 0.3633802276324186;

// A chirp is padded to whole blocks of 16 samples.
constexpr uint64_t kChirpBlock = 16;
// So the padding of a length within the budget stays within it.
static_assert(Signal::maxSamples % kChirpBlock == 0);

// The labels of an argument at its place without and with the amplitude,
// which moves the centre and the shape parameter one place on. They are
// literals, not texts built for each call: only messages read them.
struct Labels {
  const char* withoutAmplitude;
  const char* withAmplitude;
  const char* at(bool amplitude) const { return amplitude ? withAmplitude : withoutAmplitude; }
};
constexpr Labels kPosition{"2 (position)", "3 (position)"};
constexpr Labels kSigma{"3 (sigma)", "4 (sigma)"};
constexpr Labels kBeta{"3 (beta)", "4 (beta)"};
constexpr Labels kStartFrequency{"2 (start frequency)", "3 (start frequency)"};
constexpr Labels kStopFrequency{"3 (stop frequency)", "4 (stop frequency)"};
constexpr Labels kInitialPhase{"4 (initial phase)", "5 (initial phase)"};

// The arguments of a pulse: length, optional amplitude, centre, the shape
// parameter (beta or sigma) and, for "rrc" only, the width. Each keeps the
// label and position its messages name.
struct Pulse {
  int length = 0;
  double amplitude = 1.0;
  double position = 0.0;
  const char* positionLabel = nullptr;
  double shape = 0.0;
  const char* shapeLabel = nullptr;
  int shapePosition = 0;
  double width = 1.0;
};

// Reads a pulse's arguments in position order; the amplitude is there from
// four arguments on. The centre of "sinc" is a non-negative integer.
Pulse readPulse(WaveformGenerator& g, const std::vector<Value>& args, std::string_view name,
                const Labels& shapeLabels, bool integerPosition) {
  Pulse p;
  p.length = g.readLength(args[0], "1 (length)", 1, name);
  std::size_t next = 1;
  const bool amplitude = args.size() >= 4;
  if (amplitude) {
    p.amplitude = g.readDoubleAmplitude(args[next++], "2 (amplitude)", name);
  }
  p.positionLabel = kPosition.at(amplitude);
  p.position = integerPosition
                   ? g.readPositiveInt(args[next], p.positionLabel, static_cast<int>(next + 1), name)
                   : g.readDouble(args[next], p.positionLabel, name);
  ++next;
  p.shapePosition = static_cast<int>(next + 1);
  p.shapeLabel = shapeLabels.at(amplitude);
  p.shape = g.readDouble(args[next++], p.shapeLabel, name);
  if (args.size() == 5) {
    p.width = g.readDouble(args[next], "5 (width)", name);
  }
  return p;
}

// A centre beyond the wave still gives the pulse, with a warning; a centre
// at the very end does not warn.
void warnBeyondWave(const Pulse& p, std::string_view name, const WarningCallback& warn) {
  if (p.position > static_cast<double>(p.length)) {
    warn(ErrorMessages::format(ErrorMessageT::argumentLargerThanWaveLength, p.positionLabel, name));
  }
}

// A sigma whose square is 0 (0 itself, or so small that the square
// underflows) would divide by zero: the centre sample would be 0 / 0.
void refuseZeroSigma(const Pulse& p, std::string_view name) {
  if (floatEqual(p.shape * p.shape, 0.0)) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::argumentMustNotBeZero, p.shapeLabel, name)));
  }
}

// The "rrc" sample where t = +-1/B: the limit of the general quotient,
// which divides 0 by 0 there.
double rrcAtQuarterSymbol(double g, double s) {
  return (std::sin(g) * kOnePlusTwoOverPi + std::cos(g) * kOneMinusTwoOverPi) * s;
}

}  // namespace

// sin(x) / x around the centre, A at it.
Signal WaveformGenerator::sinc(const Arguments& args) {
  expectCount(args, {3, 4}, 3, "sinc");
  Pulse p = readPulse(*this, args, "sinc", kBeta, true);
  warnBeyondWave(p, "sinc", warningCallback);
  if (floatEqual(p.shape, 0.0)) {
    VX_THROW(WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::argumentMustNotBeZero, p.shapeLabel, "sinc"),
        p.shapePosition));
  }
  double b = (p.shape + p.shape) * kPi;
  double n = p.length;
  double m = p.position;
  double A = p.amplitude;
  if (p.length > 0) {
    const uint64_t count = sampleCount(p.length);
    chargeMathCalls(count, count, TrigonometryCost::slowArguments(count, 0, b / n, -m * b / n), "sinc");
  }
  return oneChannel(p.length, [=](int j) {
    if (j == m) return A;
    double x = (j - m) * b / n;
    // A beta so small that x underflows to 0 is the limit at the centre.
    if (floatEqual(x, 0.0)) return A;
    return std::sin(x) / x * A;
  });
}

Signal WaveformGenerator::gauss(const Arguments& args) {
  expectCount(args, {3, 4}, 3, "gauss");
  Pulse p = readPulse(*this, args, "gauss", kSigma, false);
  warnBeyondWave(p, "gauss", warningCallback);
  refuseZeroSigma(p, "gauss");
  chargeSampleWork(sampleCount(p.length), sampleCount(p.length) * workPrices::exponential, "gauss");
  double v = p.shape * p.shape + p.shape * p.shape;
  double m = p.position;
  double A = p.amplitude;
  return oneChannel(p.length, [=](int j) {
    double d = j - m;
    return std::exp(-d * d / v) * A;
  });
}

// The derivative of the Gaussian, scaled so that its extremes at m - sigma
// and m + sigma are +A and -A.
Signal WaveformGenerator::drag(const Arguments& args) {
  expectCount(args, {3, 4}, 3, "drag");
  Pulse p = readPulse(*this, args, "drag", kSigma, false);
  warnBeyondWave(p, "drag", warningCallback);
  refuseZeroSigma(p, "drag");
  chargeSampleWork(sampleCount(p.length), sampleCount(p.length) * workPrices::exponential, "drag");
  double a = p.amplitude / (kExpMinusHalf / p.shape);
  double s2 = p.shape * p.shape;
  double v = s2 + s2;
  double m = p.position;
  return oneChannel(p.length, [=](int j) {
    double d = m - j;
    double envelope = std::exp(-d * d / v);
    double slope = d / s2 * a;
    // Far from a narrow pulse the slope overflows where the envelope is
    // already 0; the product would be NaN, the pulse is 0 there.
    if (floatEqual(envelope, 0.0) && !std::isfinite(slope)) return 0.0;
    return envelope * slope;
  });
}

// Root-raised-cosine impulse response with roll-off beta, sampled at
// t = (j - m) * width. The centre sample is A (1 - beta + 4 beta / pi): the
// pulse is not normalised to its peak.
Signal WaveformGenerator::rrc(const Arguments& args) {
  expectCount(args, {3, 4, 5}, 3, "rrc");
  Pulse p = readPulse(*this, args, "rrc", kBeta, false);
  warnBeyondWave(p, "rrc", warningCallback);
  double beta = p.shape;
  double B = 4 * beta;
  double k = 1 / B;
  double minusK = -1.0 / B;
  double oneMinus = 1 - beta;
  double onePlus = 1 + beta;
  double s = beta / kSqrt2;
  double g = kPi / B;
  double h0 = B / kPi + oneMinus;
  double m = p.position;
  double w = p.width;
  double A = p.amplitude;
  // A sample takes a cosine and a sine whose arguments grow with the width
  // and the distance from the centre, far into the range where the C
  // library reduces them slowly for a wide pulse.
  const uint64_t count = sampleCount(p.length);
  const double cosineSlope = onePlus * w * kPi;
  const double sineSlope = oneMinus * w * kPi;
  chargeMathCalls(count, 2 * count,
                  TrigonometryCost::slowArguments(count, 0, cosineSlope, -m * cosineSlope) +
                      TrigonometryCost::slowArguments(count, 0, sineSlope, -m * sineSlope),
                  "rrc");
  return oneChannel(p.length, [=](int j) {
    double t = (j - m) * w;
    if (floatEqual(t, 0.0)) return h0 * A;
    if (floatEqual(t, k) || floatEqual(t, minusK)) return rrcAtQuarterSymbol(g, s) * A;
    double u = t * kPi;
    double q = t * B;
    double denominator = (1 - q * q) * u;
    // t within rounding of +-1/B: the quotient would be infinite, the pulse
    // takes its value at +-1/B.
    if (floatEqual(denominator, 0.0)) return rrcAtQuarterSymbol(g, s) * A;
    return (std::cos(onePlus * u) * q + std::sin(oneMinus * u)) / denominator * A;
  });
}

// Frequencies in cycles per sample; the frequency rises linearly from f1 at
// the first sample towards f2 at sample n.
Signal WaveformGenerator::chirp(const Arguments& args) {
  if (args.size() < 3 || args.size() > 5) {
    VX_THROW(WaveformGeneratorException(ErrorMessages::format(
        ErrorMessageT::functionExpectsEitherCount, "chirp", 3, 4, args.size())));
  }
  bool withAmplitude = args.size() == 5;
  std::size_t next = 1;
  int n = readLength(args[0], "1 (length)", 1, "chirp");
  double A = withAmplitude ? readDoubleAmplitude(args[next++], "2 (amplitude)", "chirp") : 1.0;
  double f1 = readDouble(args[next++], kStartFrequency.at(withAmplitude), "chirp");
  double f2 = readDouble(args[next++], kStopFrequency.at(withAmplitude), "chirp");
  double phase =
      next < args.size() ? readDouble(args[next], kInitialPhase.at(withAmplitude), "chirp") : 0.0;

  double w1 = f1 * k2Pi;
  double k = (f2 - f1) / n * k2Pi * 0.5;
  auto count = static_cast<uint64_t>(n);
  chargeMathCalls(count, count, TrigonometryCost::slowArguments(count, k, w1, phase), "chirp");
  uint64_t padded = (count + kChirpBlock - 1) / kChirpBlock * kChirpBlock;
  std::vector<double> samples(padded, 0.0);
  for (uint64_t j = 0; j < count; ++j) {
    // j * j in double: as an int it overflows from j = 46341.
    double x = static_cast<double>(j);
    samples[j] = std::sin(x * x * k + (w1 * x + phase)) * A;
  }
  return oneChannel(std::move(samples));
}

}  // namespace vexor
