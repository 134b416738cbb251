// filter(b, a, x): x through the recursive filter
//   a[0] y[i] = sum b[j] x[i-j] - sum a[j] y[i-j]  (j >= 1 for a)
// with zero initial state. The coefficients are the complete sample lists of
// the waves b and a.

#include "wavegen/WaveformGenerator.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/NumericUtils.h"
#include "foundation/WorkPrices.h"
#include "wavegen/WaveformGeneratorException.h"
#include "wavegen/WaveformGeneratorValueException.h"
#include "waveforms/WaveformFront.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

namespace {

void refuse(const std::string& text) {
  VX_THROW(WaveformGeneratorValueException(text, 0));
}

void checkCoefficients(const Signal& b, const Signal& a, const Signal& x) {
  if (a.samples.empty()) refuse("wave a needs at least one sample");
  if (floatEqual(a.samples[0], 0.0)) refuse("first element of wave a can't be zero");
  if (b.samples.empty()) refuse("wave b needs at least one sample");
  if (x.channels != 1) refuse("the filter function just supports one channel waveforms");
}

// Each output takes up to na - 1 + nb multiply-adds; refused before any is
// done when the whole call would take more than maxFilterWork.
void checkWork(std::size_t nb, std::size_t na, std::size_t n) {
  uint64_t perSample = uint64_t{na} - 1 + nb;
  if (n != 0 && perSample > WaveformGenerator::maxFilterWork / n) {
    refuse("filter of " + std::to_string(n) + " samples with " + std::to_string(nb) + " + " +
           std::to_string(na) + " coefficients exceeds the limit of " +
           std::to_string(WaveformGenerator::maxFilterWork) + " multiply-adds");
  }
}

// Feedback subtracted first, feed-forward added after, each in increasing j,
// and the division by a[0] last: the order users compare against.
std::vector<double> runFilter(const std::vector<double>& b, const std::vector<double>& a,
                              const std::vector<double>& x) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    double sum = 0.0;
    for (std::size_t j = 1; j < a.size() && j <= i; ++j) {
      sum = sum - a[j] * y[i - j];
    }
    for (std::size_t j = 0; j < b.size() && j <= i; ++j) {
      sum = b[j] * x[i - j] + sum;
    }
    y[i] = sum / a[0];
  }
  return y;
}

}  // namespace

Signal WaveformGenerator::filter(const Arguments& args) {
  if (args.size() < 3) {
    VX_THROW(WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::builtinArgumentCount, "filter", 3, args.size())));
  }
  auto b = readWave(args[0], "1 (b)", 1, "filter");
  auto a = readWave(args[1], "2 (a)", 2, "filter");
  auto x = readWave(args[2], "3 (x)", 3, "filter");
  // The output has as many samples as x read as data.
  const Signal& input = x->signal;
  const uint64_t outputs =
      input.reserveOnly ? uint64_t{input.length} * input.channels : input.samples.size();
  checkSamples(outputs, {b, a, x});
  for (const auto& wave : {b, a, x}) fillReserved(wave->signal);
  checkCoefficients(b->signal, a->signal, x->signal);
  checkWork(b->signal.samples.size(), a->signal.samples.size(), x->signal.samples.size());
  // The multiply-adds go onto the compilation's work, so that calls that
  // each stay within the limit above cannot add up to minutes.
  const uint64_t multiplyAdds = (uint64_t{a->signal.samples.size()} - 1 + b->signal.samples.size()) *
                                uint64_t{x->signal.samples.size()};
  chargeSampleWork(x->signal.samples.size(), multiplyAdds * workPrices::filterMultiplyAdd, "filter");
  if (x->signal.length == 0) {
    return x->signal;
  }
  auto y = runFilter(b->signal.samples, a->signal.samples, x->signal.samples);
  std::size_t n = y.size();
  return Signal(std::move(y), std::vector<uint8_t>(n, 0), {0}, 1, false, n);
}

}  // namespace vexor
