/*
 * Tests the generators that make a wave from constant arguments rather than from other waves:
 * Gaussian and uniform noise, marker fills, a Galois LFSR marker pattern, literal sample lists and
 * placeholders. The fixture reseeds the global random engine before each test, so each test's
 * first draws are fixed and hand-worked samples can be compared exactly. Calls within a test share
 * that engine and so depend on their order. A StopAt callback counts cancellation asks and answers
 * yes from a chosen ask, to show where the noise loops stop. Refusal cases check kind, message and
 * position, and that the wave table stays empty.
 */
#include "wavegen/WaveformGenerator.h"

#include "WaveformGeneratorFixture.h"
#include "eval/GlobalResources.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformFront.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace vexor;
using vexor::testing::Failure;
using vexor::testing::failureOf;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::AllOf;
using ::testing::Ge;
using ::testing::Le;

namespace {

using Args = std::vector<Value>;

class WaveformGeneratorNoiseTest : public vexor::testing::WaveformGeneratorFixture {
 protected:
  // Each test starts as a compilation does: the engine at its default seed.
  void SetUp() override { GlobalResources::randomEngine().seed(); }

  // Shorthand for the signal of the wave a call creates.
  const Signal& signal(const char* name, const Args& args) {
    return generator.call(name, args)->signal;
  }
};

// Answers yes from the given ask on (counting from 1), and counts the asks.
class StopAt : public CancelCallback {
 public:
  explicit StopAt(int ask) : stopAt(ask) {}
  // Every call is counted, including those after the stop; with ask 1 the very first ask cancels.
  bool isCancelled() override { return ++asks >= stopAt; }
  int stopAt;
  int asks = 0;
};

// Worked by hand from the engines' first draws.
//
// "rand": minstd from seed 1 draws 48271, 182605794, 1291394886, 1914720637;
// the uniforms are ((r1 - 1) + (r2 - 1) R) / R^2 with R = 2147483646, so
// u = 2 * 0.08503316... - 1 and v = 2 * 0.89162493... - 1, s < 1 on the
// first try. The pair gives u f first, then v f; the third sample opens a
// second pair whose v f is dropped.
//
// "randomGauss": the twister from 5489 draws 14514284786278117030 and
// 4620546740167642908, each times 2^-64; the third sample is the u f of the
// next pair, whose kept v f is dropped when the call ends.
TEST_F(WaveformGeneratorNoiseTest, NormalNoiseUsesThePairInOrderAndDropsTheKeptValue) {
  // With three arguments rand takes length, mean and standard deviation.
  EXPECT_THAT(signal("rand", {Value(3), Value(0.0), Value(1.0)}).samples,
              ElementsAre(-1.2397359036589184, -0.4074717867378767, 1.612009433731399));
  // (normal * sigma + mu) * A
  EXPECT_THAT(signal("rand", {Value(4), Value(0.5), Value(0.1), Value(0.2)}).samples,
              ElementsAre(-0.07397359036589184, 0.00925282132621233, 0.21120094337313994,
                          0.08997706617088394));
  // randomGauss draws from the global engine, which SetUp left at its default seed.
  EXPECT_THAT(signal("randomGauss", {Value(3), Value(0.0), Value(1.0)}).samples,
              ElementsAre(0.7898459491169938, -0.687125849028184, 0.09486131333763019));
  // The next call continues the stream with a fresh pair.
  EXPECT_THAT(signal("randomGauss", {Value(2), Value(0.0), Value(1.0)}).samples,
              ElementsAre(-0.2782364974687232, -0.055040776292422836));
  // As a new compilation does, a reseed repeats the stream.
  GlobalResources::randomEngine().seed();
  EXPECT_THAT(signal("randomGauss", {Value(3), Value(0.0), Value(1.0)}).samples,
              ElementsAre(0.7898459491169938, -0.687125849028184, 0.09486131333763019));
  // One deprecation warning per rand call; randomGauss adds none.
  EXPECT_THAT(warnings, ElementsAre("function 'rand' is deprecated, please use 'randomGauss'",
                                    "function 'rand' is deprecated, please use 'randomGauss'"));
}

TEST_F(WaveformGeneratorNoiseTest, RandRepeatsWhileTheStreamNoisesMoveOn) {
  auto a = generator.call("rand", {Value(64), Value(0.0), Value(1.0)});
  auto b = generator.call("rand", {Value(64), Value(0.0), Value(1.0)});
  // A pointer comparison: each call registers a separate wave.
  EXPECT_NE(a, b);  // a new wave each call, with the same samples
  EXPECT_EQ(a->signal.samples, b->signal.samples);

  auto c = generator.call("randomGauss", {Value(64), Value(0.0), Value(1.0)});
  auto d = generator.call("randomGauss", {Value(64), Value(0.0), Value(1.0)});
  EXPECT_NE(c->signal.samples, d->signal.samples);
  auto e = generator.call("randomUniform", {Value(64)});
  auto f = generator.call("randomUniform", {Value(64)});
  EXPECT_NE(e->signal.samples, f->signal.samples);
  // Six calls give six table entries; equal samples do not reuse a wave.
  EXPECT_EQ(tableSize(), 6u);

  // No spread: every sample is mu * A.
  EXPECT_EQ(signal("randomGauss", {Value(5), Value(0.5), Value(0.25), Value(0.0)}).samples,
            std::vector<double>(5, 0.125));
}

TEST_F(WaveformGeneratorNoiseTest, UniformNoiseSpansMinusToPlusAmplitude) {
  // c * (A + A) + (-A) from the twister's first draws times 2^-64.
  EXPECT_THAT(signal("randomUniform", {Value(3), Value(0.5)}).samples,
              ElementsAre(0.286820954867802, -0.2495196593119713, 0.21067122897865553));
  EXPECT_THAT(signal("randomUniform", {Value(1000), Value(0.5)}).samples,
              Each(AllOf(Ge(-0.5), Le(0.5))));
  const auto& wide = signal("randomUniform", {Value(1000), Value(2.0)}).samples;
  EXPECT_THAT(wide, Each(AllOf(Ge(-2.0), Le(2.0))));
  // The samples themselves exceed 1.0; only this amplitude-2 call warns, not the 0.5 calls above.
  EXPECT_GT(*std::max_element(wide.begin(), wide.end()), 1.0);
  EXPECT_THAT(warnings, ElementsAre("randomUniform has a higher amplitude than 1.0, waveform "
                                    "amplitude will be limited to 1.0"));
}

// The stream noises ask at every multiple of 65536, 0 included; a stop keeps
// the samples made so far, with their length.
TEST_F(WaveformGeneratorNoiseTest, CancellationStopsTheStreamNoisesAtBlockStarts) {
  // 2 * 65536 + 5 has three block starts, 0, 65536 and 131072, so a full run asks three times.
  const int n = 2 * 65536 + 5;
  struct Case {
    const char* name;
    Args args;
  };
  const Case cases[] = {{"randomGauss", {Value(n), Value(0.0), Value(1.0)}},
                        {"randomUniform", {Value(n)}}};
  for (const auto& c : cases) {
    auto never = std::make_shared<StopAt>(100);
    generator.setCancelCallback(never);
    EXPECT_EQ(signal(c.name, c.args).length, static_cast<std::size_t>(n)) << c.name;
    EXPECT_EQ(never->asks, 3) << c.name;

    // Cancelling on the second ask, at sample 65536, keeps exactly the first block.
    auto second = std::make_shared<StopAt>(2);
    generator.setCancelCallback(second);
    const Signal& stopped = signal(c.name, c.args);
    EXPECT_EQ(stopped.samples.size(), 65536u) << c.name;
    EXPECT_EQ(stopped.length, 65536u) << c.name;
    EXPECT_EQ(stopped.markers.size(), 65536u) << c.name;

    // Cancelling on the first ask, at sample 0, yields an empty wave of length 0 rather than a
    // refusal.
    auto first = std::make_shared<StopAt>(1);
    generator.setCancelCallback(first);
    const Signal& empty = signal(c.name, c.args);
    EXPECT_TRUE(empty.samples.empty()) << c.name;
    EXPECT_EQ(empty.length, 0u) << c.name;
  }
  // "rand" is not asked.
  auto asked = std::make_shared<StopAt>(1);
  generator.setCancelCallback(asked);
  // 70000 crosses the first block boundary, where a stream noise would ask; rand runs to the end
  // unasked.
  EXPECT_EQ(signal("rand", {Value(70000), Value(0.0), Value(1.0)}).length, 70000u);
  EXPECT_EQ(asked->asks, 0);
}

TEST_F(WaveformGeneratorNoiseTest, MarkerWavesCarryTheirValueOnEverySample) {
  // 5 exceeds the largest value, 3, and is capped to 1 with a warning; the samples stay 0.
  const Signal& capped = signal("marker", {Value(16), Value(5)});
  EXPECT_EQ(capped.samples, std::vector<double>(16, 0.0));
  EXPECT_EQ(capped.markers, std::vector<uint8_t>(16, 1));
  EXPECT_THAT(capped.markerBits, ElementsAre(1));
  EXPECT_EQ(capped.length, 16u);

  // mask acts as marker with value 3 and warns that it is deprecated.
  const Signal& masked = signal("mask", {Value(4), Value(3)});
  EXPECT_EQ(masked.markers, std::vector<uint8_t>(4, 3));
  EXPECT_THAT(masked.markerBits, ElementsAre(3));

  // A zero-length marker wave still records the value's bits.
  const Signal& empty = signal("marker", {Value(0), Value(2)});
  EXPECT_TRUE(empty.samples.empty());
  EXPECT_THAT(empty.markerBits, ElementsAre(2));

  EXPECT_THAT(warnings,
              ElementsAre("marker value 5 is larger than the maximum possible value 3, will be capped to 1",
                          "function 'mask' is deprecated, please use 'marker'"));
}

TEST_F(WaveformGeneratorNoiseTest, LfsrWritesItsLowBitIntoOneMarkerBit) {
  struct Case {
    // The arguments are length, marker bit (1 or 2), polynomial and initial state.
    Args args;
    std::vector<uint8_t> markers;
    uint8_t markerBits;
  };
  // The marker takes the bit's value wherever the state's low bit is 1. A low bit of 1 also XORs
  // the polynomial into the right-shifted state, so 0x17 becomes (0x17 >> 1) ^ 0xB8 = 0x0B ^ 0xB8
  // = 0xB3, while 0x5C just shifts to 0x2E.
  const Case cases[] = {
      // The state runs 5, 2, 1, 0.
      {{Value(4), Value(1), Value(0), Value(5)}, {1, 0, 1, 0}, 1},
      // 1, 0xB8, 0x5C, 0x2E, 0x17, 0xB3, 0xE1, 0xC8
      {{Value(8), Value(2), Value(0xB8), Value(1)}, {2, 0, 0, 0, 2, 2, 2, 0}, 2},
      // The low bit is never 1: no marker bit in use.
      {{Value(3), Value(1), Value(0), Value(8)}, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    const Signal& s = signal("lfsrGaloisMarker", c.args);
    EXPECT_EQ(s.markers, c.markers);
    EXPECT_THAT(s.markerBits, ElementsAre(c.markerBits));
    // The samples are all zero; only the markers carry the pattern.
    EXPECT_EQ(s.samples, std::vector<double>(c.markers.size(), 0.0));
  }
}

TEST_F(WaveformGeneratorNoiseTest, VectTakesOneSamplePerArgument) {
  // Integers are taken as samples, and values beyond ±1 raise no amplitude warning.
  EXPECT_THAT(signal("vect", {Value(0.5), Value(2.0), Value(-3)}).samples,
              ElementsAre(0.5, 2.0, -3.0));
  EXPECT_TRUE(signal("vect", {}).samples.empty());
  EXPECT_TRUE(warnings.empty());  // no amplitude warning

  // 101 arguments cross the threshold, while the 100 below do not, so the warning count stays at
  // one.
  Args many(101, Value(0.25));
  EXPECT_EQ(signal("vect", many).samples, std::vector<double>(101, 0.25));
  EXPECT_THAT(warnings, ElementsAre("using vect with more that 100 arguments is discouraged, use "
                                    "CSV files to define your waveforms instead"));
  EXPECT_TRUE(signal("vect", Args(100, Value(0.5))).samples.size() == 100u);
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(WaveformGeneratorNoiseTest, PlaceholdersReserveWithoutSamples) {
  struct Case {
    Args args;
    uint8_t markerBits;
  };
  // A nonzero second or third argument sets marker bit 1 or 2, whatever its sign or type: -7 and
  // true both count.
  const Case cases[] = {
      {{Value(1024)}, 0},
      {{Value(1024), Value(1), Value(1)}, 3},
      {{Value(1024), Value(0), Value(-7)}, 2},
      {{Value(1024), Value(true)}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    const Signal& s = signal("placeholder", c.args);
    EXPECT_TRUE(s.reserveOnly);
    EXPECT_TRUE(s.samples.empty());
    EXPECT_EQ(s.length, 1024u);
    EXPECT_EQ(s.channels, 1);
    EXPECT_THAT(s.markerBits, ElementsAre(c.markerBits));
  }
}

TEST_F(WaveformGeneratorNoiseTest, MalformedCallsAndBadValuesAreRefused) {
  struct Case {
    const char* name;
    Args args;
    Failure failure;
  };
  auto count = [](const char* name, const char* expected, int given) {
    return Failure{"malformed", std::string("function '") + name + "' expects " + expected +
                                    " argument(s), " + std::to_string(given) + " argument(s) given"};
  };
  const Value v(1);
  // 1 << 30 is 1073741824, so 1 << 30 | 1 below is one sample over the limit.
  const std::string limit = "exceeds the limit of 1073741824 samples per waveform";
  const Case cases[] = {
      {"rand", {v, v}, count("rand", "3", 2)},
      {"randomGauss", {v, v, v, v, v}, count("randomGauss", "3", 5)},
      {"randomUniform", {v, v, v}, count("randomUniform", "1", 3)},
      {"marker", {v}, count("marker", "2", 1)},
      {"mask", {v, v, v}, count("mask", "2", 3)},
      {"lfsrGaloisMarker", {v, v, v}, count("lfsrGaloisMarker", "4", 3)},
      {"placeholder", {}, count("placeholder", "1 to 3", 0)},
      {"placeholder", {v, v, v, v}, count("placeholder", "1 to 3", 4)},
      {"randomGauss", {Value(-4), Value(0.0), Value(1.0)},
       {"value", "argument 1 (length) of randomGauss must be positive", 1}},
      {"rand", {Value(4), Value(0.5), Value("mu"), Value(1.0)},
       {"malformed", "argument 3 (mean) of rand must be a const", 0}},
      {"randomGauss", {Value(4), Value(0.0), Value("s")},
       {"malformed", "argument 3 (standard deviation) of randomGauss must be a const", 0}},
      {"marker", {Value(4), Value(-1)},
       {"value", "argument 2 (markerValue) of marker must be positive", 2}},
      {"mask", {Value(-4), Value(1)}, {"value", "argument 1 (length) of mask must be positive", 1}},
      // The marker bit is checked before the polynomial is read.
      {"lfsrGaloisMarker", {Value(4), Value(3), Value("p"), Value(1)},
       {"malformed", "2 (markerBit) value 3 must be 1 or 2", 0}},
      {"lfsrGaloisMarker", {Value(4), Value(1), Value(0xB8), Value(0)},
       {"malformed", "argument 4 (initial), LFSR initial value, can't be 0", 0}},
      {"lfsrGaloisMarker", {Value(4), Value(1), Value(-1), Value(1)},
       {"value", "argument 3 (polynomial) of lfsrGaloisMarker must be positive", 3}},
      {"vect", {Value(0.5), Value("x")},
       {"malformed", "argument 2 (amplitude) of vect must be a const", 0}},
      {"placeholder", {Value(8), Value("m")},
       {"malformed", "argument 2 (marker0) of placeholder must be a const", 0}},
      {"placeholder", {Value(1 << 30 | 1)},
       {"value", "argument 1 (samples) of placeholder " + limit, 1}},
      {"randomUniform", {Value(1 << 30 | 1)},
       {"value", "argument 1 (length) of randomUniform " + limit, 1}},
      {"randomGauss", {Value(4), Value(std::numeric_limits<double>::infinity()), Value(1.0)},
       {"value", "function 'randomGauss' produced samples that are not finite numbers", 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { generator.call(c.name, c.args); }), c.failure) << c.name;
  }
  // A refused call registers no wave, whichever check refused it.
  EXPECT_EQ(tableSize(), 0u);
}

}  // namespace
