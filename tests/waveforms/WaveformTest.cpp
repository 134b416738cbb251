/*
 * Checks the Waveform record: its per-device byte size under each device's minimum length and
 * granularity, its 32-bit size limit, the type texts and which fields equality compares. It also
 * checks the JSON form, written and read back, and the refusal of records with missing, mistyped
 * or out-of-range members.
 */
#include "waveforms/Waveform.h"

#include "DeviceConstantsFixture.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableException.h"

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace vexor;
using vexor::testing::doravi;
using vexor::testing::kaltor;
using Type = Waveform::File::Type;

namespace {

// A GEN wave on the given constants, for that many channels, with only a length reserved, returned
// as the plain record.
Waveform recordOfLength(const DeviceConstants& constants, std::size_t length, uint16_t channels) {
  WaveformFront wave("w", Type::GEN, constants);
  wave.signal = Signal(Signal::ReserveOnly{}, length, MarkerBitsPerChannel(channels, 0));
  return wave;
}

TEST(WaveformTest, SizePerDeviceFollowsCoreKind) {
  struct Case {
    const DeviceConstants* constants;
    std::size_t length;
    uint16_t channels;
    uint32_t bytes;
  };
  // Bytes are the length raised to the minimum, rounded up to the granularity, times two bytes a
  // sample, times the channel count. For example, 100 samples on kaltor round up to 112, and 112 ×
  // 2 × 2 = 448; on doravi, 17 rounds to 24, giving 48 bytes.
  const Case cases[] = {
      // minimum length 32, granularity 16
      {&kaltor(), 0, 1, 0},      // an empty wave gets no minimum
      {&kaltor(), 1, 1, 64},     // raised to 32 samples
      {&kaltor(), 32, 1, 64},
      {&kaltor(), 33, 1, 96},    // 48 samples
      {&kaltor(), 100, 2, 448},  // 112 samples per channel
      // minimum length 16, granularity 8
      {&doravi(), 1, 1, 32},
      {&doravi(), 17, 1, 48},    // 24 samples
      {&doravi(), 100, 2, 416},  // 104 samples per channel
  };
  for (const auto& c : cases) {
    auto wave = recordOfLength(*c.constants, c.length, c.channels);
    EXPECT_EQ(wave.getSizePerDevice(), c.bytes)
        << c.length << " x " << c.channels << " on kind "
        << static_cast<int>(c.constants->awgDeviceType);
  }
}

TEST(WaveformTest, SizePerDeviceRefusesSizesBeyond32Bits) {
  WaveformFront wave("big", Type::GEN, kaltor());
  // Read from outside, a signal may carry any length; 2^32 would wrap to 0.
  wave.signal = Signal(std::vector<double>{}, std::vector<uint8_t>{}, {0}, 1, true,
                       std::size_t{1} << 32);
  EXPECT_THROW(wave.getSizePerDevice(), WavetableException);
  wave.signal.length = std::numeric_limits<std::size_t>::max();  // rounding up would wrap
  EXPECT_THROW(wave.getSizePerDevice(), WavetableException);
  // Rounded up, 2^31 samples at two bytes each make 2^32 bytes, one past the 32-bit range. 2^31 -
  // 16 is already a multiple of 16 and gives 2^32 - 32 = 0xFFFFFFE0 bytes.
  wave.signal.length = (std::size_t{1} << 31) - 8;  // rounds up past 2^31 samples
  EXPECT_THROW(wave.getSizePerDevice(), WavetableException);
  wave.signal.length = (std::size_t{1} << 31) - 16;
  EXPECT_EQ(wave.getSizePerDevice(), 0xFFFFFFE0u);
}

TEST(WaveformTest, TypeTexts) {
  // Type texts are lowercase and read back case-sensitively; an unknown text or enum value throws
  // std::out_of_range either way.
  EXPECT_EQ(Waveform::File::typeToStr(Type::CSV), "csv");
  EXPECT_EQ(Waveform::File::typeToStr(Type::RAW), "raw");
  EXPECT_EQ(Waveform::File::typeToStr(Type::GEN), "gen");
  EXPECT_EQ(Waveform::File::typeFromStr("raw"), Type::RAW);
  EXPECT_THROW(Waveform::File::typeFromStr("CSV"), std::out_of_range);
  EXPECT_THROW(Waveform::File::typeToStr(static_cast<Type>(7)), std::out_of_range);
}

TEST(WaveformTest, EqualityComparesCommonFieldsOnly) {
  auto base = std::make_shared<WaveformFront>("w", Type::CSV, kaltor());
  base->file = std::make_shared<Waveform::File>("w.csv");
  base->signal = Signal({0.5, 0.25}, 1);

  auto reused = std::make_shared<WaveformFront>(*base);
  reused->useCount = 5;
  // The use count is not part of equality.
  EXPECT_TRUE(*base == *reused);

  auto otherConstants = std::make_shared<WaveformFront>(*base);
  // The same fields built one by one, but with doravi's constants.
  Waveform onDoravi(otherConstants->name, otherConstants->type, otherConstants->functionArgs,
                    otherConstants->file, false, 0, {}, 0, -1, 32, 0, doravi(),
                    otherConstants->signal);
  EXPECT_TRUE(*base == onDoravi);  // device constants are not compared

  Waveform withoutFile(base, "w");
  withoutFile.file = nullptr;
  // A missing file record, another hash in it, a sample off by 1e-6 or another name each make
  // records unequal, so samples are compared exactly.
  EXPECT_FALSE(*base == withoutFile);

  Waveform otherHash(base, "w");
  otherHash.file = std::make_shared<Waveform::File>(*base->file);
  otherHash.file->hash = {1, 2, 3, 4, 5};
  EXPECT_FALSE(*base == otherHash);

  Waveform otherSignal(base, "w");
  otherSignal.signal.samples[1] += 1e-6;
  EXPECT_FALSE(*base == otherSignal);

  Waveform renamed(base, "v");
  EXPECT_FALSE(*base == renamed);
  EXPECT_EQ(renamed.file, base->file);  // the copy shares the file record
}

boost::json::value sampleRecordJson() {
  // Every member is set away from its default, with a negative playConfig and an address above
  // 2^31, so each one's kind and value show in the JSON.
  WaveformFront wave("w1", Type::CSV, kaltor());
  wave.functionArgs = "gauss(64, 1, 32, 8)";
  wave.file = std::make_shared<Waveform::File>("waves/w1.csv");
  wave.load = true;
  wave.globalAddress = 0x80001000u;
  wave.genFunc = "gauss";
  wave.playConfig = -5;
  wave.waveIndex = 3;
  wave.allocationSize = 4096;
  wave.signal = Signal({0.5, -0.25}, {1, 0}, MarkerBitsPerChannel{1});
  return wave.toJson();
}

TEST(WaveformTest, JsonFormHasExactKeysAndKinds) {
  auto json = sampleRecordJson();
  const auto& object = json.as_object();
  std::vector<std::string> keys;
  for (const auto& member : object) {
    keys.emplace_back(member.key());
  }
  // The object has exactly these twelve keys in this order; JsonRoundTrip compares serialized
  // text, so the order matters.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "functionArgs", "fileName", "load",
                                            "globalAddress", "genFunc", "waveIndex",
                                            "minLengthSamples", "allocationSize", "signal",
                                            "playConfig"}));
  EXPECT_EQ(object.at("type"), "csv");
  EXPECT_EQ(object.at("fileName"), "waves/w1.csv");
  EXPECT_TRUE(object.at("load").is_bool());
  // Addresses and sizes are written as unsigned 64-bit numbers, and waveIndex, minLengthSamples
  // and playConfig as signed ones.
  EXPECT_TRUE(object.at("globalAddress").is_uint64());
  EXPECT_EQ(object.at("globalAddress").as_uint64(), 0x80001000u);
  EXPECT_TRUE(object.at("allocationSize").is_uint64());
  EXPECT_TRUE(object.at("waveIndex").is_int64());
  EXPECT_TRUE(object.at("minLengthSamples").is_int64());
  EXPECT_EQ(object.at("minLengthSamples").as_int64(), 32);
  EXPECT_EQ(object.at("playConfig").as_int64(), -5);
  EXPECT_TRUE(object.at("signal").is_object());
}

