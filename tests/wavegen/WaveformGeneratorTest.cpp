/*
 * Tests the generator's registry, reuse and argument readers through the fixture's generator,
 * waveform table and captured warnings. Calls go by name: unknown names fail, deprecated ones warn
 * and then run, and a call equal to an earlier one returns the registered wave and counts a use
 * instead of computing again. Noise generators and placeholders produce a new wave on each call,
 * and samples that are not finite fail before anything is registered. The readers are then tested
 * alone: how integers, doubles, amplitudes and wave names are converted, and which inputs fail
 * with which kind and argument position.
 */
#include "wavegen/WaveformGenerator.h"

#include "WaveformGeneratorFixture.h"
#include "eval/EvalResults.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformFront.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

using namespace vexor;
using vexor::testing::Failure;
using vexor::testing::failureOf;
using ::testing::ElementsAre;

namespace {

using Args = std::vector<Value>;

class WaveformGeneratorTest : public vexor::testing::WaveformGeneratorFixture {};

// The registry's callables point at the generator they were made by.
static_assert(!std::is_copy_constructible_v<WaveformGenerator>);
static_assert(!std::is_move_constructible_v<WaveformGenerator>);

// Every name the generator must know; the size check below keeps this list and the expected count
// in step.
const char* const kBuilt[] = {"zeros", "ones", "sine", "cosine", "ramp", "sawtooth", "triangle",
                              "blackman", "hamming", "hann", "rect", "sinc", "gauss", "drag",
                              "chirp", "mask", "marker", "rand", "randomGauss", "randomUniform",
                              "lfsrGaloisMarker", "rrc", "vect", "placeholder", "join", "add",
                              "interleave", "scale", "multiply", "cut", "flip", "filter",
                              "circshift"};

TEST_F(WaveformGeneratorTest, KnowsExactlyTheThirtyThreeNames) {
  for (const char* name : kBuilt) EXPECT_TRUE(generator.functionExists(name)) << name;
  EXPECT_EQ(std::size(kBuilt), 33u);
  // Lookup is by exact name. A different case, a shorter name, the empty name, and names used only
  // with getOrCreateWaveform here, such as merge and grow, are all unknown.
  for (const char* name : {"", "Sine", "sin", "merge", "grow", "generate"}) {
    EXPECT_FALSE(generator.functionExists(name)) << name;
  }
}

// An unknown name fails as a value error with position 0 and registers nothing.
TEST_F(WaveformGeneratorTest, UnknownNameIsAValueFailureWithoutPosition) {
  EXPECT_EQ(failureOf([&] { generator.call("Sine", {Value(8), Value(0.0), Value(1.0)}); }),
            (Failure{"value", "calling unknown function 'Sine'", 0}));
  EXPECT_EQ(tableSize(), 0u);
}

// failureOf swallows whatever these single-argument calls throw, and the warnings are expected
// either way. marker, the current name, adds none.
TEST_F(WaveformGeneratorTest, DeprecatedNamesWarnThenRunTheirOwnEntry) {
  failureOf([&] { generator.call("mask", {Value(8)}); });
  failureOf([&] { generator.call("rand", {Value(8)}); });
  failureOf([&] { generator.call("marker", {Value(8)}); });
  EXPECT_THAT(warnings, ElementsAre("function 'mask' is deprecated, please use 'marker'",
                                    "function 'rand' is deprecated, please use 'randomGauss'"));
}

// Repeating a call with an equal name and arguments returns the same wave and raises useCount to 2
// without adding a table entry.
TEST_F(WaveformGeneratorTest, EqualCallsShareOneWave) {
  auto first = generator.call("sine", {Value(8), Value(0.5), Value(1.0)});
  auto again = generator.call("sine", {Value(8), Value(0.5), Value(1.0)});
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->useCount, 2);
  EXPECT_EQ(first->genFunc, "sine");
  EXPECT_EQ(first->signal.length, 8u);
  EXPECT_EQ(tableSize(), 1u);

  // Doubles closer than 2^-52 are equal; 2^-52 apart, or another kind, are not.
  EXPECT_EQ(generator.call("sine", {Value(8), Value(0.5 + std::ldexp(1.0, -53)), Value(1.0)}), first);
  EXPECT_NE(generator.call("sine", {Value(8), Value(0.5 + std::ldexp(1.0, -52)), Value(1.0)}), first);
  // Integer 8 and double 8.0 are different kinds, so this call does not match.
  EXPECT_NE(generator.call("sine", {Value(8.0), Value(0.5), Value(1.0)}), first);
  EXPECT_NE(generator.call("cosine", {Value(8), Value(0.5), Value(1.0)}), first);
  // Of the four calls above, only the one 2^-53 away reused the wave, taking useCount from 2 to 3.
  EXPECT_EQ(first->useCount, 3);
}

