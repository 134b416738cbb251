#include "device/DeviceConstants.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

using K = AwgDeviceType;

// Tie every field so two records can be compared whole.
auto fields(const DeviceConstants& c) {
  return std::tie(c.awgDeviceType, c.fifoPlayMode, c.bitstreamVersion, c.waveMemorySize, c.cachePageSize,
                  c.cacheLineSize, c.cacheLinesPerLoad, c.fixedWaveLineLimit, c.fifoAllocationAlignment,
                  c.registerCount, c.userRegisterCount, c.auxiliaryValue, c.waitOverhead, c.minPlayLength,
                  c.playGranularity, c.minDigTriggerWaveLength, c.minIndexedWaveLength, c.bitsPerSample,
                  c.counterCount, c.maxInstructionWords, c.maxWaveforms, c.userRegisterReadWait, c.sampleClock,
                  c.dataSelectorShift, c.oscPhaseResetWait, c.mappedWaveforms, c.oscillatorCount,
                  c.playConfigReuse);
}

TEST(DeviceConstantsTest, KindsSpotValues) {
  const struct {
    K kind;
    bool fifo;
    uint32_t bitstream;
    uint32_t memory;
    uint32_t linesPerLoad;
    uint32_t minPlay;
    uint32_t granularity;
    uint32_t minIndexed;
    uint64_t maxWords;
    double clock;
    uint32_t selectorShift;
    uint32_t phaseResetWait;
    bool mapped;
    uint32_t oscillators;
    bool reuse;
  } cases[] = {
      {K::Doravi, false, 38322, 131072, 4, 16, 8, 16, 1024, 1.8e9, 0, 0, false, 0, false},
      {K::Kaltor, true, 69848, 1048576, 4, 32, 16, 32, 16384, 2.4e9, 10, 5, true, 0, true},
      {K::MusaroQa, false, 69878, 1048576, 4, 32, 16, 32, 16384, 2.0e9, 10, 0, true, 6, false},
      {K::MusaroSg, false, 69800, 393216, 104, 32, 16, 16, 32768, 2.0e9, 12, 3, true, 8, true},
  };
  for (const auto& e : cases) {
    const DeviceConstants c = getDeviceConstants(e.kind);
    SCOPED_TRACE(static_cast<int>(e.kind));
    EXPECT_EQ(c.awgDeviceType, e.kind);
    EXPECT_EQ(c.fifoPlayMode, e.fifo);
    EXPECT_EQ(c.bitstreamVersion, e.bitstream);
    EXPECT_EQ(c.waveMemorySize, e.memory);
    EXPECT_EQ(c.cacheLinesPerLoad[0], e.linesPerLoad);
    EXPECT_EQ(c.cacheLinesPerLoad[1], 2u);
    EXPECT_EQ(c.minPlayLength, e.minPlay);
    EXPECT_EQ(c.playGranularity, e.granularity);
    EXPECT_EQ(c.minIndexedWaveLength, e.minIndexed);
    EXPECT_EQ(c.maxInstructionWords, e.maxWords);
    EXPECT_EQ(c.sampleClock, e.clock);
    EXPECT_EQ(c.dataSelectorShift, e.selectorShift);
    EXPECT_EQ(c.oscPhaseResetWait, e.phaseResetWait);
    EXPECT_EQ(c.mappedWaveforms, e.mapped);
    EXPECT_EQ(c.oscillatorCount, e.oscillators);
    EXPECT_EQ(c.playConfigReuse, e.reuse);
  }
}

// Every field of every core kind, in record order, so that a value the
// second-generation kinds inherit from the kaltor record is checked too.
TEST(DeviceConstantsTest, WholeRecordPerKind) {
  const DeviceConstants expected[] = {
      {K::Doravi, false, 38322, 131072, 32, 4096, {4, 2}, 16, 64, 16, 1024, 4444, 6, 16, 8, 0, 16, 16, 0, 1024,
       16000, 0, 1.8e9, 0, 0, false, 0, false},
      {K::Kaltor, true, 69848, 1048576, 64, 4096, {4, 2}, 16, 64, 16, 1024, 3333, 6, 32, 16, 128, 32, 16, 2,
       16384, 16000, 1165, 2.4e9, 10, 5, true, 0, true},
      {K::MusaroQa, false, 69878, 1048576, 64, 4096, {4, 2}, 16, 64, 16, 1024, 3333, 6, 32, 16, 128, 32, 16, 2,
       16384, 16000, 1165, 2.0e9, 10, 0, true, 6, false},
      {K::MusaroSg, false, 69800, 393216, 64, 4096, {104, 2}, 16, 64, 16, 1024, 3333, 6, 32, 16, 128, 16, 16, 2,
       32768, 16000, 1165, 2.0e9, 12, 3, true, 8, true},
      {K::MusaroSgNx, false, 69878, 393216, 64, 4096, {104, 2}, 16, 64, 16, 1024, 3333, 6, 32, 16, 128, 16, 16,
       2, 32768, 16000, 1165, 2.0e9, 12, 3, true, 8, true},
  };
  for (const DeviceConstants& e : expected) {
    EXPECT_EQ(fields(getDeviceConstants(e.awgDeviceType)), fields(e)) << static_cast<int>(e.awgDeviceType);
  }
}

