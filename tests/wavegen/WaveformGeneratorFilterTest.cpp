/*
 * Tests the filter operation, which runs a difference equation with feed-forward taps b and
 * feedback taps a over a one-channel input x. Results are compared exactly, so the order of the
 * additions and the final division by a[0] matter. The tests also fix how empty waves and
 * placeholders are treated, and the order and texts of the argument checks. They also cover the
 * refusal of work above WaveformGenerator::maxFilterWork before any computing, and the refusal of
 * output that overflows.
 */
#include "wavegen/WaveformGenerator.h"

#include "WaveOperandsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace vexor;
using vexor::testing::Failure;
using vexor::testing::failureOf;
using vexor::testing::Refusal;
using ::testing::Each;
using ::testing::ElementsAre;

namespace {

using Args = std::vector<Value>;

class WaveformGeneratorFilterTest : public vexor::testing::WaveOperandsFixture {
 protected:
  // These value failures carry position 0, as they concern no single argument.
  Failure refusal(const std::string& text) { return {"value", text, 0}; }
};

TEST_F(WaveformGeneratorFilterTest, RunsTheDifferenceEquation) {
  struct Case {
    std::vector<double> b, a, x, y;
  };
  // In the second case, y0 = 0.5 · 1 and y1 = 0.5 · 1 + 0.5 · 1 = 1.0. In the third, a1 = −0.5
  // enters with a minus, so y_n = x_n + 0.5 · y_{n−1}, giving 1, 0.5 and 0.25.
  const Case cases[] = {
      {{1.0}, {1.0}, {0.5, -0.25, 1.0}, {0.5, -0.25, 1.0}},
      {{0.5, 0.5}, {1.0}, {1.0, 1.0, 1.0}, {0.5, 1.0, 1.0}},
      {{1.0}, {1.0, -0.5}, {1.0, 0.0, 0.0}, {1.0, 0.5, 0.25}},
      {{2.0}, {2.0}, {0.3, 0.7}, {0.3, 0.7}},  // divided by a[0] after the sum
      // Feedback first, then feed-forward, then the division:
      // y1 = (0.1 * 0.2 + (0.3 * 0.1 + (0 - 0.7 * y0))) / 3 with y0 = 0.3 * 0.2 / 3.
      {{0.3, 0.1}, {3.0, 0.7}, {0.2, 0.1},
       {0.3 * 0.2 / 3.0, (0.1 * 0.2 + (0.3 * 0.1 + (0.0 - 0.7 * (0.3 * 0.2 / 3.0)))) / 3.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    const Signal& y = run("filter", {wave(c.b), wave(c.a), wave(c.x, std::vector<uint8_t>(c.x.size(), 3))});
    EXPECT_EQ(y.samples, c.y);
    EXPECT_THAT(y.markers, Each(0));  // x's markers are not carried over
    EXPECT_THAT(y.markerBits, ElementsAre(0));
    EXPECT_EQ(y.length, c.y.size());
    EXPECT_FALSE(y.reserveOnly);
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(WaveformGeneratorFilterTest, CoefficientsAreAllSamplesOfAnyWave) {
  // b and a are read as flat sample lists whatever their channel count, so this gives a two-tap
  // moving average of 0.5, 1.0, 1.0. A fourth argument is ignored.
  auto b = wave({0.5, 0.5}, {}, 2);  // one stereo frame: two taps
  auto x = wave({1.0, 1.0, 1.0});
  EXPECT_EQ(run("filter", {b, wave({1.0}), x, "ignored"}).samples,
            (std::vector<double>{0.5, 1.0, 1.0}));
}

TEST_F(WaveformGeneratorFilterTest, PlaceholdersAndEmptyWaves) {
  auto one = wave({1.0});
  auto empty = wave({});
  // An empty x gives back a signal equal to x's own.
  EXPECT_EQ(run("filter", {one, one, empty}), signalOf(empty));

  auto p = placeholder(3, {1});
  // A placeholder x is zero-filled in place and then filtered, and the output is a data wave.
  const Signal& zeros = run("filter", {one, one, p});
  EXPECT_EQ(zeros.samples, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_FALSE(zeros.reserveOnly);
  EXPECT_EQ(signalOf(p).samples.size(), 3u);  // filled in place
}

// The four checks come in a fixed order, after every wave has been read.
TEST_F(WaveformGeneratorFilterTest, Refusals) {
  auto one = wave({1.0});
  auto none = wave({});
  auto stereo = wave({0.5, 0.5}, {}, 2);
  auto reserved = placeholder(2);
  auto reservedEmpty = placeholder(0);
  // The checks run in this order: the argument count, then each wave is looked up in turn (b
  // unknown at 1, a not a string, x unknown at 3), then the value checks. a must have a sample,
  // and a[0] must be nonzero, where −0.0 and a placeholder's zeros both count as zero. b must then
  // have a sample, and x must have one channel.
  const Refusal cases[] = {
      {{one, one}, {"malformed", "function 'filter' expects 3 argument(s), 2 argument(s) given", 0}},
      {{"b", one, "x"}, {"value", "tried to 'filter' the unknown waveform 'b'", 1}},
      {{one, 1, "x"}, {"malformed", "argument 2 (a) of filter must be a string", 0}},
      {{none, none, "x"}, {"value", "tried to 'filter' the unknown waveform 'x'", 3}},
      {{none, none, stereo}, refusal("wave a needs at least one sample")},
      {{none, reservedEmpty, stereo}, refusal("wave a needs at least one sample")},
      {{none, wave({0.0, 1.0}), stereo}, refusal("first element of wave a can't be zero")},
      {{none, wave({-0.0}), stereo}, refusal("first element of wave a can't be zero")},
      {{none, reserved, stereo}, refusal("first element of wave a can't be zero")},
      {{none, one, stereo}, refusal("wave b needs at least one sample")},
      {{one, one, stereo}, refusal("the filter function just supports one channel waveforms")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(failureOf([&] { generator.call("filter", c.args); }), c.failure);
  }
  // However small, a non-zero a[0] divides.
  EXPECT_EQ(generator.call("filter", {one, wave({std::ldexp(1.0, -1000)}), one})->signal.samples,
            (std::vector<double>{std::ldexp(1.0, 1000)}));
}

TEST_F(WaveformGeneratorFilterTest, WorkAboveTheBudgetIsRefusedBeforeComputing) {
  const int samples = 1 << 20;
  // One tap over the budget per sample: 2^31 multiply-adds over 2^20 samples allow 2048, so b gets
  // 2049. The text reports b's length plus a's.
  const int taps = static_cast<int>(WaveformGenerator::maxFilterWork / samples) + 1;
  auto x = generator.call("ones", {samples})->name;
  auto b = generator.call("ones", {taps})->name;
  EXPECT_EQ(failureOf([&] { generator.call("filter", {b, wave({1.0}), x}); }),
            refusal("filter of 1048576 samples with 2049 + 1 coefficients exceeds the limit of "
                    "2147483648 multiply-adds"));
}

TEST_F(WaveformGeneratorFilterTest, UnstableFilterIsRefusedWhenItOverflows) {
  // a = {1, −2} makes y_n = 1 + 2 · y_{n−1} = 2^(n+1) − 1, which leaves the double range near n =
  // 1023, so 1100 samples overflow and are refused.
  auto x = generator.call("ones", {1100})->name;
  EXPECT_EQ(failureOf([&] { generator.call("filter", {wave({1.0}), wave({1.0, -2.0}), x}); }),
            refusal("function 'filter' produced samples that are not finite numbers"));
}

}  // namespace