TEST(WaveformTest, JsonRoundTrip) {
  auto json = sampleRecordJson();
  auto text = boost::json::serialize(json);
  auto read = Waveform::fromJson(boost::json::parse(text), kaltor());
  // Writing the read record again gives the same text byte for byte. The record refers to the very
  // constants passed in, not a copy.
  EXPECT_EQ(boost::json::serialize(read.toJson()), text);
  EXPECT_EQ(read.name, "w1");
  EXPECT_EQ(read.type, Type::CSV);
  ASSERT_TRUE(read.file);
  EXPECT_EQ(read.file->fileName, "waves/w1.csv");
  EXPECT_EQ(read.globalAddress, 0x80001000u);
  EXPECT_EQ(read.playConfig, -5);
  EXPECT_EQ(&read.deviceConstants, &kaltor());

  // A generated record has no file and writes an empty file name.
  WaveformFront generated("g", Type::GEN, kaltor());
  generated.signal = Signal(Signal::ReserveOnly{}, 100, MarkerBitsPerChannel{0});
  // An empty file name reads back as no file record, and the result still equals the original.
  auto back = Waveform::fromJson(generated.toJson(), kaltor());
  EXPECT_EQ(generated.toJson().as_object().at("fileName"), "");
  EXPECT_FALSE(back.file);
  EXPECT_TRUE(back == generated);
}

