/*
 * Checks Signal, which holds interleaved samples and per-sample marker bytes for some number of
 * channels. Its length counts whole frames, and markerBits is kept per channel. The tests cover
 * the constructors, appending samples and signals (including reserve-only placeholders and
 * self-appends), resizeSamples with padding that stores nothing, tolerance equality, and packing
 * to 16-bit words for each SampleFormat through getRawData and pack. They also cover copies
 * sharing samples until one writes, refusal of oversized lengths, and the JSON form read and
 * written with Boost.JSON.
 */
#include "waveforms/Signal.h"

#include "foundation/HeapCounter.h"
#include "waveforms/RawWave.h"
#include "waveforms/WavetableException.h"

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vexor;
using ::testing::ElementsAre;

namespace {

// Copies the packed bytes into 16-bit words in host order; memcpy is skipped when there are no
// words to fill.
std::vector<uint16_t> wordsOf(const RawWave& raw) {
  std::vector<uint16_t> words(raw.size() / 2);
  if (!words.empty()) {
    std::memcpy(words.data(), raw.ptr(), raw.size());
  }
  return words;
}

TEST(SignalTest, ConstructorsDeriveChannelsAndLength) {
  // Four zero samples over two channels make two frames, and marker 3 is recorded for both
  // channels.
  Signal filled(4, 0.0, 3, 2);
  EXPECT_THAT(filled.samples, ElementsAre(0.0, 0.0, 0.0, 0.0));
  EXPECT_THAT(filled.markers, ElementsAre(3, 3, 3, 3));
  EXPECT_THAT(filled.markerBits, ElementsAre(3, 3));
  EXPECT_EQ(filled.length, 2u);

  // Even with no samples, the marker bits are still set up per channel.
  Signal none(0, 0.0, 3, 2);
  EXPECT_TRUE(none.samples.empty());
  EXPECT_THAT(none.markerBits, ElementsAre(3, 3));
  EXPECT_EQ(none.channels, 2);

  // Five samples, with the channel count following the two markerBits entries.
  Signal fromVectors({0.1, 0.2, 0.3, 0.4, 0.5}, {1, 0, 2, 0, 1}, MarkerBitsPerChannel{0, 0});
  EXPECT_EQ(fromVectors.channels, 2);
  EXPECT_EQ(fromVectors.length, 2u);  // incomplete last frame does not count
  EXPECT_THAT(fromVectors.markerBits, ElementsAre(0, 0));  // taken unchanged

  // Without markers, every marker byte and bit is 0; three samples over three channels make one
  // frame.
  Signal plain({0.5, -0.5, 0.25}, 3);
  EXPECT_THAT(plain.markers, ElementsAre(0, 0, 0));
  EXPECT_THAT(plain.markerBits, ElementsAre(0, 0, 0));
  EXPECT_EQ(plain.length, 1u);

  // Room is reserved for ten frames, and length reports 10 before anything is stored; after the
  // first append, length counts the one frame held.
  Signal prepared(10);
  EXPECT_EQ(prepared.length, 10u);
  EXPECT_GE(prepared.samples.capacity(), 10u);
  EXPECT_GE(prepared.markers.capacity(), 10u);
  prepared.append(0.5, 1);
  EXPECT_EQ(prepared.length, 1u);

  // Three markerBits entries give three channels; 64 frames are reported, but no sample is held.
  Signal placeholder(Signal::ReserveOnly{}, 64, MarkerBitsPerChannel{0, 1, 0});
  EXPECT_TRUE(placeholder.reserveOnly);
  EXPECT_EQ(placeholder.channels, 3);
  EXPECT_EQ(placeholder.length, 64u);
  EXPECT_TRUE(placeholder.samples.empty());

  Signal empty;
  EXPECT_EQ(empty.channels, 0);
  EXPECT_EQ(empty.length, 0u);
}

TEST(SignalTest, AppendSampleRecordsMarkerBitsPerChannel) {
  // Each appended sample adds its marker to the bits of its channel, taken in turn: 1 goes to
  // channel 0, 2 to channel 1, then 0 to channel 0 again, leaving {1, 2}. Three samples over two
  // channels make one frame.
  Signal s(0, MarkerBitsPerChannel{0, 0});
  s.append(0.5, 1);
  s.append(-0.5, 2);
  s.append(0.25, 0);
  EXPECT_EQ(s.samples.size(), 3u);
  EXPECT_THAT(s.markers, ElementsAre(1, 2, 0));
  EXPECT_THAT(s.markerBits, ElementsAre(1, 2));
  EXPECT_EQ(s.length, 1u);
}

TEST(SignalTest, AppendSignalJoinsDataAndMarkerBits) {
  Signal a({0.1, 0.2}, {1, 0}, MarkerBitsPerChannel{1, 0});
  Signal b({0.3, 0.4}, {0, 2}, MarkerBitsPerChannel{0, 2});
  // The bits join per channel: {1, 0} and {0, 2} give {1, 2}.
  a.append(b);
  EXPECT_THAT(a.samples, ElementsAre(0.1, 0.2, 0.3, 0.4));
  EXPECT_THAT(a.markers, ElementsAre(1, 0, 0, 2));
  EXPECT_THAT(a.markerBits, ElementsAre(1, 2));
  EXPECT_EQ(a.length, 2u);

  a.append(a);  // appending to itself doubles it
  EXPECT_THAT(a.samples, ElementsAre(0.1, 0.2, 0.3, 0.4, 0.1, 0.2, 0.3, 0.4));
  EXPECT_EQ(a.length, 4u);
}

TEST(SignalTest, AppendReserveOnlyFillsBothWithZeros) {
  Signal target({0.5, 0.5}, {1, 1}, MarkerBitsPerChannel{1, 1});
  Signal placeholder(Signal::ReserveOnly{}, 4, MarkerBitsPerChannel{0, 0});
  // Two stored samples plus 4 frames x 2 channels of zeros give 10 samples, or 5 frames. The zeros
  // are made in the placeholder itself, which gains 8 samples and markers yet stays reserve-only.
  target.append(placeholder);
  EXPECT_EQ(target.samples.size(), 10u);
  EXPECT_EQ(target.markers.size(), 10u);
  EXPECT_EQ(target.length, 5u);
  EXPECT_FALSE(target.reserveOnly);
  EXPECT_EQ(placeholder.samples, std::vector<double>(8, 0.0));
  EXPECT_EQ(placeholder.markers, std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(placeholder.reserveOnly);

  // Appended to itself, the placeholder's zeros are made first and then
  // appended to themselves.
  Signal self(Signal::ReserveOnly{}, 3, MarkerBitsPerChannel{0});
  // Three zeros are made and then doubled to six, and the result keeps its reserve-only flag.
  self.append(self);
  EXPECT_EQ(self.samples, std::vector<double>(6, 0.0));
  EXPECT_EQ(self.markers, std::vector<uint8_t>(6, 0));
  EXPECT_EQ(self.length, 6u);
  EXPECT_TRUE(self.reserveOnly);
}

TEST(SignalTest, AppendEmptyChangesNothing) {
  Signal target({0.5}, {1}, MarkerBitsPerChannel{1});
  Signal before = target;
  Signal emptyReserve(Signal::ReserveOnly{}, 0, MarkerBitsPerChannel{3});
  Signal emptyPlain(0, MarkerBitsPerChannel{3});
  target.append(emptyReserve);
  target.append(emptyPlain);
  // Neither an empty placeholder nor an empty plain signal alters the target, and the empty
  // placeholder makes no zeros.
  EXPECT_EQ(target, before);
  EXPECT_TRUE(emptyReserve.samples.empty());
}

TEST(SignalTest, AppendToleratesFewerMarkerBitEntries) {
  Signal target({0.1, 0.2}, {0, 0}, MarkerBitsPerChannel{0, 0});
  Signal other({0.3}, {1}, MarkerBitsPerChannel{1});
  // The single entry of other goes to channel 0 while channel 1 keeps its 0, giving {1, 0}.
  target.append(other);
  EXPECT_THAT(target.markerBits, ElementsAre(1, 0));
}

TEST(SignalTest, ResizeCutsOrZeroFills) {
  Signal s({0.1, 0.2, 0.3, 0.4, 0.5}, {1, 2, 3, 0, 1}, MarkerBitsPerChannel{3});
  // Cutting drops samples and markers together.
  s.resizeSamples(2);
  EXPECT_THAT(s.samples, ElementsAre(0.1, 0.2));
  EXPECT_THAT(s.markers, ElementsAre(1, 2));
  // Growing stores nothing: the 6 extra frames are held as paddedZeros, yet length and equality
  // count them as zeros.
  s.resizeSamples(8);
  EXPECT_THAT(s.samples, ElementsAre(0.1, 0.2));
  EXPECT_EQ(s.paddedZeros, 6u);
  EXPECT_EQ(s.length, 8u);
  EXPECT_EQ(s, Signal({0.1, 0.2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, MarkerBitsPerChannel{3}));
  // Cutting back into the stored samples drops the padding.
  s.resizeSamples(1);
  EXPECT_THAT(s.samples, ElementsAre(0.1));
  EXPECT_EQ(s.paddedZeros, 0u);
  s.append(0.7, 2);
  EXPECT_EQ(s, Signal({0.1, 0.7}, {1, 2}, MarkerBitsPerChannel{3}));
  // This leaves one padded zero. joined copies it as a real zero, and the next append on s stores
  // it before adding 0.7.
  s.resizeSamples(3);
  Signal joined({0.9}, {0}, MarkerBitsPerChannel{0});
  joined.append(s);
  EXPECT_EQ(joined, Signal({0.9, 0.1, 0.7, 0}, {0, 1, 2, 0}, MarkerBitsPerChannel{3}));
  s.append(0.7, 2);
  EXPECT_EQ(s, Signal({0.1, 0.7, 0, 0.7}, {1, 2, 0, 2}, MarkerBitsPerChannel{3}));
  EXPECT_EQ(s.paddedZeros, 0u);

  // A wave file not read yet has nothing stored to pad: it is filled.
  Signal unread({}, {}, {0}, 1, false, 5);
  // Five frames are declared but none are stored, so the eight zeros are held as samples and
  // paddedZeros stays 0.
  unread.resizeSamples(8);
  EXPECT_THAT(unread.samples, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(unread.paddedZeros, 0u);

  Signal placeholder(Signal::ReserveOnly{}, 5, MarkerBitsPerChannel{0, 0});
  // A placeholder only changes its length, whether cut or grown.
  placeholder.resizeSamples(2);
  placeholder.resizeSamples(8);
  EXPECT_TRUE(placeholder.samples.empty());
  EXPECT_TRUE(placeholder.markers.empty());
  EXPECT_EQ(placeholder.length, 8u);
}

// The planner pads waves whose samples the front wavetable shares: padding
// takes no memory, leaves the samples shared, and writes and reads as the
// same zeros stored would.
TEST(SignalTest, PaddingHoldsNoMemoryAndPacksAsStoredZeros) {
  const std::size_t frames = 1001;
  // Two channels of 1001 frames, padded by 15 frames to 1016.
  const std::size_t padded = frames + 15;
  Signal front(std::vector<double>(2 * frames, -0.5), std::vector<uint8_t>(2 * frames, 1),
               MarkerBitsPerChannel{1, 1});
  Signal wave(front);
  const std::int64_t held = HeapCounter::bytesHeld();
  // The heap total is unchanged, and both buffers stay shared with front.
  wave.resizeSamples(padded);
  EXPECT_EQ(HeapCounter::bytesHeld(), held);
  EXPECT_TRUE(wave.samples.sharesWith(front.samples));
  EXPECT_TRUE(wave.markers.sharesWith(front.markers));
  EXPECT_EQ(front.samples.size(), 2 * frames);

  std::vector<double> samples(front.samples.begin(), front.samples.end());
  std::vector<uint8_t> markers(front.markers.begin(), front.markers.end());
  // Builds the same signal with its zeros actually stored: 2 x 1016 samples and markers.
  samples.resize(2 * padded, 0.0);
  markers.resize(2 * padded, 0);
  const Signal stored(samples, markers, MarkerBitsPerChannel{1, 1});
  EXPECT_EQ(wave, stored);
  EXPECT_EQ(wave.toJson(), stored.toJson());
  for (SampleFormat format : {SampleFormat::Doravi, SampleFormat::Kaltor}) {
    ASSERT_EQ(wave.packedBytes(), stored.packedBytes());
    // The two buffers use different fill bytes, so any byte that pack leaves unwritten in either
    // one shows up as a difference.
    std::vector<uint8_t> packed(wave.packedBytes(), 0xAA);
    std::vector<uint8_t> expected(stored.packedBytes(), 0x55);
    wave.pack(format, packed.data());
    stored.pack(format, expected.data());
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(wordsOf(*wave.getRawData(format)), wordsOf(*stored.getRawData(format)));
  }
}

TEST(SignalTest, EqualityUsesToleranceOfOtherValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Signal a;
    Signal b;
    bool equal;
  };
  // With b = 1.0 + 5e-13, a difference of 5e-13 passes. Beside 0, a difference of 2e-12 exceeds a
  // tolerance of about 1e-12. Against 1e12 the tolerance is about 1, for a difference of 1e12.
  const Case cases[] = {
      {"within relative tolerance", Signal({1.0}, 1), Signal({1.0 + 5e-13}, 1), true},
      {"beyond absolute tolerance at zero", Signal({0.0}, 1), Signal({2e-12}, 1), false},
      // The tolerance scales with the right-hand value only.
      {"tolerance of a large right value", Signal({0.0}, 1), Signal({1e12}, 1), false},
      {"NaN", Signal({nan}, 1), Signal({nan}, 1), false},
      {"sample counts", Signal({0.0}, 1), Signal({0.0, 0.0}, 1), false},
      {"marker byte", Signal({0.0}, {1}, MarkerBitsPerChannel{1}),
       Signal({0.0}, {3}, MarkerBitsPerChannel{1}), false},
      {"marker bits", Signal({0.0}, {1}, MarkerBitsPerChannel{1}),
       Signal({0.0}, {1}, MarkerBitsPerChannel{3}), false},
      {"reserve-only flag", Signal(Signal::ReserveOnly{}, 0, MarkerBitsPerChannel{0}),
       Signal(0, MarkerBitsPerChannel{0}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
  }
  // Asymmetric: |a - b| <= |b| x 1e-12 + 1e-12, so a value just above the
  // absolute tolerance passes only on the right-hand side.
  Signal zero({0.0}, 1);
  // On the right of ==, the tolerance grows by about 1e-24 and covers the difference. On the left
  // it is exactly 1e-12, which the extra 5e-25 exceeds.
  Signal justAbove({1e-12 + 5e-25}, 1);
  EXPECT_TRUE(zero == justAbove);
  EXPECT_FALSE(justAbove == zero);
}

TEST(SignalTest, RawDataDoraviPacking) {
  Signal s({1.0, -1.0, 0.5, 2.5}, {3, 0, 7, 1}, MarkerBitsPerChannel{3});
  // Both formats give the same words. With two marker bits, 1.0 scales to 8191, which shifted left
  // two is 0x7FFC, and marker 3 makes it 0x7FFF. 0.5 gives 4095.5, rounded to 4096, so 0x4000 plus
  // marker 7 cut to 3. 2.5 is clamped like 1.0.
  for (auto format : {SampleFormat::Doravi, SampleFormat::Musaro}) {
    auto raw = s.getRawData(format);
    EXPECT_EQ(raw->size(), 8u);
    EXPECT_THAT(wordsOf(*raw), ElementsAre(0x7FFF, 0x8004, 0x4003, 0x7FFD));
  }
}

TEST(SignalTest, RawDataKaltorLayoutFollowsMarkerBits) {
  struct Case {
    const char* what;
    MarkerBitsPerChannel bits;
    std::vector<uint16_t> words;
  };
  // Samples 1.0 (marker 1) on channel 0 and -0.5 (marker 2) on channel 1.
  const Case cases[] = {
      {"no markers: 16-bit", {0, 0}, {0x7FFF, static_cast<uint16_t>(-16384)}},
      {"marker bit 0: 15-bit on all channels", {1, 0}, {0x7FFF, 0xC000}},
      {"marker bit 1: 14-bit on all channels", {0, 2}, {0x7FFD, 0xC002}},
      {"higher marker bits are ignored", {4, 0xF0}, {0x7FFF, static_cast<uint16_t>(-16384)}},
  };
  // Bit 0 or bit 1 on any channel picks the layout for all channels. With {0, 2}, 1.0 becomes 8191
  // shifted left two, 0x7FFC, and marker 1 makes it 0x7FFD. -0.5 rounds to -4096, shifted to
  // 0xC000, and marker 2 makes it 0xC002.
  for (const auto& c : cases) {
    Signal s({1.0, -0.5}, {1, 2}, c.bits);
    EXPECT_EQ(wordsOf(*s.getRawData(SampleFormat::Kaltor)), c.words) << c.what;
  }
}

TEST(SignalTest, RawDataPlaceholderAndEmpty) {
  Signal placeholder(Signal::ReserveOnly{}, 64, MarkerBitsPerChannel{0, 0, 0});
  for (auto format : {SampleFormat::Doravi, SampleFormat::Kaltor, SampleFormat::Musaro}) {
    auto raw = placeholder.getRawData(format);
    // 64 frames x 3 channels of zero words: 192 words, or 384 bytes.
    ASSERT_EQ(raw->size(), 384u);
    EXPECT_EQ(wordsOf(*raw), std::vector<uint16_t>(192, 0));
  }
  Signal empty;
  EXPECT_EQ(empty.getRawData(SampleFormat::Doravi)->size(), 0u);
  EXPECT_EQ(empty.getRawData(SampleFormat::Kaltor)->size(), 0u);
}

TEST(SignalTest, RawDataReadsMissingMarkersAsZero) {
  // A signal read from JSON may carry fewer marker bytes than samples.
  Signal s(std::vector<double>{1.0, 1.0}, std::vector<uint8_t>{3}, {3}, 1, false, 2);
  // The second sample has no marker byte, so 0x7FFC is 1.0 with marker 0, against 0x7FFF for 1.0
  // with marker 3.
  EXPECT_THAT(wordsOf(*s.getRawData(SampleFormat::Doravi)), ElementsAre(0x7FFF, 0x7FFC));
  EXPECT_THAT(wordsOf(*s.getRawData(SampleFormat::Kaltor)), ElementsAre(0x7FFF, 0x7FFC));
}

// pack writes the words getRawData holds, for every layout, at any
// alignment: clamped, rounded half away from zero, NaN as 0, missing
// markers as 0.
TEST(SignalTest, PackWritesTheWordsOfGetRawData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Covers signed zeros, values beyond full scale and infinities that must be clamped, and NaN. It
  // also covers values that scale to 0.5, 1.5 and -2.5 on the 14-, 15- and 16-bit scales, the
  // largest double below one half over 32767, and a sine just over full scale.
  std::vector<double> values = {0.0,  -0.0, 1.0,  -1.0, 1.5,  -7.0, inf,  -inf, nan,
                                0.5 / 8191, -0.5 / 8191, 1.5 / 16383, -2.5 / 32767,
                                0.49999999999999994 / 32767, 0.3, -0.7, 1e-300};
  for (int i = 0; i < 1000; ++i) values.push_back(std::sin(i * 0.01) * 1.0001);
  std::vector<uint8_t> markers;
  // There are five fewer markers than samples, so the last five samples read as marker 0; i x 7
  // wraps modulo 256.
  for (std::size_t i = 0; i + 5 < values.size(); ++i) markers.push_back(static_cast<uint8_t>(i * 7));
  const std::pair<SampleFormat, MarkerBitsPerChannel> cases[] = {
      {SampleFormat::Doravi, {3}}, {SampleFormat::Kaltor, {0}},
      {SampleFormat::Kaltor, {1}}, {SampleFormat::Kaltor, {2}}};
  for (const auto& [format, bits] : cases) {
    Signal s(std::vector<double>(values), std::vector<uint8_t>(markers), bits, 1, false,
             values.size());
    const auto raw = s.getRawData(format);
    // packedBytes must equal the size getRawData gives, so that pack fills exactly the bytes
    // compared.
    ASSERT_EQ(s.packedBytes(), raw->size());
    std::vector<uint8_t> out(raw->size() + 1, 0xAA);
    s.pack(format, out.data() + 1);  // an odd address
    EXPECT_EQ(0, std::memcmp(out.data() + 1, raw->ptr(), raw->size()))
        << static_cast<int>(format) << " bits " << int(bits[0]);
  }
  Signal placeholder(Signal::ReserveOnly{}, 3, MarkerBitsPerChannel{0, 0});
  std::vector<uint8_t> zeros(12, 0xAA);
  ASSERT_EQ(placeholder.packedBytes(), 12u);
  // 3 frames x 2 channels x 2 bytes = 12 bytes; every 0xAA must become 0.
  placeholder.pack(SampleFormat::Kaltor, zeros.data());
  EXPECT_EQ(zeros, std::vector<uint8_t>(12, 0));
}

// Copies see the same samples until one writes; the writer gets its own.
TEST(SignalTest, CopiesShareSamplesUntilWritten) {
  Signal a({0.25, 0.5}, {1, 0}, MarkerBitsPerChannel{1});
  Signal b = a;
  EXPECT_TRUE(b.samples.sharesWith(a.samples));
  EXPECT_TRUE(b.markers.sharesWith(a.markers));
  // Writing one element must give b its own buffer first; otherwise a would read -1.0.
  b.samples[1] = -1.0;
  b.append(0.75, 1);
  EXPECT_FALSE(b.samples.sharesWith(a.samples));
  EXPECT_EQ(a.samples, (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(a.markers, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(b.samples, (std::vector<double>{0.25, -1.0, 0.75}));
  EXPECT_EQ(a.length, 2u);
  Signal c = a;
  c.append(c);  // appending to itself reads the shared values once
  EXPECT_EQ(c.samples, (std::vector<double>{0.25, 0.5, 0.25, 0.5}));
  EXPECT_EQ(a.samples.size(), 2u);
}

TEST(SignalTest, RefusesLengthsBeyondTheLimitBeforeAllocating) {
  const std::size_t huge = std::size_t{1} << 40;
  const std::size_t wrapping = std::numeric_limits<std::size_t>::max() / 2 + 1;
  // Each constructor throws on 2^40 samples rather than reserving them.
  EXPECT_THROW(Signal{huge}, WavetableException);
  EXPECT_THROW(Signal(huge, 0.0, 0, 1), WavetableException);
  EXPECT_THROW(Signal(huge, MarkerBitsPerChannel{0}), WavetableException);
  // 2 x wrapping overflows 64 bits to 0.
  EXPECT_THROW(Signal(wrapping, MarkerBitsPerChannel{0, 0}), WavetableException);
  EXPECT_THROW(Signal(Signal::ReserveOnly{}, wrapping, MarkerBitsPerChannel{0, 0}),
               WavetableException);

  Signal s({0.5, 0.5}, 2);
  // A failed resize leaves length and samples as they were.
  EXPECT_THROW(s.resizeSamples(wrapping), WavetableException);
  EXPECT_EQ(s.length, 1u);
  EXPECT_EQ(s.samples.size(), 2u);

  // A reserve-only signal read from outside carries any length.
  Signal read(std::vector<double>{}, std::vector<uint8_t>{}, {0, 0}, 2, true, wrapping);
  // The six-argument constructor accepts the length. The check comes only when zeros would be
  // made, in getRawData or in append, and the target keeps its two samples.
  EXPECT_THROW(read.getRawData(SampleFormat::Kaltor), WavetableException);
  Signal target({0.5, 0.5}, 2);
  EXPECT_THROW(target.append(read), WavetableException);
  EXPECT_EQ(target.samples.size(), 2u);

  // maxSamples itself is allowed; one more is refused.
  EXPECT_NO_THROW(Signal(Signal::ReserveOnly{}, Signal::maxSamples, MarkerBitsPerChannel{0}));
  EXPECT_THROW(Signal(Signal::ReserveOnly{}, Signal::maxSamples + 1, MarkerBitsPerChannel{0}),
               WavetableException);
}

}  // namespace

namespace {

TEST(SignalJsonTest, FormHasExactKeysAndKinds) {
  Signal s({0.5, -0.25, 1.0, 0.0}, {1, 0, 2, 0}, MarkerBitsPerChannel{1, 2});
  auto json = s.toJson();
  // Keys come in a fixed order, and doubles use Boost.JSON's exponent form, such as 5E-1 for 0.5.
  EXPECT_EQ(boost::json::serialize(json),
            R"({"length":2,"channels":2,"reserveOnly":false,"data":[5E-1,-2.5E-1,1E0,0E0],)"
            R"("marker":[1,0,2,0],"markerBits":[1,2]})");
  const auto& object = json.as_object();
  // Counts and marker values are written as unsigned integers.
  EXPECT_TRUE(object.at("length").is_uint64());
  EXPECT_TRUE(object.at("channels").is_uint64());
  EXPECT_TRUE(object.at("marker").as_array().at(0).is_uint64());
  EXPECT_TRUE(object.at("markerBits").as_array().at(0).is_uint64());
  // Reading the serialised text gives back an equal signal.
  EXPECT_EQ(Signal::fromJson(boost::json::parse(boost::json::serialize(json))), s);
}

// Samples the JSON number syntax cannot hold are written as texts, so that
// every form written reads back.
TEST(SignalJsonTest, NonFiniteSamplesReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  Signal s({std::nan(""), inf, -inf, 0.5}, {0, 0, 0, 0}, MarkerBitsPerChannel{0});
  const std::string text = boost::json::serialize(s.toJson());
  // NaN and the infinities are written as the texts NaN, Infinity and -Infinity.
  EXPECT_NE(text.find(R"("data":["NaN","Infinity","-Infinity",5E-1])"), std::string::npos) << text;
  Signal back = Signal::fromJson(boost::json::parse(text));
  ASSERT_EQ(back.samples.size(), 4u);
  EXPECT_TRUE(std::isnan(back.samples[0]));
  EXPECT_EQ(back.samples[1], inf);
  EXPECT_EQ(back.samples[2], -inf);
  EXPECT_EQ(back.samples[3], 0.5);
}

TEST(SignalJsonTest, ReadKeepsFieldsAsGiven) {
  auto read = [](const char* text) { return Signal::fromJson(boost::json::parse(text)); };
  auto inconsistent = read(
      R"({"length":5,"channels":2,"reserveOnly":false,"data":[1,0.5,-1],"marker":[259,1,2],)"
      R"("markerBits":[3,256]})");
  // Length 5 is kept even though only three samples are given.
  EXPECT_EQ(inconsistent.length, 5u);
  EXPECT_EQ(inconsistent.channels, 2);
  EXPECT_THAT(inconsistent.samples, ElementsAre(1.0, 0.5, -1.0));
  EXPECT_THAT(inconsistent.markers, ElementsAre(3, 1, 2));  // low 8 bits
  // markerBits entries keep their low 8 bits as well: 256 reads as 0.
  EXPECT_THAT(inconsistent.markerBits, ElementsAre(3, 0));

  auto wrapped = read(
      R"({"length":0,"channels":65537,"reserveOnly":false,"data":[],"marker":[],"markerBits":[]})");
  // A channel count of 65537 wraps to 1.
  EXPECT_EQ(wrapped.channels, 1);

  Signal placeholder(Signal::ReserveOnly{}, 100, MarkerBitsPerChannel{0});
  auto json = placeholder.toJson();
  // A placeholder writes empty data and marker arrays and is rebuilt from its length alone.
  EXPECT_TRUE(json.as_object().at("data").as_array().empty());
  EXPECT_TRUE(json.as_object().at("marker").as_array().empty());
  auto back = Signal::fromJson(json);
  EXPECT_TRUE(back.reserveOnly);
  EXPECT_EQ(back.length, 100u);
  EXPECT_EQ(back, placeholder);
}

TEST(SignalJsonTest, ReadRefusesBadMembers) {
  // Each text breaks one rule. The cases are: not an object, no length, an unknown text or
  // lowercase nan as a sample, and data as an object. They also cover a negative marker, a
  // fractional markerBits entry or channel count, a negative length, and reserveOnly given as a
  // number.
  const char* texts[] = {
      R"([])",
      R"({"channels":1,"reserveOnly":false,"data":[],"marker":[],"markerBits":[]})",
      R"({"length":1,"channels":1,"reserveOnly":false,"data":["x"],"marker":[],"markerBits":[]})",
      R"({"length":1,"channels":1,"reserveOnly":false,"data":["nan"],"marker":[],"markerBits":[]})",
      R"({"length":1,"channels":1,"reserveOnly":false,"data":{},"marker":[],"markerBits":[]})",
      R"({"length":1,"channels":1,"reserveOnly":false,"data":[],"marker":[-1],"markerBits":[]})",
      R"({"length":1,"channels":1,"reserveOnly":false,"data":[],"marker":[],"markerBits":[0.5]})",
      R"({"length":1,"channels":1.5,"reserveOnly":false,"data":[],"marker":[],"markerBits":[]})",
      R"({"length":-1,"channels":1,"reserveOnly":false,"data":[],"marker":[],"markerBits":[]})",
      R"({"length":1,"channels":1,"reserveOnly":0,"data":[],"marker":[],"markerBits":[]})",
  };
  for (const char* text : texts) {
    // Every refusal surfaces as boost::system::system_error.
    EXPECT_THROW(Signal::fromJson(boost::json::parse(text)), boost::system::system_error) << text;
  }
}

}  // namespace