TEST(DeviceConstantsTest, FirstAndSecondGenerationDetails) {
  const DeviceConstants doravi = getDeviceConstants(K::Doravi);
  EXPECT_EQ(doravi.cachePageSize, 32u);
  EXPECT_EQ(doravi.auxiliaryValue, 4444u);
  EXPECT_EQ(doravi.minDigTriggerWaveLength, 0u);
  EXPECT_EQ(doravi.counterCount, 0u);
  EXPECT_EQ(doravi.userRegisterReadWait, 0u);
  EXPECT_EQ(doravi.waveMemorySize / doravi.cacheLineSize, 32u);

  const DeviceConstants kaltor = getDeviceConstants(K::Kaltor);
  EXPECT_EQ(kaltor.cachePageSize, 64u);
  EXPECT_EQ(kaltor.auxiliaryValue, 3333u);
  EXPECT_EQ(kaltor.minDigTriggerWaveLength, 128u);
  EXPECT_EQ(kaltor.counterCount, 2u);
  EXPECT_EQ(kaltor.userRegisterReadWait, 1165u);
  EXPECT_EQ(kaltor.waveMemorySize / kaltor.cacheLineSize, 256u);

  // Shared by every kind.
  for (const K kind : {K::Doravi, K::Pinvel, K::Kaltor, K::MusaroQa, K::MusaroSg, K::MusaroSgNx}) {
    const DeviceConstants c = getDeviceConstants(kind);
    EXPECT_EQ(c.cacheLineSize, 4096u);
    EXPECT_EQ(c.fixedWaveLineLimit, 16u);
    EXPECT_EQ(c.fifoAllocationAlignment, 64u);
    EXPECT_EQ(c.registerCount, 16u);
    EXPECT_EQ(c.userRegisterCount, 1024u);
    EXPECT_EQ(c.waitOverhead, 6u);
    EXPECT_EQ(c.bitsPerSample, 16u);
    EXPECT_EQ(c.maxWaveforms, 16000u);
  }
}

TEST(DeviceConstantsTest, TwinKindsDifferOnlyInKindAndBitstream) {
  DeviceConstants pinvel = getDeviceConstants(K::Pinvel);
  EXPECT_EQ(pinvel.awgDeviceType, K::Pinvel);
  pinvel.awgDeviceType = K::Doravi;
  EXPECT_EQ(fields(pinvel), fields(getDeviceConstants(K::Doravi)));

  DeviceConstants nx = getDeviceConstants(K::MusaroSgNx);
  EXPECT_EQ(nx.awgDeviceType, K::MusaroSgNx);
  EXPECT_EQ(nx.bitstreamVersion, 69878u);
  nx.awgDeviceType = K::MusaroSg;
  nx.bitstreamVersion = 69800;
  EXPECT_EQ(fields(nx), fields(getDeviceConstants(K::MusaroSg)));
}

TEST(DeviceConstantsTest, RefusesOtherKinds) {
  for (const uint32_t value : {0u, 3u, 64u, 0xFFFFFFFFu}) {
    try {
      getDeviceConstants(static_cast<K>(value));
      ADD_FAILURE() << "accepted " << value;
    } catch (const VXAWGCompilerException& e) {
      EXPECT_STREQ(e.what(), "Instantiated compiler for unsupported device type");
      EXPECT_EQ(e.code().value(), VX_ERROR_GENERAL);
    }
  }
}

TEST(DeviceConstantsTest, RegisterAddresses) {
  EXPECT_EQ(DeviceConstants::Register::syncDoravi0, 68u);
  EXPECT_EQ(DeviceConstants::Register::syncDoravi1, 69u);
  EXPECT_EQ(DeviceConstants::Register::syncKaltor, 110u);
}

}  // namespace
}  // namespace vexor
