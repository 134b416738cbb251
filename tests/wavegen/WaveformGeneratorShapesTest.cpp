/*
 * Checks the shape generators through the fixture's generator. Each case calls a shape by name
 * with literal arguments and compares the produced samples to expected values, to the bit. The
 * fixture's warnings and waveform table are then inspected. A second test shows that amplitudes
 * above one are kept in the samples but add one warning per call. A third walks malformed calls
 * and out-of-range values, expecting each to fail with a given kind, message and argument
 * position, and expects the table to stay empty.
 */
#include "wavegen/WaveformGenerator.h"

#include "WaveformGeneratorFixture.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformFront.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


using namespace vexor;
using vexor::testing::Failure;
using vexor::testing::bitsOf;
using vexor::testing::expectPlainWave;
using vexor::testing::failureOf;
using ::testing::ElementsAre;

namespace {

using Args = std::vector<Value>;

class WaveformGeneratorShapesTest : public vexor::testing::WaveformGeneratorFixture {};

constexpr double kPi = 3.141592653589793;

// Bit patterns, so that -0.0 differs from 0.0 and any last-bit change shows.
// Expected samples are the formulas worked through in double precision
// elsewhere, in the order written; they must match to the bit.
TEST_F(WaveformGeneratorShapesTest, SamplesAreBitExact) {
  // One call: generator name, argument list and the exact samples expected. An empty sample list
  // means a zero-length wave is produced, not refused.
  struct Case {
    const char* name;
    Args args;
    std::vector<double> samples;
  };
  // The argument forms follow from these cases. With three arguments, sine and cosine take length,
  // phase and periods, and a fourth argument inserts an amplitude second. Ramp takes length, start
  // and end, so (4, 0.1, 0.7) steps by (0.7 - 0.1) / 3 = 0.2. Zero periods is valid for sine: (2,
  // 0.5, 0.0) holds sin(0.5) on every sample.
  const Case cases[] = {
      {"zeros", {Value(3)}, {0.0, 0.0, 0.0}},
      {"ones", {Value(2.7)}, {1.0, 1.0}},  // a double length is truncated
      {"rect", {Value(3), Value(-0.5)}, {-0.5, -0.5, -0.5}},
      {"zeros", {Value(0)}, {}},
      {"ramp", {Value(5), Value(-1.0), Value(1.0)}, {-1.0, -0.5, 0.0, 0.5, 1.0}},
      {"ramp", {Value(4), Value(0.1), Value(0.7)}, {0.1, 0.3, 0.5, 0.7}},
      {"ramp", {Value(1), Value(0.2), Value(0.7)}, {0.7}},  // one sample: the end level
      {"ramp", {Value(0), Value(0.2), Value(0.7)}, {}},
      {"sine", {Value(4), Value(0.0), Value(1.0)}, {0.0, 1.0, 1.2246467991473532e-16, -1.0}},
      {"sine", {Value(4), Value(0.5), Value(0.0), Value(1)}, {0.0, 0.5, 6.123233995736766e-17, -0.5}},
      {"sine",
       {Value(5), Value(0.75), Value(0.3), Value(1.5)},
       {0.22164015499600465, 0.6129436703984186, -0.60046017649134, -0.24183887243601,
        0.7499248194577441}},
      {"sine", {Value(1), Value(1.0), Value(2.0)}, {0.8414709848078965}},  // sin(phase)
      {"sine", {Value(2), Value(0.5), Value(0.0)}, {0.479425538604203, 0.479425538604203}},
      {"cosine",
       {Value(4), Value(0.0), Value(1.0)},
       {1.0, 6.123233995736766e-17, -1.0, -1.8369701987210297e-16}},
      {"triangle", {Value(8), Value(1.0), Value(0.0), Value(1.0)},
       {0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5}},
      {"sawtooth", {Value(8), Value(1.0), Value(0.0), Value(1.0)},
       {0.0, 0.25, 0.5, 0.75, -1.0, -0.75, -0.5, -0.25}},
      {"triangle",
       {Value(6), Value(0.8), Value(0.7), Value(1.5)},
       {0.35650707252584557, 0.4434929274741546, -0.35650707252584546, -0.4434929274741546,
        0.35650707252584585, 0.44349292747415414}},
      // A phase below minus a rise moves into the period instead of below -A.
      {"triangle", {Value(8), Value(-3 * kPi / 2), Value(1.0)},
       {1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0, 0.5}},
      {"sawtooth", {Value(8), Value(-3 * kPi / 2), Value(1.0)},
       {0.5, 0.75, -1.0, -0.75, -0.5, -0.25, 0.0, 0.25}},
      {"triangle", {Value(8), Value(-kPi / 4), Value(1.0)},
       {-0.5, 0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0}},
      {"hann", {Value(3)}, {0.0, 1.0, 0.0}},
      {"hann", {Value(5), Value(0.5)}, {0.0, 0.24999999999999997, 0.5, 0.25000000000000006, 0.0}},
      // The hamming factor is -(1 - 0.54) = -0.45999999999999996, not -0.46.
      {"hamming", {Value(3)}, {0.08000000000000007, 1.0, 0.08000000000000007}},
      {"hamming",
       {Value(4), Value(0.5)},
       {0.040000000000000036, 0.38499999999999995, 0.3850000000000001, 0.040000000000000036}},
      {"blackman",
       {Value(3), Value(0.16)},
       {-1.3877787807814457e-17, 0.9999999999999999, -1.3877787807814457e-17}},
      {"blackman",
       {Value(5), Value(0.5), Value(0.16)},
       {-6.938893903907228e-18, 0.16999999999999996, 0.49999999999999994, 0.17000000000000004,
        -6.938893903907228e-18}},
  };
  // All cases share one generator, and the warning check after the loop proves that none of these
  // in-range calls warned.
  for (const auto& c : cases) {
    auto wave = generator.call(c.name, c.args);
    expectPlainWave(wave->signal, c.samples, wave->name);
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(WaveformGeneratorShapesTest, AmplitudesBeyondOneWarnAndStay) {
  EXPECT_EQ(generator.call("rect", {Value(2), Value(2.0)})->signal.samples,
            (std::vector<double>{2.0, 2.0}));
  EXPECT_EQ(generator.call("sine", {Value(2), Value(-1.5), Value(0.0), Value(0.5)})
                ->signal.samples.front(),
            -0.0);
  EXPECT_THAT(warnings,
              ElementsAre("rect has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0",
                          "sine has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0"));
}

TEST_F(WaveformGeneratorShapesTest, MalformedCallsAndBadValuesAreRefused) {
  // A refused call: name, arguments and the expected failure. Value failures carry the index of
  // the bad argument, and the type-check failures use position 0.
  struct Case {
    const char* name;
    Args args;
    Failure failure;
  };
  // Builds the wrong-argument-count message. The expected count is per function, e.g. blackman
  // expects 2 and hann 1, so each entry passes its own.
  auto count = [](const char* name, int expected, int given) {
    return Failure{"malformed", std::string("function '") + name + "' expects " +
                                    std::to_string(expected) + " argument(s), " +
                                    std::to_string(given) + " argument(s) given"};
  };
  // The lengths 3e9 and 5e9 fail differently. 3e9 reads as a negative int, so hann reports a
  // length that is not positive, while 5e9 overflows and ones reports a positive overflow.
  // Negative period counts are refused here, although zero periods pass for sine in the shape
  // cases.
  const Case cases[] = {
      {"sine", {Value(8), Value(0.0), Value(1.0), Value(1.0), Value(1.0)}, count("sine", 3, 5)},
      {"triangle", {Value(8), Value(0.0)}, count("triangle", 3, 2)},
      {"blackman", {Value(8)}, count("blackman", 2, 1)},
      {"hann", {Value(8), Value(1.0), Value(1.0)}, count("hann", 1, 3)},
      {"zeros", {}, count("zeros", 1, 0)},
      {"rect", {Value(8)}, count("rect", 2, 1)},
      {"ramp", {Value(8), Value(0.0)}, count("ramp", 3, 2)},
      {"sine", {Value(8), Value(0.0), Value(-1.0)},
       {"value", "argument 3 (number of periods) of sine must be positive", 3}},
      {"cosine", {Value(8), Value(1.0), Value(0.0), Value(-1.0)},
       {"value", "argument 4 (number of periods) of cosine must be positive", 4}},
      {"sawtooth", {Value(8), Value(0.0), Value(-0.5)},
       {"value", "argument 3 (number of periods) of sawtooth must be positive", 3}},
      {"ramp", {Value(8), Value(1.5), Value(2.0)},
       {"value", "argument 2 of ramp is out of the allowed range of -1.0 to 1.0", 2}},
      {"ramp", {Value(8), Value(0.0), Value(-1.5)},
       {"value", "argument 3 of ramp is out of the allowed range of -1.0 to 1.0", 3}},
      {"zeros", {Value(-1)}, {"value", "argument 1 (length) of zeros must be positive", 1}},
      {"hann", {Value(3e9)}, {"value", "argument 1 (length) of hann must be positive", 1}},
      {"ones", {Value(5e9)},
       {"value", "argument 1 (length) of ones out of range, positive overflow", 1}},
      {"sine", {Value("8"), Value(0.0), Value(1.0)},
       {"malformed", "argument 1 (length) of sine must be a const", 0}},
      {"triangle", {Value(8), Value(1.0), Value("p"), Value(1.0)},
       {"malformed", "argument 3 (phase offset) of triangle must be a const", 0}},
      {"blackman", {Value(8), Value(1.0), Value("a")},
       {"malformed", "argument 3 (alpha) of blackman must be a const", 0}},
      {"rect", {Value(8), Value("v")}, {"malformed", "argument 2 (value) of rect must be a const", 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { generator.call(c.name, c.args); }), c.failure) << c.name;
  }
  // Every call above failed, so nothing may have reached the waveform table.
  EXPECT_EQ(tableSize(), 0u);
}

}  // namespace
