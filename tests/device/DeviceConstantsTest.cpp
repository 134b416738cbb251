/*
 * Checks getDeviceConstants, the per-kind table of hardware limits, sizes and timings. It
 * spot-checks the fields that vary by kind and the fields shared by all six supported kinds.
 * Pinvel must equal Doravi except for the kind field, and MusaroSgNx must equal MusaroSg except
 * for the kind and bitstream version. Any other kind value must throw, and three fixed register
 * addresses are checked as constants.
 */
#include "device/DeviceConstants.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

using K = AwgDeviceType;

TEST(DeviceConstantsTest, KindsSpotValues) {
  // Each row holds the values that differ between the four base kinds. Fields common to all kinds
  // are checked in the next test.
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
    // The second entry of cacheLinesPerLoad is 2 for every kind, so only the first entry varies
    // per row.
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

TEST(DeviceConstantsTest, FirstAndSecondGenerationDetails) {
  const DeviceConstants doravi = getDeviceConstants(K::Doravi);
  EXPECT_EQ(doravi.cachePageSize, 32u);
  EXPECT_EQ(doravi.auxiliaryValue, 4444u);
  EXPECT_EQ(doravi.minDigTriggerWaveLength, 0u);
  EXPECT_EQ(doravi.counterCount, 0u);
  EXPECT_EQ(doravi.userRegisterReadWait, 0u);
  // 131072 / 4096 = 32 cache lines of wave memory.
  EXPECT_EQ(doravi.waveMemorySize / doravi.cacheLineSize, 32u);

  const DeviceConstants kaltor = getDeviceConstants(K::Kaltor);
  EXPECT_EQ(kaltor.cachePageSize, 64u);
  EXPECT_EQ(kaltor.auxiliaryValue, 3333u);
  EXPECT_EQ(kaltor.minDigTriggerWaveLength, 128u);
  EXPECT_EQ(kaltor.counterCount, 2u);
  EXPECT_EQ(kaltor.userRegisterReadWait, 1165u);
  // 1048576 / 4096 = 256 cache lines of wave memory, eight times Doravi's count.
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
  EXPECT_EQ(pinvel, getDeviceConstants(K::Doravi));

  DeviceConstants nx = getDeviceConstants(K::MusaroSgNx);
  EXPECT_EQ(nx.awgDeviceType, K::MusaroSgNx);
  // MusaroSgNx reports 69878, the same bitstream number as MusaroQa. So both the kind and the
  // bitstream must be reset before comparing with MusaroSg.
  EXPECT_EQ(nx.bitstreamVersion, 69878u);
  nx.awgDeviceType = K::MusaroSg;
  nx.bitstreamVersion = 69800;
  EXPECT_EQ(nx, getDeviceConstants(K::MusaroSg));
}

TEST(DeviceConstantsTest, RefusesOtherKinds) {
  // 0 and 3 are not single kind bits, 64 is the next bit after 32, and the all-ones value tests
  // the top of the range. Each must throw VXAWGCompilerException with VX_ERROR_GENERAL.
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
