/*
 * Produces the fixed DeviceConstants record of each AWG core kind. The two first-generation kinds
 * share one literal record. The kaltor record is the base that MusaroQa and both SG kinds copy and
 * then partly overwrite, so every kaltor field they do not reassign is theirs too.
 * getDeviceConstants dispatches on the kind and throws for None.
 */
#include "device/DeviceConstants.h"

#include "foundation/Exception.h"

namespace vexor {

namespace {

// Core kinds 1 and 4 share every constant but the kind itself.
DeviceConstants doraviConstants(AwgDeviceType kind) {
  // Every field is listed in declaration order, as designated initialisers require; a new field
  // must be added here and in kaltorConstants.
  return DeviceConstants{
      .awgDeviceType = kind,
      .fifoPlayMode = false,
      .bitstreamVersion = 38322,
      .waveMemorySize = 131072,
      .cachePageSize = 32,
      .cacheLineSize = 4096,
      .cacheLinesPerLoad = {4, 2},
      .fixedWaveLineLimit = 16,
      .fifoAllocationAlignment = 64,
      .registerCount = 16,
      .userRegisterCount = 1024,
      .auxiliaryValue = 4444,
      .waitOverhead = 6,
      .minPlayLength = 16,
      .playGranularity = 8,
      .minDigTriggerWaveLength = 0,
      .minIndexedWaveLength = 16,
      .bitsPerSample = 16,
      .counterCount = 0,
      .maxInstructionWords = 1024,
      .maxWaveforms = 16000,
      .userRegisterReadWait = 0,
      .sampleClock = 1.8e9,
      .dataSelectorShift = 0,
      .oscPhaseResetWait = 0,
      .mappedWaveforms = false,
      .oscillatorCount = 0,
      .playConfigReuse = false,
  };
}

// The second-generation cores (2, 8, 16, 32) start from the kaltor record
// and differ in a few fields.
DeviceConstants kaltorConstants() {
  // A value changed here also changes MusaroQa, MusaroSg and MusaroSgNx for each field they leave
  // alone, such as maxWaveforms 16000 and fixedWaveLineLimit 16.
  return DeviceConstants{
      .awgDeviceType = AwgDeviceType::Kaltor,
      .fifoPlayMode = true,
      .bitstreamVersion = 69848,
      .waveMemorySize = 1048576,
      .cachePageSize = 64,
      .cacheLineSize = 4096,
      .cacheLinesPerLoad = {4, 2},
      .fixedWaveLineLimit = 16,
      .fifoAllocationAlignment = 64,
      .registerCount = 16,
      .userRegisterCount = 1024,
      .auxiliaryValue = 3333,
      .waitOverhead = 6,
      .minPlayLength = 32,
      .playGranularity = 16,
      .minDigTriggerWaveLength = 128,
      .minIndexedWaveLength = 32,
      .bitsPerSample = 16,
      .counterCount = 2,
      .maxInstructionWords = 16384,
      .maxWaveforms = 16000,
      .userRegisterReadWait = 1165,
      .sampleClock = 2.4e9,
      .dataSelectorShift = 10,
      .oscPhaseResetWait = 5,
      .mappedWaveforms = true,
      .oscillatorCount = 0,
      .playConfigReuse = true,
  };
}

DeviceConstants musaroQaConstants() {
  // Only the seven fields below differ from kaltor; waveMemorySize 1048576 and cacheLinesPerLoad
  // {4, 2} are kept.
  DeviceConstants c = kaltorConstants();
  c.awgDeviceType = AwgDeviceType::MusaroQa;
  c.fifoPlayMode = false;
  c.bitstreamVersion = 69878;
  c.sampleClock = 2.0e9;
  c.oscPhaseResetWait = 0;
  c.oscillatorCount = 6;
  c.playConfigReuse = false;
  return c;
}

// Core kinds 16 and 32 differ only in the kind and the bitstream.
DeviceConstants musaroSgConstants(AwgDeviceType kind, uint32_t bitstreamVersion) {
  // Unlike MusaroQa, the SG kinds keep kaltor's playConfigReuse true, and override the memory,
  // load, instruction and selector fields instead.
  DeviceConstants c = kaltorConstants();
  c.awgDeviceType = kind;
  c.fifoPlayMode = false;
  c.bitstreamVersion = bitstreamVersion;
  c.waveMemorySize = 393216;
  c.cacheLinesPerLoad = {104, 2};
  c.minIndexedWaveLength = 16;
  c.maxInstructionWords = 32768;
  c.sampleClock = 2.0e9;
  c.dataSelectorShift = 12;
  c.oscPhaseResetWait = 3;
  c.oscillatorCount = 8;
  return c;
}

}  // namespace

DeviceConstants getDeviceConstants(AwgDeviceType kind) {
  switch (kind) {
    case AwgDeviceType::Doravi:
    case AwgDeviceType::Pinvel:
      return doraviConstants(kind);
    case AwgDeviceType::Kaltor:
      return kaltorConstants();
    case AwgDeviceType::MusaroQa:
      return musaroQaConstants();
    case AwgDeviceType::MusaroSg:
      return musaroSgConstants(kind, 69800);
    case AwgDeviceType::MusaroSgNx:
      // MusaroSgNx gets the same bitstream number as MusaroQa, 69878.
      return musaroSgConstants(kind, 69878);
    case AwgDeviceType::None:
      break;
  }
  // Reached by None and by any number outside the enumerators, since the switch has no default.
  VX_THROW(VXAWGCompilerException("Instantiated compiler for unsupported device type"));
}

}  // namespace vexor