TEST(WaveformTest, JsonReadBuildsFreshFileRecord) {
  WaveformFront wave("w", Type::CSV, kaltor());
  wave.file = std::make_shared<Waveform::File>("w.csv");
  wave.file->csvFormat = 2;
  wave.file->hash = {1, 2, 3, 4, 5};
  auto read = Waveform::fromJson(wave.toJson(), kaltor());
  // Reading builds a new file record from the name alone, so the CSV settings and hash are lost
  // and the result no longer equals the written wave.
  EXPECT_EQ(*read.file, Waveform::File("w.csv"));
  EXPECT_FALSE(read == wave);
}

TEST(WaveformTest, JsonReadNumberRules) {
  struct Case {
    const char* key;
    boost::json::value value;
    bool accepted;
    int64_t stored;
  };
  // globalAddress accepts an integral double but not a fraction, a negative or a value beyond
  // 2^64, and keeps the low 32 bits: 2^32 stores 0 and 2^64 - 1 stores 0xFFFFFFFF. waveIndex takes
  // only integers, read signed from the low 32 bits, so 4294967295 stores -1. Strings and booleans
  // are refused with boost::system::system_error.
  const Case cases[] = {
      {"globalAddress", 4096.0, true, 4096},
      {"globalAddress", 4096.5, false, 0},
      {"globalAddress", -1, false, 0},
      {"globalAddress", 4294967296LL, true, 0},  // low 32 bits
      {"globalAddress", 18446744073709551615ULL, true, 0xFFFFFFFF},
      {"globalAddress", 1.9e19, false, 0},       // beyond 2^64
      {"allocationSize", 64u, true, 64},
      {"waveIndex", 3, true, 3},
      {"waveIndex", 3.0, false, 0},              // a double is not a signed integer
      {"waveIndex", 4294967295LL, true, -1},     // low 32 bits
      {"playConfig", "1", false, 0},
      {"minLengthSamples", true, false, 0},
  };
  for (const auto& c : cases) {
    auto json = sampleRecordJson();
    json.as_object()[c.key] = c.value;
    if (!c.accepted) {
      EXPECT_THROW(Waveform::fromJson(json, kaltor()), boost::system::system_error)
          << c.key << " = " << c.value;
      continue;
    }
    auto read = Waveform::fromJson(json, kaltor());
    // Only globalAddress, allocationSize and waveIndex have accepted cases, so the last branch
    // reads waveIndex.
    auto stored = std::string(c.key) == "globalAddress"    ? int64_t{read.globalAddress}
                  : std::string(c.key) == "allocationSize" ? int64_t{read.allocationSize}
                                                           : int64_t{read.waveIndex};
    EXPECT_EQ(stored, c.stored) << c.key << " = " << c.value;
  }
}

TEST(WaveformTest, JsonReadRefusesMissingOrMistypedMembers) {
  using boost::system::system_error;
  // A JSON array instead of an object is refused too.
  EXPECT_THROW(Waveform::fromJson(boost::json::array{}, kaltor()), system_error);
  // Removing any one of the twelve members makes the read fail.
  for (const char* key : {"name", "type", "functionArgs", "fileName", "load", "globalAddress",
                          "genFunc", "playConfig", "waveIndex", "minLengthSamples",
                          "allocationSize", "signal"}) {
    auto json = sampleRecordJson();
    json.as_object().erase(key);
    EXPECT_THROW(Waveform::fromJson(json, kaltor()), system_error) << key;
  }
  // A number where a string, bool or object belongs is refused.
  for (const char* key : {"name", "functionArgs", "fileName", "genFunc", "load", "signal"}) {
    auto json = sampleRecordJson();
    json.as_object()[key] = 1;
    EXPECT_THROW(Waveform::fromJson(json, kaltor()), system_error) << key;
  }
  auto json = sampleRecordJson();
  json.as_object()["type"] = "CSV";
  // The type text follows the same case-sensitive rule as typeFromStr, so the error is
  // std::out_of_range, not system_error.
  EXPECT_THROW(Waveform::fromJson(json, kaltor()), std::out_of_range);
}

}  // namespace
