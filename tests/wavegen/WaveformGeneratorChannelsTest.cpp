/*
 * Tests the generator operations that rearrange frames: interleave, merge, grow, cut, flip and
 * circshift. Inputs are registered through the fixture's wave and placeholder helpers. Each
 * operation is reached either through generator.call or through its direct method. The tests
 * compare the resulting samples, markers, per-channel marker bits and length, plus the warnings
 * that arrive through the fixture's callback. Placeholder inputs show when a reserve-only wave
 * stays unread and when it gets filled. Refusal tables pin the exact failure kind, text and
 * argument position of each bad call.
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
using ::testing::IsEmpty;

namespace {

using Args = std::vector<Value>;

class WaveformGeneratorChannelsTest : public vexor::testing::WaveOperandsFixture {
 protected:
  // Builds the text thrown when channels times frames would exceed Signal::maxSamples. Both counts
  // are printed as unsigned 64-bit numbers, so a frame count of int64 max appears as is.
  std::string sizeRefusal(const std::string& name, uint64_t channels, uint64_t frames) {
    return "function '" + name + "' would make a waveform of " + std::to_string(channels) +
           " channel(s) x " + std::to_string(frames) + " samples, above the limit of " +
           std::to_string(Signal::maxSamples) + " samples per waveform";
  }

  // The largest int argument, used to push frame counts and shifts to the edge of 32-bit
  // arithmetic.
  const int maxInt = std::numeric_limits<int>::max();
};

// a has 3 frames and b has 2, so the result alternates a0, b0, a1, b1, a2 and then one zero for
// b's missing third sample, whose marker is also 0. That gives 2 × 3 = 6 samples.
TEST_F(WaveformGeneratorChannelsTest, InterleaveTakesTheWavesInTurn) {
  auto a = wave({0.1, 0.2, 0.3}, {1, 0, 0});
  auto b = wave({-0.1, -0.2}, {2, 2});
  const Signal& s = run("interleave", {a, b});
  EXPECT_EQ(s.samples, (std::vector<double>{0.1, -0.1, 0.2, -0.2, 0.3, 0.0}));
  EXPECT_THAT(s.markers, ElementsAre(1, 2, 0, 2, 0, 0));
  EXPECT_THAT(s.markerBits, ElementsAre(1));  // the first channel's bits only
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.length, 6u);
  // The lengths 3 and 2 differ, so the length warning is raised once.
  EXPECT_THAT(warnings, ElementsAre(lengthWarning));

  // Multi-channel waves: each merged frame holds all of a's channels, then b's.
  auto c = wave({0.1, 0.2, 0.3, 0.4}, {}, 2);
  auto d = wave({0.5, 0.6, 0.7, 0.8}, {}, 2);
  const Signal& wide = run("interleave", {c, d});
  // Each input has two stereo frames, so the result is c's frame 0 (0.1, 0.2), d's frame 0 (0.5,
  // 0.6), then both frames 1. The length counts all 8 samples.
  EXPECT_EQ(wide.samples, (std::vector<double>{0.1, 0.2, 0.5, 0.6, 0.3, 0.4, 0.7, 0.8}));
  EXPECT_EQ(wide.length, 8u);
  // Equal lengths add no second warning.
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(WaveformGeneratorChannelsTest, InterleaveFillsToTheMinimumLength) {
  auto a = wave({0.5, 0.5, 0.5, 0.5});
  auto b = wave({0.25, 0.25, 0.25, 0.25, 0.25, 0.25});
  // The trailing 10 zero-fills both waves to 10 frames, giving 2 × 10 = 20 samples. Even indices
  // hold a and odd indices hold b, so indices 7 and 11 are b's fifth and seventh samples, while 8
  // and 12 are a's first fill zeros.
  const Signal& s = run("interleave", {a, b, 10});
  EXPECT_EQ(s.length, 20u);
  EXPECT_EQ(s.samples[7], 0.25);
  EXPECT_EQ(s.samples[8], 0.0);
  EXPECT_EQ(s.samples[11], 0.25);
  EXPECT_EQ(s.samples[12], 0.0);
  EXPECT_THAT(warnings, ElementsAre(lengthWarning));

  // A negative minimum is no minimum.
  EXPECT_EQ(run("interleave", {b, b, -5}).length, 12u);
  // b interleaved with itself has equal lengths, so no new warning appears.
  EXPECT_EQ(warnings.size(), 1u);
}

// Numbers in a program arrive as doubles: a whole one is a minimum length
// like an integer, anything else stays a wave argument and is refused as one.
TEST_F(WaveformGeneratorChannelsTest, AWholeDoubleIsAMinimumLength) {
  // Without a minimum, the longer wave's 6 frames decide the length, so each call that ignores its
  // number gives 2 × 6 = 12.
  auto a = wave({0.5, 0.5, 0.5, 0.5});
  auto b = wave({0.25, 0.25, 0.25, 0.25, 0.25, 0.25});
  EXPECT_EQ(run("interleave", {a, b, 10.0}).length, 20u);
  EXPECT_EQ(run("interleave", {a, b, -0.0}).length, 12u);
  EXPECT_EQ(run("interleave", {a, b, -7.0}).length, 12u);
  // merge counts its length in frames, so a minimum of 8.0 gives length 8, where interleave would
  // give 2 × 8 = 16.
  EXPECT_EQ(generator.merge({a, b, 8.0}).length, 8u);
  const Failure notAWave{"malformed",
                         "function 'interleave' expects just waveforms (string or wave) as arguments", 0};
  // A trailing number needs two waves before it, so two arguments fail the count. 10.5, NaN,
  // infinity and true are not whole numbers, so each is taken as a third wave and refused as such.
  // 1e300 is whole, and its refusal names int64 max frames.
  const Refusal cases[] = {
      {{a, 10.0}, {"malformed", "function 'interleave' expects at least 3 argument(s), 2 arguments given", 0}},
      {{a, b, 10.5}, notAWave},
      {{a, b, std::numeric_limits<double>::quiet_NaN()}, notAWave},
      {{a, b, std::numeric_limits<double>::infinity()}, notAWave},
      {{a, b, true}, notAWave},
      {{a, b, 1e300}, {"value", sizeRefusal("interleave", 2, std::numeric_limits<int64_t>::max()), 0}},
  };
  for (const auto& c : cases) {
    // Subtracting the array start from the case's address gives the case index shown in the trace.
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(failureOf([&] { generator.interleave(c.args); }), c.failure);
  }
}

// Two 8-sample placeholders give a reserve-only result of 16 samples. No sample vector is built,
// neither input gets filled, and the marker bits are the first input's, as with data waves.
TEST_F(WaveformGeneratorChannelsTest, InterleavedPlaceholdersCountEverySample) {
  auto p = placeholder(8, {1});
  auto q = placeholder(8, {2});
  const Signal& s = run("interleave", {p, q});
  EXPECT_TRUE(s.reserveOnly);
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.length, 16u);
  EXPECT_THAT(s.markerBits, ElementsAre(1));
  EXPECT_THAT(s.samples, IsEmpty());
  EXPECT_THAT(signalOf(p).samples, IsEmpty());
  EXPECT_TRUE(warnings.empty());
}

// Each 3-channel frame is mono's sample followed by stereo's two, and mono's missing third frame
// is zero-filled. Marker bits are 1 for mono, then stereo channel 0's markers 0, 0, 4 ORed to 4,
// and channel 1's markers 2, 0, 0 ORed to 2. The length of 3 counts frames.
TEST_F(WaveformGeneratorChannelsTest, MergeStacksChannelsInArgumentOrder) {
  auto mono = wave({0.1, 0.2}, {1, 0});
  auto stereo = wave({0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, {0, 2, 0, 0, 4, 0}, 2);
  Signal s = generator.merge({mono, stereo});
  EXPECT_EQ(s.channels, 3);
  EXPECT_EQ(s.length, 3u);
  EXPECT_THAT(s.markerBits, ElementsAre(1, 4, 2));
  EXPECT_EQ(s.samples, (std::vector<double>{0.1, 0.3, 0.4, 0.2, 0.5, 0.6, 0.0, 0.7, 0.8}));
  EXPECT_THAT(s.markers, ElementsAre(1, 0, 2, 0, 0, 0, 0, 4, 0));
  EXPECT_THAT(warnings, ElementsAre(lengthWarning));

  // A placeholder among data reads as zeros and keeps them.
  auto p = placeholder(2, {0});
  EXPECT_EQ(generator.merge({mono, p}).samples, (std::vector<double>{0.1, 0.0, 0.2, 0.0}));
  EXPECT_EQ(signalOf(p).samples, (std::vector<double>{0.0, 0.0}));
  // Being filled does not clear the placeholder's reserve-only flag.
  EXPECT_TRUE(signalOf(p).reserveOnly);
}

// merge and interleave share their argument checks and texts, so every case expects the same
// failure from both, and the texts name 'interleave' even for merge.
TEST_F(WaveformGeneratorChannelsTest, MergeRefusals) {
  auto w = wave({0.5});
  // Two of these make 80000 channels, above the 65535-channel limit.
  auto wide = placeholder(1, MarkerBitsPerChannel(40000, 0));
  // 65534 channels plus w's one reach exactly 65535, which the last check shows is still accepted.
  auto widest = placeholder(1, MarkerBitsPerChannel(65534, 0));
  const Refusal cases[] = {
      {{w}, {"malformed", "function 'interleave' expects at least 2 argument(s), 1 arguments given", 0}},
      {{w, 10}, {"malformed", "function 'interleave' expects at least 3 argument(s), 2 arguments given", 0}},
      {{w, w, 2.5},  // only a whole number is a minimum length
       {"malformed", "function 'interleave' expects just waveforms (string or wave) as arguments", 0}},
      {{w, "x"}, {"value", "tried to 'interleave' the unknown waveform 'x'", 2}},
      {{wide, wide},
       {"value", "function 'interleave' would make a waveform of 80000 channels, above the limit of 65535 channels", 0}},
      {{w, w, maxInt}, {"value", sizeRefusal("interleave", 2, maxInt), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(failureOf([&] { generator.merge(c.args); }), c.failure);
    EXPECT_EQ(failureOf([&] { generator.interleave(c.args); }), c.failure);
  }
  EXPECT_EQ(generator.merge({widest, w}).channels, 65535);
}

TEST_F(WaveformGeneratorChannelsTest, GrowCutsOrZeroFillsToTheLength) {
  auto w = wave({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  // grow's second argument is a frame count: 6 cuts the 10-frame wave, 12 zero-fills it, and any
  // arguments after the count are ignored.
  Signal shorter = generator.grow({w, 6, "ignored"});
  EXPECT_EQ(shorter.samples, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
  EXPECT_THAT(shorter.markerBits, ElementsAre(3));  // the wave's bits stay
  Signal longer = generator.grow({w, 12});
  EXPECT_EQ(longer.length, 12u);
  EXPECT_EQ(longer.samples[9], 1.0);
  EXPECT_EQ(longer.samples[11], 0.0);
  EXPECT_THAT(warnings, ElementsAre(lengthWarning, lengthWarning));  // on every call

  // For a stereo wave, 3 frames means 6 samples, and the third frame is zeros.
  auto stereo = wave({0.1, 0.2, 0.3, 0.4}, {}, 2);
  EXPECT_EQ(generator.grow({stereo, 3}).samples,
            (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.0, 0.0}));

  auto p = placeholder(4, {1});
  // A placeholder grows by its length alone and stays reserve-only with its marker bits.
  Signal reserved = generator.grow({p, 6});
  EXPECT_TRUE(reserved.reserveOnly);
  EXPECT_EQ(reserved.length, 6u);
  EXPECT_THAT(reserved.markerBits, ElementsAre(1));
  EXPECT_THAT(signalOf(p).samples, IsEmpty());  // never read
}

// Unlike interleave, grow takes only an integer constant, so 2.0 is refused. The size check
// multiplies by the channel count, so stereo with maxInt frames goes over the limit and is
// reported at argument 2.
TEST_F(WaveformGeneratorChannelsTest, GrowRefusals) {
  auto w = wave({0.5});
  auto stereo = wave({0.5, 0.5}, {}, 2);
  const Refusal cases[] = {
      {{w}, {"malformed", "function 'grow' expects at least 2 argument(s), 1 arguments given", 0}},
      {{1, 2}, {"malformed", "function 'grow' expects a string or wave as first argument", 0}},
      {{w, 2.0}, {"malformed", "function 'grow' expects a const as second argument", 0}},
      {{"x", 2}, {"value", "tried to 'grow' the unknown waveform 'x'", 1}},
      {{w, -1}, {"value", "argument 2 (length) of grow must be positive", 2}},
      {{stereo, maxInt}, {"value", sizeRefusal("grow", 2, maxInt), 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    EXPECT_EQ(failureOf([&] { generator.grow(c.args); }), c.failure);
  }
}

TEST_F(WaveformGeneratorChannelsTest, CutTakesFramesForwardsOrBackwards) {
  auto w = wave({0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, {0, 0, 1, 0, 0, 2, 0, 4});
  // When the ends differ, both count: 2 to 5 gives 4 frames, and 5 to 2 gives the same frames
  // reversed, markers included.
  const Signal& forwards = run("cut", {w, 2, 5});
  EXPECT_EQ(forwards.samples, (std::vector<double>{0.2, 0.3, 0.4, 0.5}));
  EXPECT_THAT(forwards.markers, ElementsAre(1, 0, 0, 2));
  EXPECT_THAT(forwards.markerBits, ElementsAre(7));  // the wave's bits, not recomputed
  EXPECT_EQ(forwards.length, 4u);
  const Signal& backwards = run("cut", {w, 5, 2});
  EXPECT_EQ(backwards.samples, (std::vector<double>{0.5, 0.4, 0.3, 0.2}));
  EXPECT_THAT(backwards.markers, ElementsAre(2, 0, 0, 1));
  EXPECT_EQ(run("cut", {w, 3, 3}), Signal());  // no frame at all

  auto stereo = wave({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {}, 2);
  // The indices are frames: 2 down to 1 gives (0.5, 0.6) and then (0.3, 0.4).
  EXPECT_EQ(run("cut", {stereo, 2, 1}).samples, (std::vector<double>{0.5, 0.6, 0.3, 0.4}));

  auto p = placeholder(8, {1});
  // On a placeholder, 6 down to 2 gives 5 frames that stay reserve-only and keep the wave's marker
  // bits.
  const Signal& reserved = run("cut", {p, 6, 2});
  EXPECT_TRUE(reserved.reserveOnly);
  EXPECT_EQ(reserved.length, 5u);
  EXPECT_THAT(reserved.markerBits, ElementsAre(1));
  // Equal ends on a placeholder give a reserve-only signal with 0 channels and length 0.
  const Signal& none = run("cut", {p, 3, 3});
  EXPECT_TRUE(none.reserveOnly);
  EXPECT_EQ(none.channels, 0);
  EXPECT_EQ(none.length, 0u);
  EXPECT_THAT(signalOf(p).samples, IsEmpty());  // never read
}

TEST_F(WaveformGeneratorChannelsTest, CutFlipAndCircshiftRefusals) {
  auto w = wave({0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7});
  struct Case {
    const char* name;
    Args args;
    Failure failure;
  };
  // Failures from malformed calls carry position 0, and value failures carry the 1-based argument
  // index. On this 8-frame wave, index 8 is refused whether it is passed as to or as from.
  const Case cases[] = {
      {"cut", {w, 1}, {"malformed", "function 'cut' expects 3 argument(s), 2 argument(s) given", 0}},
      {"cut", {w, 0, 8}, {"value", "argument 3 (to) of cut is greater than the waveform length", 3}},
      {"cut", {w, 8, 0}, {"value", "argument 2 (from) of cut is greater than the waveform length", 2}},
      {"cut", {w, -1, 2}, {"value", "argument 2 (from) of cut must be positive", 2}},
      {"cut", {w, 1, "2"}, {"malformed", "argument 3 (to) of cut must be a const", 0}},
      {"flip", {w, w}, {"malformed", "function 'flip' expects 1 argument(s), 2 argument(s) given", 0}},
      {"flip", {"x"}, {"value", "tried to 'flip' the unknown waveform 'x'", 1}},
      {"circshift", {w}, {"malformed", "function 'circshift' expects 2 argument(s), 1 argument(s) given", 0}},
      {"circshift", {w, -1}, {"value", "argument 2 (n) of circshift must be positive", 2}},
      {"circshift", {2, 1}, {"malformed", "argument 1 (wave) of circshift must be a string", 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { generator.call(c.name, c.args); }), c.failure) << c.name;
  }
}

TEST_F(WaveformGeneratorChannelsTest, FlipReversesTheFrames) {
  auto stereo = wave({1.0, 2.0, 3.0, 4.0}, {1, 0, 0, 2}, 2);
  // Frames move as units: stereo frame (3, 4) comes first, channels keep their order, markers move
  // with their samples, and the per-channel bits stay 1 and 2.
  const Signal& s = run("flip", {stereo});
  EXPECT_EQ(s.samples, (std::vector<double>{3.0, 4.0, 1.0, 2.0}));
  EXPECT_THAT(s.markers, ElementsAre(0, 2, 1, 0));
  EXPECT_THAT(s.markerBits, ElementsAre(1, 2));
  EXPECT_EQ(s.length, 2u);

  auto mono = wave({0.1, 0.2, 0.3}, {1, 0, 2});
  EXPECT_EQ(run("flip", {mono}).samples, (std::vector<double>{0.3, 0.2, 0.1}));
  EXPECT_THAT(run("flip", {mono}).markers, ElementsAre(2, 0, 1));

  // Nothing to move: a placeholder comes back as it is, a cut without
  // frames as the empty signal.
  auto p = placeholder(3, {1});
  EXPECT_EQ(run("flip", {p}), signalOf(p));
  // A cut with equal ends makes the frameless wave to flip.
  auto none = generator.call("cut", {mono, 1, 1})->name;
  EXPECT_EQ(run("flip", {none}), Signal());
}

TEST_F(WaveformGeneratorChannelsTest, CircshiftRotatesFramesLeft) {
  auto w = wave({0.0, 1.0, 2.0, 3.0, 4.0}, {1, 0, 0, 0, 0});
  struct Case {
    int n;
    std::vector<double> samples;
  };
  // n is reduced modulo the 5 frames, so 7 shifts like 2, while 5 and 0 leave the wave unchanged.
  const Case cases[] = {
      {2, {2.0, 3.0, 4.0, 0.0, 1.0}},
      {7, {2.0, 3.0, 4.0, 0.0, 1.0}},
      {5, {0.0, 1.0, 2.0, 3.0, 4.0}},
      {0, {0.0, 1.0, 2.0, 3.0, 4.0}},
      {std::numeric_limits<int>::max(), {2.0, 3.0, 4.0, 0.0, 1.0}},  // 2^31 - 1 = 2 mod 5
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("circshift", {w, c.n}).samples, c.samples) << c.n;
  }
  // Markers rotate with their samples, so the marker at frame 0 ends at frame 5 − 2 = 3.
  EXPECT_THAT(run("circshift", {w, 2}).markers, ElementsAre(0, 0, 0, 1, 0));

  // n x channels would overflow 32 bits here; the shift is taken per frame.
  auto stereo = wave({1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, {}, 2);
  EXPECT_EQ(run("circshift", {stereo, 1}).samples,
            (std::vector<double>{3.0, 4.0, 5.0, 6.0, 1.0, 2.0}));
  // int max mod 3 frames is 1, the same as the shift of 1.
  EXPECT_EQ(run("circshift", {stereo, maxInt}).samples,
            (std::vector<double>{3.0, 4.0, 5.0, 6.0, 1.0, 2.0}));

  auto p = placeholder(3, {1});
  // A placeholder and a wave with no frames both come back unchanged.
  EXPECT_EQ(run("circshift", {p, 1}), signalOf(p));
  auto empty = wave({});
  EXPECT_EQ(run("circshift", {empty, 3}), signalOf(empty));
}

}  // namespace
