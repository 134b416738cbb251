/*
 * Tests the pulse generators sinc, gauss, drag, rrc and chirp. Fixed argument sets must give
 * hand-worked double samples bit for bit, and chirp is zero-padded to a multiple of 16. A centre
 * past the end warns, wrong counts and bad values are refused, and degenerate or overflowing
 * inputs are followed through. For sinc, gauss, drag and rrc the three-argument form leaves out
 * the amplitude, so the position is argument 2, while the longer forms put the amplitude second.
 * Refused calls must leave the wave table empty and add no warning.
 */
#include "wavegen/WaveformGenerator.h"

#include "WaveformGeneratorFixture.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformFront.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexor;
using vexor::testing::Failure;
using vexor::testing::bitsOf;
using vexor::testing::expectPlainWave;
using vexor::testing::failureOf;
using ::testing::ElementsAre;

namespace {

using Args = std::vector<Value>;

class WaveformGeneratorPulsesTest : public vexor::testing::WaveformGeneratorFixture {
 protected:
  std::vector<double> samples(const char* name, const Args& args) {
    return generator.call(name, args)->signal.samples;
  }
};

// 2π to double precision, as used in the chirp checks.
constexpr double k2Pi = 6.283185307179586;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Zero-extends a copy to the given length, matching chirp's padded output.
std::vector<double> padded(std::vector<double> values, std::size_t length) {
  values.resize(length, 0.0);
  return values;
}

// The formulas worked through in double precision in the order written;
// the samples must match to the bit.
TEST_F(WaveformGeneratorPulsesTest, SamplesAreBitExact) {
  struct Case {
    const char* name;
    Args args;
    std::vector<double> samples;
  };
  // For example, gauss {4, 0.5, 1.5, 0.75} at j = 0 gives 0.5 * exp(-(0 - 1.5)^2 / (2 * 0.75^2)) =
  // 0.5 * exp(-2.25 / 1.125) = 0.5 * exp(-2) = 0.0676676..., the first entry.
  const Case cases[] = {
      {"sinc", {Value(5), Value(2), Value(0.5)},
       {0.756826728640657, 0.935489283788639, 1.0, 0.935489283788639, 0.756826728640657}},
      {"sinc", {Value(6), Value(0.5), Value(1), Value(0.25)},
       {0.4943079647326846, 0.5, 0.4943079647326846, 0.477464829275686, 0.45015815807855303,
        0.41349667156634407}},
      {"gauss", {Value(5), Value(1.0), Value(2), Value(1.0)},
       {0.1353352832366127, 0.6065306597126334, 1.0, 0.6065306597126334, 0.1353352832366127}},
      {"gauss", {Value(4), Value(0.5), Value(1.5), Value(0.75)},
       {0.06766764161830635, 0.40036870145840403, 0.40036870145840403, 0.06766764161830635}},
      // The extremes at m -+ sigma are exactly +-A.
      {"drag", {Value(5), Value(1.0), Value(2), Value(1.0)},
       {0.4462603202968597, 1.0, 0.0, -1.0, -0.4462603202968597}},
      {"drag", {Value(4), Value(0.8), Value(1.25), Value(0.6)},
       {0.31370153671422357, 0.5038796423835762, -0.7548396019890073, -0.054684533449252955}},
      // t = +-1 = +-1/B one sample from the centre: the closed form there.
      {"rrc", {Value(5), Value(2.0), Value(0.25)},
       {0.053051647697298414, -0.06423715577699857, 1.0683098861837907, -0.06423715577699857,
        0.053051647697298414}},
      {"rrc", {Value(5), Value(0.5), Value(2.0), Value(0.25), Value(0.5)},
       {-0.03211857788849928, 0.31089870525456587, 0.5341549430918954, 0.31089870525456587,
        -0.03211857788849928}},
      {"rrc", {Value(4), Value(1.0), Value(1.5), Value(0.3)},
       {-0.15360389795881954, 0.6153449585095121, 0.6153449585095121, -0.15360389795881954}},
      // Padded with zeros to a multiple of 16.
      {"chirp", {Value(5), Value(0.1), Value(0.3)},
       padded({0.0, 0.6845471059286886, 0.9822872507286887, 0.12533323356430454,
               -0.9822872507286885}, 16)},
      {"chirp", {Value(4), Value(0.5), Value(0.05), Value(0.2), Value(0.3)},
       padded({0.14776010333066977, 0.33416779110206357, 0.4926872054557202,
               0.37192994957379744}, 16)},
  };
  for (const auto& c : cases) {
    auto wave = generator.call(c.name, c.args);
    expectPlainWave(wave->signal, c.samples, wave->name);
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(WaveformGeneratorPulsesTest, ChirpPadsToSixteenAndSweepsInDouble) {
  auto twenty = samples("chirp", {Value(20), Value(0.1), Value(0.3)});
  // 20 rounds up to 32, the next multiple of 16, and the 12 padding samples are 0.0.
  ASSERT_EQ(twenty.size(), 32u);
  EXPECT_EQ(std::vector<double>(twenty.begin() + 20, twenty.end()), std::vector<double>(12, 0.0));
  // A length already a multiple of 16 is not padded, and 0 gives nothing.
  EXPECT_EQ(samples("chirp", {Value(32), Value(0.1), Value(0.3)}).size(), 32u);
  EXPECT_TRUE(samples("chirp", {Value(0), Value(0.1), Value(0.3)}).empty());

  // Equal frequencies: a plain sine starting at the phase.
  auto flat = samples("chirp", {Value(16), Value(0.1), Value(0.1), Value(0.2)});
  // The expected value is formed as f * 2π * j + phase in that order so the comparison can hold to
  // the bit.
  for (int j = 0; j < 16; ++j) EXPECT_EQ(flat[j], std::sin(0.1 * k2Pi * j + 0.2)) << j;

  // j * j beyond the int range (j = 46341) still sweeps on.
  auto longChirp = samples("chirp", {Value(46342), Value(0.0), Value(0.5)});
  // 46342 rounds up to 46352 = 16 * 2897.
  EXPECT_EQ(longChirp.size(), 46352u);
  EXPECT_EQ(longChirp[46341], 3.3895748947138126e-05);
}

TEST_F(WaveformGeneratorPulsesTest, CentreBeyondTheWaveWarnsAndStillGivesThePulse) {
  auto tail = samples("gauss", {Value(8), Value(1.0), Value(10), Value(2.0)});
  // The plain Gaussian around 10 with 2 * sigma^2 = 8 and amplitude 1, even though 10 lies past
  // the last index.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(tail[j], std::exp(-(j - 10.0) * (j - 10.0) / 8.0)) << j;
  samples("drag", {Value(4), Value(5.0), Value(1.0)});
  samples("sinc", {Value(4), Value(5), Value(0.5)});
  samples("rrc", {Value(4), Value(1.0), Value(4.5), Value(0.25)});
  // A centre at the very end is inside.
  samples("gauss", {Value(4), Value(4.0), Value(1.0)});
  samples("sinc", {Value(4), Value(4), Value(0.5)});
  EXPECT_THAT(warnings, ElementsAre("argument 3 (position) of gauss is larger than the waveform length",
                                    "argument 2 (position) of drag is larger than the waveform length",
                                    "argument 2 (position) of sinc is larger than the waveform length",
                                    "argument 3 (position) of rrc is larger than the waveform length"));
}

TEST_F(WaveformGeneratorPulsesTest, MalformedCallsAndBadValuesAreRefused) {
  struct Case {
    const char* name;
    Args args;
    Failure failure;
  };
  auto count = [](const char* name, int given) {
    return Failure{"malformed", std::string("function '") + name + "' expects 3 argument(s), " +
                                    std::to_string(given) + " argument(s) given"};
  };
  auto chirpCount = [](int given) {
    return Failure{"malformed", "function 'chirp' expects 3 or 4 arguments, " +
                                    std::to_string(given) + " argument(s) given"};
  };
  const Value v(1.0);
  // Both 0.0 and -0.0 are refused as a zero beta, since -0.0 compares equal to zero.
  const Case cases[] = {
      {"sinc", {v, v}, count("sinc", 2)},
      {"gauss", {v, v, v, v, v}, count("gauss", 5)},
      {"drag", {}, count("drag", 0)},
      {"rrc", {v, v, v, v, v, v}, count("rrc", 6)},
      {"chirp", {v, v}, chirpCount(2)},
      {"chirp", {v, v, v, v, v, v}, chirpCount(6)},
      {"sinc", {Value(8), Value(2), Value(0.0)},
       {"value", "argument 3 (beta) of sinc is not allowed to be 0", 3}},
      {"sinc", {Value(8), Value(1.0), Value(2), Value(-0.0)},
       {"value", "argument 4 (beta) of sinc is not allowed to be 0", 4}},
      {"gauss", {Value(8), Value(2.0), Value(0.0)},
       {"malformed", "argument 3 (sigma) of gauss is not allowed to be 0", 0}},
      {"drag", {Value(8), Value(1.0), Value(2.0), Value(0)},
       {"malformed", "argument 4 (sigma) of drag is not allowed to be 0", 0}},
      {"sinc", {Value(8), Value(-1), Value(0.5)},
       {"value", "argument 2 (position) of sinc must be positive", 2}},
      {"rrc", {Value(-8), Value(2.0), Value(0.5)},
       {"value", "argument 1 (length) of rrc must be positive", 1}},
      {"rrc", {Value(8), Value(1.0), Value(2.0), Value("b")},
       {"malformed", "argument 4 (beta) of rrc must be a const", 0}},
      {"rrc", {Value(8), Value(1.0), Value(2.0), Value(0.5), Value("w")},
       {"malformed", "argument 5 (width) of rrc must be a const", 0}},
      {"chirp", {Value(8), Value(0.1), Value("f2")},
       {"malformed", "argument 3 (stop frequency) of chirp must be a const", 0}},
      {"chirp", {Value(8), Value(1.0), Value(0.1), Value(0.2), Value("p")},
       {"malformed", "argument 5 (initial phase) of chirp must be a const", 0}},
      {"chirp", {Value(1 << 30 | 1), Value(0.1), Value(0.2)},
       {"value", "argument 1 (length) of chirp exceeds the limit of 1073741824 samples per waveform",
        1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { generator.call(c.name, c.args); }), c.failure) << c.name;
  }
  EXPECT_EQ(tableSize(), 0u);
  EXPECT_TRUE(warnings.empty());
}

// The position warning comes before the zero test.
TEST_F(WaveformGeneratorPulsesTest, SincWarnsBeforeRefusingAZeroBeta) {
  // The warning stays in the list even though the call is then refused.
  EXPECT_EQ(failureOf([&] { generator.call("sinc", {Value(4), Value(9), Value(0.0)}); }),
            (Failure{"value", "argument 3 (beta) of sinc is not allowed to be 0", 3}));
  EXPECT_THAT(warnings, ElementsAre("argument 2 (position) of sinc is larger than the waveform length"));
}

// Finite arguments whose formulas would divide zero by zero, or multiply
// zero by infinity, give the pulse's limit instead of a NaN.
TEST_F(WaveformGeneratorPulsesTest, FiniteArgumentsGiveFiniteSamples) {
  // x underflows to 0 away from the centre: sin(x) / x there is 1.
  EXPECT_EQ(samples("sinc", {Value(16), Value(0), Value(std::numeric_limits<double>::denorm_min())}),
            std::vector<double>(16, 1.0));
  // The envelope is 0 where the slope overflows.
  EXPECT_EQ(samples("drag", {Value(4), Value(0.0), Value(1e-160)}), std::vector<double>(4, 0.0));
  // t one rounding step from 1/B: 1 - q * q is 0 though t is not 1/B.
  EXPECT_EQ(bitsOf(samples("rrc", {Value(2), Value(1.0), Value(0.0), Value(0.325),
                                   Value(0.7692307692307693)})),
            bitsOf({1.088802852038928, 0.18690093392433033}));
  // No roll-off: sin(u) / u; no width: the centre value everywhere.
  EXPECT_EQ(bitsOf(samples("rrc", {Value(4), Value(1.0), Value(0.0)})),
            bitsOf({3.8981718325193755e-17, 1.0, 3.8981718325193755e-17, -3.8981718325193755e-17}));
  // Every sample takes the centre value, 1.0683098861837907, the same as in the first rrc case of
  // the bit-exact table.
  EXPECT_EQ(samples("rrc", {Value(3), Value(1.0), Value(1.0), Value(0.25), Value(0.0)}),
            std::vector<double>(3, 1.0683098861837907));

  // A sigma whose square underflows is refused like 0.
  EXPECT_EQ(failureOf([&] { generator.call("gauss", {Value(8), Value(2.0), Value(1e-200)}); }),
            (Failure{"malformed", "argument 3 (sigma) of gauss is not allowed to be 0", 0}));
  // 1e-170 squared is about 1e-340, below the smallest denormal double, so it becomes 0 whatever
  // the sign; 1e-200 for gauss above underflows the same way.
  EXPECT_EQ(failureOf([&] { generator.call("drag", {Value(8), Value(1.0), Value(2.0), Value(-1e-170)}); }),
            (Failure{"malformed", "argument 4 (sigma) of drag is not allowed to be 0", 0}));
}

// Non-finite arguments and overflow are refused by name, before registration.
TEST_F(WaveformGeneratorPulsesTest, NonFiniteResultsAreRefused) {
  struct Case {
    const char* name;
    Args args;
  };
  // NaN and infinite arguments are caught by the same finite-sample check as overflow, with no
  // argument position.
  const Case cases[] = {
      {"chirp", {Value(4), Value(kInf), Value(0.1)}},
      {"gauss", {Value(4), Value(std::nan("")), Value(1.0)}},
      {"rrc", {Value(3), Value(1.7e308), Value(1.0), Value(0.25)}},  // h0 * A overflows
      {"sinc", {Value(4), Value(1), Value(1e308)}},                 // (beta + beta) overflows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { generator.call(c.name, c.args); }),
              (Failure{"value",
                       std::string("function '") + c.name +
                           "' produced samples that are not finite numbers",
                       0}));
  }
  // None of the refused calls left a wave in the table.
  EXPECT_EQ(tableSize(), 0u);
}

}  // namespace
