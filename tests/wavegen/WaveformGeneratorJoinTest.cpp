/*
 * Exercises the operations that build a wave from existing ones (join, add, multiply, scale)
 * through the fixture's helpers. wave() and placeholder() register the inputs, and run() or
 * generator.call() invokes an operation by name. The resulting Signal's samples, markers,
 * markerBits, length and channels are then compared exactly. Placeholders are followed through
 * each operation to see whether they stay reserve-only or are read and filled with zeros. The
 * fixture's warnings list grows across the calls of one test, so later expectations include
 * earlier warnings. The last tests install a sample check and a sample callback to see which
 * counts each operation reports, and in what order, before anything enters the wave table.
 */
#include "wavegen/WaveformGenerator.h"

#include "WaveOperandsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using namespace vexor;
using vexor::testing::Failure;
using vexor::testing::failureOf;
using vexor::testing::Refusal;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Args = std::vector<Value>;

// An empty subclass: the helpers used below come through WaveOperandsFixture.
class WaveformGeneratorJoinTest : public vexor::testing::WaveOperandsFixture {};

TEST_F(WaveformGeneratorJoinTest, JoinConcatenatesWithTransitionsInEveryGap) {
  auto w1 = wave({0.5, 0.25, 0.0}, {1, 0, 0});
  auto w2 = wave({1.0, 0.5, 0.5, 0.5, 0.5}, {2, 0, 0, 0, 0});
  auto w3 = wave({-1.0});

  const Signal& plain = run("join", {w1, w2});
  // With no interpolation length the waves are appended as they are: 3 + 5 = 8 samples, markers in
  // order.
  EXPECT_EQ(plain.samples, (std::vector<double>{0.5, 0.25, 0.0, 1.0, 0.5, 0.5, 0.5, 0.5}));
  EXPECT_THAT(plain.markers, ElementsAre(1, 0, 0, 2, 0, 0, 0, 0));
  // The inputs use marker values 1 and 2, so the used-bit mask is 1 | 2 = 3.
  EXPECT_THAT(plain.markerBits, ElementsAre(3));
  EXPECT_EQ(plain.length, 8u);

  // 0.0 leads to 1.0 in four steps: the start frame is not repeated, the end
  // frame is; transition markers are the OR of both ends.
  const Signal& smooth = run("join", {w1, w2, 4});
  // Length 12 = 3 + 4 + 5: the transition samples are (1.0 - 0.0) * s / 4 + 0.0 for s = 1..4.
  EXPECT_EQ(smooth.samples, (std::vector<double>{0.5, 0.25, 0.0, 0.25, 0.5, 0.75, 1.0, 1.0, 0.5,
                                                 0.5, 0.5, 0.5}));
  // Each transition sample carries 0 | 2 = 2, from w1's last marker and w2's first.
  EXPECT_THAT(smooth.markers, ElementsAre(1, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0, 0));
  EXPECT_EQ(smooth.length, 12u);

  // Every gap gets its own transition. 0.0 to -1.0 gives -0.5, -1.0, and -1.0 to 1.0 gives 0.0,
  // 1.0, each ending on a repeat of the next wave's first frame.
  const Signal& three = run("join", {w1, w3, w2, 2});
  EXPECT_EQ(three.samples, (std::vector<double>{0.5, 0.25, 0.0, -0.5, -1.0, -1.0, 0.0, 1.0, 1.0,
                                                0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(three.length, 3u + 2 + 1 + 2 + 5);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(WaveformGeneratorJoinTest, JoinInterpolatesEveryChannel) {
  // As used here, the third argument to wave() is the channel count and samples are interleaved
  // frame by frame, so a is the single frame (0.0, 1.0).
  auto a = wave({0.0, 1.0}, {}, 2);
  auto b = wave({1.0, -1.0, 0.0, 0.0}, {1, 0, 0, 0}, 2);
  const Signal& s = run("join", {a, b, 2});
  // Channel 0 goes 0.0 to 1.0 (0.5, 1.0) and channel 1 goes 1.0 to -1.0 (0.0, -1.0), interleaved
  // as frames, then b's two frames follow: 1 + 2 + 2 = 5 frames.
  EXPECT_EQ(s.samples, (std::vector<double>{0.0, 1.0, 0.5, 0.0, 1.0, -1.0, 1.0, -1.0, 0.0, 0.0}));
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.length, 5u);
  // markerBits has one entry per channel: b's marker 1 sits on channel 0, and channel 1 has none.
  EXPECT_THAT(s.markerBits, ElementsAre(1, 0));
}

// interpolateLinear is called directly with the step count, the start frame, the end frame and the
// two frames' markers.
TEST_F(WaveformGeneratorJoinTest, InterpolationStepsAreComputedInTheGivenOrder) {
  // (to - from) * s / n + from, in double precision.
  Signal s = WaveformGenerator::interpolateLinear(3, {0.1}, {0.7}, {1}, {4});
  // The expected values repeat the expression term by term because EXPECT_EQ compares doubles
  // exactly; a reordered formula such as from + s * (to - from) / n could round differently.
  EXPECT_EQ(s.samples, (std::vector<double>{(0.7 - 0.1) * 1 / 3.0 + 0.1, (0.7 - 0.1) * 2 / 3.0 + 0.1,
                                            (0.7 - 0.1) * 3 / 3.0 + 0.1}));
  // Every step carries 1 | 4 = 5, including the last, which reaches the end frame.
  EXPECT_THAT(s.markers, ElementsAre(5, 5, 5));
  EXPECT_THAT(s.markerBits, ElementsAre(5));
  EXPECT_THAT(WaveformGenerator::interpolateLinear(0, {0.1}, {0.7}, {0}, {0}).samples, IsEmpty());
}

TEST_F(WaveformGeneratorJoinTest, JoinStopsAtTheInterpolationLength) {
  auto w1 = wave({0.5});
  auto w2 = wave({0.5});
  // A length of 0 is accepted and gives no transition; arguments after the interpolation length,
  // even an unknown wave name, are not looked at.
  EXPECT_EQ(run("join", {w1, w2, 0, "no such wave", 7}).samples, (std::vector<double>{0.5, 0.5}));
  // 2.9 becomes 2 steps: 1 + 2 + 1 = 4 frames.
  EXPECT_EQ(run("join", {w1, w2, 2.9}).length, 4u);  // a double length is truncated
}

TEST_F(WaveformGeneratorJoinTest, PlaceholdersJoinAsZerosOrStayPlaceholders) {
  auto p1 = placeholder(4, {1});
  auto p2 = placeholder(2, {2});
  auto p3 = placeholder(3, {0});

  // Only placeholders: the interpolation length counts once, however many gaps.
  const Signal& reserved = run("join", {p1, p2, p3, 2});
  EXPECT_TRUE(reserved.reserveOnly);
  // Two gaps but one interpolation length: 4 + 2 + 3 + 2 = 11.
  EXPECT_EQ(reserved.length, 4u + 2 + 3 + 2);
  // The bits of all three placeholders are merged: 1 | 2 | 0 = 3.
  EXPECT_THAT(reserved.markerBits, ElementsAre(3));
  EXPECT_THAT(reserved.samples, IsEmpty());
  EXPECT_THAT(signalOf(p1).samples, IsEmpty());  // nothing read, nothing filled

  // With data the placeholder reads as zeros and keeps them.
  auto w = wave({1.0, 1.0});
  const Signal& mixed = run("join", {w, p2, 2});
  EXPECT_FALSE(mixed.reserveOnly);
  // p2 reads as (0.0, 0.0), so the gap runs 1.0 to 0.0 in two steps (0.5, 0.0); markerBits 2 comes
  // from p2 alone.
  EXPECT_EQ(mixed.samples, (std::vector<double>{1.0, 1.0, 0.5, 0.0, 0.0, 0.0}));
  EXPECT_THAT(mixed.markerBits, ElementsAre(2));
  // Reading p2 as data stores its zeros in its own table entry but leaves it flagged reserveOnly.
  EXPECT_EQ(signalOf(p2).samples, (std::vector<double>{0.0, 0.0}));
  EXPECT_TRUE(signalOf(p2).reserveOnly);
}

// Empty waves (an equal-bounds cut has no channels at all) have no frame to
// lead from or to: their gaps get no transition, and the channel count comes
// from the first wave that has channels.
TEST_F(WaveformGeneratorJoinTest, EmptyWavesLeaveTheirGapsWithoutTransition) {
  auto w = wave({0.0, 1.0, 0.5});
  auto none = generator.call("cut", {w, 1, 1})->name;
  auto empty = wave({});
  // The last gap leads from the end of what is joined so far.
  const Signal& s = run("join", {none, none, w, empty, w, 2});
  EXPECT_EQ(s.samples, (std::vector<double>{0.0, 1.0, 0.5, 0.25, 0.0, 0.0, 1.0, 0.5}));
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.length, 8u);

  // With only empty waves there are no frames to lead between, so even a length of 3 adds nothing.
  const Signal& nothing = run("join", {empty, empty, 3});
  EXPECT_THAT(nothing.samples, IsEmpty());
  EXPECT_EQ(nothing.length, 0u);

  // A channel-less wave after a one-channel wave is refused as argument 2, though at the front of
  // the list above it passed.
  EXPECT_EQ(failureOf([&] { generator.call("join", {w, none}); }),
            (Failure{"value",
                     "inconsistent number of channels in waveform join command (waveform " + none +
                         " has 0, expected 1)",
                     2}));
}

TEST_F(WaveformGeneratorJoinTest, JoinRefusals) {
  auto w = wave({0.5});
  auto stereo = wave({0.5, 0.5}, {}, 2);
  // Each Refusal pairs an argument list with the expected Failure: kind, message and the position
  // of the offending argument, or 0. A number first or second leaves fewer than two waveforms. -1
  // is refused as a length while 0 was accepted above. A string after three waves is read as a
  // wave name.
  const Refusal cases[] = {
      {{w}, {"malformed", "function 'join' expects at least 2 argument(s), 1 arguments given", 0}},
      {{w, 5}, {"malformed", "join expects at least 2 waveforms", 0}},
      {{3, w}, {"malformed", "join expects at least 2 waveforms", 0}},
      {{w, w, -1},
       {"value", "argument 3 (interpolation length) of join must be positive", 3}},
      {{w, w, w, "1"}, {"value", "tried to 'join' the unknown waveform '1'", 4}},
      {{w, stereo},
       {"value",
        "inconsistent number of channels in waveform join command (waveform " + stereo +
            " has 2, expected 1)",
        2}},
  };
  for (const auto& c : cases) {
    // The case index is the element's offset into the array.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(failureOf([&] { generator.call("join", c.args); }), c.failure);
  }
}

TEST_F(WaveformGeneratorJoinTest, AddAndMultiplyCombineSampleBySample) {
  auto a = wave({0.5, -0.5, 0.25, 0.75}, {2, 1, 0, 3});
  auto b = wave({0.25, 0.5}, {2, 2});
  const Signal& sum = run("add", {a, b});
  // b is shorter, so from the third sample on a's values pass through: 0.25, 0.75.
  EXPECT_EQ(sum.samples, (std::vector<double>{0.75, 0.0, 0.25, 0.75}));
  // add combines marker bytes by OR: 2 | 2 = 2, 1 | 2 = 3, then a's own 0 and 3.
  EXPECT_THAT(sum.markers, ElementsAre(2, 3, 0, 3));
  EXPECT_EQ(sum.length, 4u);

  // Marker bytes multiply modulo 256; beyond the shorter wave everything is 0.
  const Signal& product = run("multiply", {a, b});
  // 0.5 * 0.25 = 0.125 and -0.5 * 0.5 = -0.25, then 0 past b's end.
  EXPECT_EQ(product.samples, (std::vector<double>{0.125, -0.25, 0.0, 0.0}));
  // 2 * 2 = 4, 1 * 2 = 2, then 0 past b's end.
  EXPECT_THAT(product.markers, ElementsAre(4, 2, 0, 0));
  EXPECT_THAT(product.markerBits, ElementsAre(7));  // the inputs' bits and the new byte 4
  EXPECT_TRUE(warnings.empty());

  auto big = wave({0.5}, {16});
  EXPECT_THAT(run("multiply", {big, big, big}).markers, ElementsAre(0));  // 16^3 mod 256
}

TEST_F(WaveformGeneratorJoinTest, PartialValuesOutsideUnitRangeWarnOnce) {
  auto high = wave({0.8, 0.8});
  auto low = wave({-0.8, 0.0});
  // The first sample's running sum reaches 0.8 + 0.8 = 1.6 before -0.8 brings it back, and the
  // second ends at 1.6; both excursions together give one warning.
  const Signal& sum = run("add", {high, high, low});
  EXPECT_EQ(sum.samples, (std::vector<double>{0.8, 1.6}));
  EXPECT_THAT(warnings, ElementsAre(amplitudeWarning("add")));

  auto two = wave({2.0});
  auto half = wave({0.5});
  // The product 1.0 is in range, but the first partial value, 2.0, is not, so multiply warns too;
  // the add warning stays in the list.
  EXPECT_EQ(run("multiply", {two, half}).samples, (std::vector<double>{1.0}));
  EXPECT_THAT(warnings, ElementsAre(amplitudeWarning("add"), amplitudeWarning("multiply")));
}

TEST_F(WaveformGeneratorJoinTest, AddAndMultiplyReadPlaceholdersAsZeros) {
  auto p = placeholder(3, {1});
  auto q = placeholder(1, {2});
  const Signal& reserved = run("add", {p, q});
  EXPECT_TRUE(reserved.reserveOnly);
  // Two placeholders give a reserve-only result as long as the longer input, 3, with bits 1 | 2 =
  // 3.
  EXPECT_EQ(reserved.length, 3u);
  EXPECT_THAT(reserved.markerBits, ElementsAre(3));

  auto w = wave({0.5, 0.5}, {1, 1});
  const Signal& sum = run("add", {w, p});
  EXPECT_FALSE(sum.reserveOnly);
  // p reads as three zeros, which stretch the result to p's length; w and p both use bit 1.
  EXPECT_EQ(sum.samples, (std::vector<double>{0.5, 0.5, 0.0}));
  EXPECT_THAT(sum.markerBits, ElementsAre(1));
  EXPECT_EQ(signalOf(p).samples.size(), 3u);
  // Multiplying by p's zeros gives zeros, three of them, since p is the longer input.
  EXPECT_EQ(run("multiply", {w, p}).samples, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(WaveformGeneratorJoinTest, AddAndMultiplyRefusals) {
  auto w = wave({0.5});
  auto stereo = wave({0.5, 0.5}, {}, 2);
  // A std::string, so the messages below can be built with +.
  for (std::string name : {"add", "multiply"}) {
    // Unlike join, add and multiply take no trailing number, so 1.0 is refused as malformed
    // instead of being read as a length.
    const Refusal cases[] = {
        {{w}, {"malformed", "function '" + name + "' expects at least 2 argument(s), 1 arguments given", 0}},
        {{w, 1.0},
         {"malformed", "function '" + name + "' expects just waveforms (string or wave) as arguments", 0}},
        {{w, "x"}, {"value", "tried to '" + name + "' the unknown waveform 'x'", 2}},
        {{w, w, stereo},
         {"value",
          "inconsistent number of channels in waveform " + name + " command (waveform " + stereo +
              " has 2, expected 1)",
          3}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
      EXPECT_EQ(failureOf([&] { generator.call(name, c.args); }), c.failure) << name;
    }
  }
}

TEST_F(WaveformGeneratorJoinTest, ScaleMultipliesEverySample) {
  auto w = wave({0.6, -0.25}, {1, 2});
  const Signal& doubled = run("scale", {w, 2});
  // 0.6 * 2 = 1.2 leaves the unit range and warns; markers and bits pass through unchanged.
  EXPECT_EQ(doubled.samples, (std::vector<double>{1.2, -0.5}));
  EXPECT_THAT(doubled.markers, ElementsAre(1, 2));
  EXPECT_THAT(doubled.markerBits, ElementsAre(3));
  EXPECT_THAT(warnings, ElementsAre(amplitudeWarning("scale")));

  auto p = placeholder(5, {2});
  // Scaling a placeholder reads nothing: it stays reserve-only with its length and bits, and p
  // gets no samples.
  const Signal& reserved = run("scale", {p, 0.5});
  EXPECT_TRUE(reserved.reserveOnly);
  EXPECT_EQ(reserved.length, 5u);
  EXPECT_THAT(reserved.markerBits, ElementsAre(2));
  EXPECT_THAT(signalOf(p).samples, IsEmpty());

  EXPECT_EQ(failureOf([&] { generator.call("scale", {w}); }),
            (Failure{"malformed", "function 'scale' expects 2 argument(s), 1 argument(s) given", 0}));
  EXPECT_EQ(failureOf([&] { generator.call("scale", {w, "2"}); }),
            (Failure{"malformed", "argument 2 (factor) of scale must be a const", 0}));
  EXPECT_EQ(failureOf([&] { generator.call("scale", {1, 2}); }),
            (Failure{"malformed", "argument 1 (wave) of scale must be a string", 0}));
  // The wavetable cannot hold an infinity.
  EXPECT_EQ(failureOf([&] { generator.call("scale", {wave({4.0}), 1e308}); }),
            (Failure{"value", "function 'scale' produced samples that are not finite numbers", 0}));
}

// Sizes add up in 64 bits and are refused before anything is allocated,
// placeholder results included.
TEST_F(WaveformGeneratorJoinTest, ResultsAboveTheSampleBudgetAreRefused) {
  // Each alone is within the limit, but two of them sum to maxSamples + 2 frames.
  auto half = placeholder(Signal::maxSamples / 2 + 1);
  // As the expected refusal shows, the two-entry marker list gives two channels. Joined, the
  // frames stay below the limit, but frames times channels exceed it.
  auto stereo = placeholder(Signal::maxSamples / 4 + 1, {0, 0});
  auto w = wave({0.5});
  // A reserve-only signal of maxSamples + 1 frames, registered directly through add().
  auto tooLong = add(Signal({}, {}, {0}, 1, true, Signal::maxSamples + 1));
  auto limit = std::to_string(Signal::maxSamples);
  // The message gives channels and frames separately, while the limit is checked against their
  // product.
  auto refusal = [&](const std::string& name, uint64_t channels, uint64_t frames) {
    return Failure{"value",
                   "function '" + name + "' would make a waveform of " + std::to_string(channels) +
                       " channel(s) x " + std::to_string(frames) + " samples, above the limit of " +
                       limit + " samples per waveform",
                   0};
  };
  const int maxInt = std::numeric_limits<int>::max();
  EXPECT_EQ(failureOf([&] { generator.call("join", {half, half}); }),
            refusal("join", 1, Signal::maxSamples + 2));
  EXPECT_EQ(failureOf([&] { generator.call("join", {stereo, stereo}); }),
            refusal("join", 2, Signal::maxSamples / 2 + 2));
  // 3 + 2 * maxInt is formed in uint64_t because 2 * maxInt would overflow int; the generator has
  // to reach the same total.
  EXPECT_EQ(failureOf([&] { generator.call("join", {w, w, w, maxInt}); }),
            refusal("join", 1, 3 + 2 * uint64_t{maxInt}));
  EXPECT_EQ(failureOf([&] { generator.call("join", {half, half, half, half, half}); }),
            refusal("join", 1, 5 * (Signal::maxSamples / 2 + 1)));
  EXPECT_EQ(failureOf([&] { generator.call("add", {tooLong, w}); }),
            refusal("add", 1, Signal::maxSamples + 1));
  EXPECT_EQ(failureOf([&] { generator.call("multiply", {w, tooLong}); }),
            refusal("multiply", 1, Signal::maxSamples + 1));
  // The refusal came before any placeholder was read, so half is still unfilled.
  EXPECT_TRUE(signalOf(half).samples.empty());
}

// Every operation that makes a wave from existing ones asks the sample check
// for its result, with the zeros its placeholder inputs take on (each
// placeholder once), before it makes either: a check that refuses all makes
// neither the result nor the zeros.
TEST_F(WaveformGeneratorJoinTest, OperationsAskTheSampleCheckBeforeMakingAnything) {
  auto w = wave({0.1, 0.2, 0.3, 0.4, 0.5});
  auto stereo = wave({0.1, 0.2, 0.3, 0.4}, {}, 2);
  auto one = wave({0.5});
  auto p = placeholder(3);
  struct Case {
    const char* name;
    Args args;
    uint64_t asked;
  };
  // asked is the one count expected: the result's samples plus the zeros of each distinct
  // placeholder input. For example, join {p, one, p} has 3 + 1 + 3 = 7 result frames plus p's 3
  // zeros, counted once.
  const Case cases[] = {
      {"scale", {w, 0.5}, 5},
      {"flip", {stereo}, 4},
      {"cut", {w, 1, 3}, 3},
      {"cut", {stereo, 1, 0}, 4},
      {"circshift", {w, 2}, 5},
      {"filter", {one, one, w}, 5},
      {"filter", {p, one, p}, 3 + 3},
      {"join", {w, one, 2}, 8},
      {"join", {p, one, p}, 7 + 3},
      {"add", {w, p}, 5 + 3},
      {"multiply", {one, w}, 5},
      {"interleave", {w, p}, 10 + 3},
  };
  struct Refused {};
  std::vector<uint64_t> asked;
  // The check records the count and throws, so each operation stops at its first check.
  generator.setSampleCheck([&](uint64_t count) {
    asked.push_back(count);
    throw Refused();
  });
  const std::size_t waves = tableSize();
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_THROW(generator.call(c.name, c.args), Refused) << c.name;
    // One ask per operation: the result and the zeros are checked together.
    EXPECT_EQ(asked, std::vector<uint64_t>{c.asked}) << c.name;
  }
  // No wave was registered and p was not filled.
  EXPECT_EQ(tableSize(), waves);
  EXPECT_TRUE(signalOf(p).samples.empty());
}

// A new wave is charged its samples and its record; the zeros a placeholder
// takes on are charged once, and only when it is read as data.
TEST_F(WaveformGeneratorJoinTest, PlaceholderZerosAreChargedWhenRead) {
  auto p = placeholder(3);
  auto one = wave({0.5});
  std::vector<uint64_t> charged;
  generator.setSampleCallback([&](uint64_t count) { charged.push_back(count); });
  run("scale", {p, 0.5});
  // A reserve-only result is charged 0, and p, not read, charges nothing.
  EXPECT_THAT(charged, ElementsAre(0));
  charged.clear();
  run("join", {p, one, p});
  // p's 3 zeros come first, then the 7-sample result (3 + 1 + 3, no transition); p appears twice
  // but is charged once.
  EXPECT_THAT(charged, ElementsAre(3, 7));
  EXPECT_EQ(signalOf(p).samples.size(), 3u);
}

}  // namespace
