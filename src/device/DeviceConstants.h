#pragma once
// Fixed facts about one AWG core kind that every compiler stage consults.

#include "device/AwgDeviceType.h"

#include <array>
#include <cstdint>

namespace vexor {

// The constants record of one core kind. Sizes of memory are in bytes,
// lengths of waveforms and plays in samples, waits in sequencer cycles.
//
// Other parts of the compiler know some of these fields under other names;
// they are the same facts, so read the field named here rather than adding a
// twin:
//   FIFO-required flag                        = fifoPlayMode
//   bitstream number                          = bitstreamVersion
//   cacheLines                                = cacheLinesPerLoad[0]
//   cacheLinesFifo                            = cacheLinesPerLoad[1]
//   shortPlayLines                            = fixedWaveLineLimit
//   waveAlignment, wave alignment             = fifoAllocationAlignment
//   playAlignment, play alignment             = playGranularity
//   minimum wave length of a digital-trigger
//     play                                    = minDigTriggerWaveLength
//   minimum length of an explicitly indexed
//     waveform                                = minIndexedWaveLength
//   link-data bit position, synchronisation-
//     link data bit position                  = dataSelectorShift
//   wait cycles after an oscillator phase
//     reset                                   = oscPhaseResetWait
//   mappedWavePlacement, mapped-placement
//     flag, mapped-wave-placement flag        = mappedWaveforms
//   wvfsPlay                                  = playConfigReuse
// (The "fixed-placement" flag and the configuration's fifoAllocation come from
// AwgDeviceProps::waveCache, not from this record.)
struct DeviceConstants {
  // Register addresses of the sequencer, used as immediates by the load and
  // store instructions.
  struct Register {
    enum : uint32_t {
      dio = 32,               // digital I/O port
      id = 33,                // identifier value
      trigger = 34,           // trigger outputs and inputs
      triggerWaitBase = 64,   // + n: cleared before a trigger wait on source n
      syncDoravi0 = 68,       // the two user registers of the first-generation
      syncDoravi1 = 69,       //   synchronisation (cleared by the unsync sequence)
      ioTriggerDoravi = 96,   // latched I/O-trigger data, first generation
      map0 = 98,              // the two registers of the wave mapping
      map1 = 99,
      counterBase = 100,      // + n: pulse counter n
      ioTriggerKaltor = 104,  // latched I/O-trigger data, second generation
      syncKaltor = 110,       // user register of the second-generation synchronisation
    };
  };

  AwgDeviceType awgDeviceType;
  bool fifoPlayMode;  // the compile configuration's FIFO flag must agree
  uint32_t bitstreamVersion;
  uint32_t waveMemorySize;
  uint32_t cachePageSize;  // allocation granularity of the wave-cache model
  uint32_t cacheLineSize;
  std::array<uint32_t, 2> cacheLinesPerLoad;  // [0] normal, [1] FIFO play mode
  uint32_t fixedWaveLineLimit;                // lines; ends the resident-wave search in FIFO mode
  uint32_t fifoAllocationAlignment;
  uint64_t registerCount;
  uint64_t userRegisterCount;
  uint32_t auxiliaryValue;  // carried along, not read by the compiler
  uint32_t waitOverhead;
  uint32_t minPlayLength;
  uint32_t playGranularity;
  uint32_t minDigTriggerWaveLength;
  uint32_t minIndexedWaveLength;
  uint32_t bitsPerSample;
  uint32_t counterCount;
  uint64_t maxInstructionWords;
  uint64_t maxWaveforms;
  uint32_t userRegisterReadWait;
  double sampleClock;  // Hz
  uint32_t dataSelectorShift;
  uint32_t oscPhaseResetWait;  // 0: no wait
  bool mappedWaveforms;
  uint32_t oscillatorCount;
  bool playConfigReuse;

  // Field by field, every field (a new one included).
  bool operator==(const DeviceConstants&) const = default;
};

// The record of core kind 1, 2, 4, 8, 16 or 32. Any other value throws
// VXAWGCompilerException.
DeviceConstants getDeviceConstants(AwgDeviceType kind);

}  // namespace vexor