// eval hands the registered wave up as an evaluation result.
TEST_F(WaveformGeneratorTest, EvalGivesOneWaveItemAndTheWave) {
  // The result holds one wave-typed value with no valid register, whose value is the wave's name.
  // That name finds the same wave in the table, and no assembly is produced.
  auto result = generator.eval("ones", {Value(4)});
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].varType, VarType::eWAVE);
  EXPECT_EQ(result->values[0].subType, VarSubType::eNONE);
  EXPECT_FALSE(result->values[0].reg.isValid());
  ASSERT_TRUE(result->waveform());
  EXPECT_EQ(result->values[0].value, Value(result->waveform()->name));
  EXPECT_EQ(table->getWaveformByName(result->waveform()->name), result->waveform());
  EXPECT_TRUE(result->asmList.empty());
  // Failures from the call reach eval's caller, so an unknown name stays a value failure.
  EXPECT_EQ(failureOf([&] { generator.eval("nosuch", {}); }).kind, "value");
}

// A wave marked modified is not handed out again: the search falls through to an unmodified copy,
// and once the copy is modified too, a new wave is created.
TEST_F(WaveformGeneratorTest, ModifiedWavesAreSkippedAndCopiesReused) {
  auto first = generator.call("ones", {Value(4)});
  auto copy = table->copyWaveform(first);
  first->modified = true;
  EXPECT_EQ(generator.call("ones", {Value(4)}), copy);
  copy->modified = true;
  auto fresh = generator.call("ones", {Value(4)});
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, copy);
}

// The second call returns the first wave without reading its arguments again, so the amplitude
// warning appears only once.
TEST_F(WaveformGeneratorTest, AReusedCallComputesNothingAndWarnsOnce) {
  auto first = generator.call("rect", {Value(4), Value(2.0)});
  EXPECT_EQ(generator.call("rect", {Value(4), Value(2.0)}), first);
  EXPECT_THAT(warnings, ElementsAre("rect has a higher amplitude than 1.0, waveform amplitude "
                                    "will be limited to 1.0"));
}

// getOrCreateWaveform takes the sample function directly; the counter shows how often it ran.
TEST_F(WaveformGeneratorTest, NoiseAndPlaceholdersAreNeverReused) {
  int runs = 0;
  auto noise = [&runs](const Args&) {
    ++runs;
    return Signal({0.25}, 1);
  };
  // These four names run the function on every call and never match earlier waves, so two calls
  // each give 8 runs.
  for (const char* name : {"rand", "randomGauss", "randomUniform", "placeholder"}) {
    auto a = generator.getOrCreateWaveform(name, {Value(1)}, noise);
    EXPECT_NE(generator.getOrCreateWaveform(name, {Value(1)}, noise), a) << name;
  }
  EXPECT_EQ(runs, 8);
  // Another name is reused even when it is not a registered function: the second merge call adds
  // no run, leaving 9.
  auto merged = generator.getOrCreateWaveform("merge", {Value("a")}, noise);
  EXPECT_EQ(generator.getOrCreateWaveform("merge", {Value("a")}, noise), merged);
  EXPECT_EQ(runs, 9);
}

TEST_F(WaveformGeneratorTest, SamplesThatAreNotFiniteAreRefusedBeforeRegistration) {
  struct Case {
    const char* name;
    Args args;
  };
  // Each case divides by zero or carries infinity into the samples, as with a one-sample window or
  // zero periods for triangle and sawtooth. Sine with zero periods is fine in the shape cases.
  const Case cases[] = {
      {"hann", {Value(1)}},                                    // one-sample window: 0 / 0
      {"blackman", {Value(1), Value(0.16)}},
      {"hamming", {Value(1), Value(0.5)}},
      {"triangle", {Value(8), Value(0.0), Value(0.0)}},        // no period: P infinite
      {"sawtooth", {Value(8), Value(1.0), Value(0.5), Value(0.0)}},
      {"sine", {Value(4), Value(std::numeric_limits<double>::infinity()), Value(0.0), Value(1.0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { generator.call(c.name, c.args); }),
              (Failure{"value",
                       std::string("function '") + c.name +
                           "' produced samples that are not finite numbers",
                       0}));
  }
  // The check sits in getOrCreateWaveform itself, so it covers any sample function, even under an
  // unregistered name.
  auto nan = [](const Args&) { return Signal({0.0, std::nan("")}, 1); };
  EXPECT_EQ(failureOf([&] { generator.getOrCreateWaveform("grow", {}, nan); }).text,
            "function 'grow' produced samples that are not finite numbers");
  // None of the failing calls registered a wave.
  EXPECT_EQ(tableSize(), 0u);
}

// The dummy wave is a zeros wave marked for loading; the second request reuses it, giving useCount
// 2.
TEST_F(WaveformGeneratorTest, DummyWaveformIsOneSharedLoadedZerosWave) {
  generator.createDummyWaveform(32);
  generator.createDummyWaveform(32);
  ASSERT_EQ(tableSize(), 1u);
  const auto& wave = *table->begin();
  EXPECT_EQ(wave->genFunc, "zeros");
  EXPECT_TRUE(wave->load);
  EXPECT_EQ(wave->useCount, 2);
  EXPECT_EQ(wave->signal.samples, std::vector<double>(32, 0.0));
}

TEST_F(WaveformGeneratorTest, LengthsBeyondTheSampleBudgetAreRefusedBeforeAllocating) {
  // One sample more than Signal::maxSamples must fail with the limit message rather than allocate.
  const int tooLong = static_cast<int>(Signal::maxSamples) + 1;
  const std::string limit = "exceeds the limit of 1073741824 samples per waveform";
  EXPECT_EQ(failureOf([&] { generator.createDummyWaveform(tooLong); }),
            (Failure{"value", "argument 1 (length) of zeros " + limit, 1}));
  // The limit applies to the length read by any shape, here the largest int.
  EXPECT_EQ(failureOf([&] { generator.call("sine", {Value(2147483647), Value(0.0), Value(1.0)}); }),
            (Failure{"value", "argument 1 (length) of sine " + limit, 1}));
  // -1 is reported as not positive, not as over the limit.
  EXPECT_EQ(failureOf([&] { generator.createDummyWaveform(-1); }),
            (Failure{"value", "argument 1 (length) of zeros must be positive", 1}));
  EXPECT_EQ(tableSize(), 0u);
}

TEST_F(WaveformGeneratorTest, IntegerReadersFollowTheValueConversion) {
  struct Case {
    Value value;
    int expected;
  };
  // readInt truncates toward zero and reads true as 1. 3e9 keeps its low 32 bits: 3e9 - 2^32 =
  // -1294967296.
  const Case cases[] = {{Value(2.9), 2}, {Value(-2.9), -2}, {Value(true), 1}, {Value(7), 7},
                        {Value(3e9), -1294967296}};  // above the int range: the low 32 bits
  for (const auto& c : cases) {
    EXPECT_EQ(generator.readInt(c.value, "2 (x)", 2, "f"), c.expected) << c.value.toString();
  }
  // readPositiveInt accepts zero and refuses only negative results.
  EXPECT_EQ(generator.readPositiveInt(Value(0), "2 (x)", 2, "f"), 0);

  struct Refusal {
    Value value;
    Failure failure;
  };
  // Texts fail as malformed with position 0, and doubles beyond the int range fail as overflows of
  // their sign. 3e9 first wraps to a negative int, so it fails the positivity check instead.
  const Refusal refusals[] = {
      {Value("3"), {"malformed", "argument 2 (x) of f must be a const", 0}},
      {Value(5e9), {"value", "argument 2 (x) of f out of range, positive overflow", 2}},
      {Value(-3e9), {"value", "argument 2 (x) of f out of range, negative overflow", 2}},
      {Value(-1), {"value", "argument 2 (x) of f must be positive", 2}},
      {Value(3e9), {"value", "argument 2 (x) of f must be positive", 2}},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(failureOf([&] { generator.readPositiveInt(r.value, "2 (x)", 2, "f"); }), r.failure);
  }
}

TEST_F(WaveformGeneratorTest, DoubleReadersRefuseTextsAndWarnBeyondUnitAmplitude) {
  // readDouble widens booleans and integers; only text is refused.
  EXPECT_EQ(generator.readDouble(Value(true), "1 (x)", "f"), 1.0);
  EXPECT_EQ(generator.readDouble(Value(3), "1 (x)", "f"), 3.0);
  EXPECT_EQ(failureOf([&] { generator.readDouble(Value("0.5"), "1 (x)", "f"); }),
            (Failure{"malformed", "argument 1 (x) of f must be a const", 0}));
  for (double a : {1.0, -1.0, 0.25}) {
    EXPECT_EQ(generator.readDoubleAmplitude(Value(a), "2 (amplitude)", "f"), a);
  }
  // A NaN amplitude passes without a warning, since it does not compare above one.
  EXPECT_TRUE(std::isnan(generator.readDoubleAmplitude(Value(std::nan("")), "2 (amplitude)", "f")));
  EXPECT_TRUE(warnings.empty());
  // Magnitudes above one are returned unchanged, and each adds one warning naming the function.
  EXPECT_EQ(generator.readDoubleAmplitude(Value(1.5), "2 (amplitude)", "f"), 1.5);
  EXPECT_EQ(generator.readDoubleAmplitude(Value(-1.5), "2 (amplitude)", "f"), -1.5);
  EXPECT_THAT(warnings,
              ElementsAre("f has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0",
                          "f has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0"));
}

TEST_F(WaveformGeneratorTest, WaveReaderFindsRegisteredWaves) {
  auto wave = generator.call("ones", {Value(2)});
  // readWave finds a wave by its registered name. A non-string fails as malformed, and an unknown
  // name fails as a value error at the given position, naming the calling function.
  EXPECT_EQ(generator.readWave(Value(wave->name), "1 (wave)", 1, "cut"), wave);
  EXPECT_EQ(failureOf([&] { generator.readWave(Value(1), "1 (wave)", 1, "cut"); }),
            (Failure{"malformed", "argument 1 (wave) of cut must be a string", 0}));
  EXPECT_EQ(failureOf([&] { generator.readWave(Value("w"), "2 (wave)", 2, "cut"); }),
            (Failure{"value", "tried to 'cut' the unknown waveform 'w'", 2}));
}

}  // namespace
