/*
 * Checks how a WaveformIR is built from a front wave and from a record read back, and what it
 * starts with.
 */
#include "waveforms/WaveformIR.h"

#include "DeviceConstantsFixture.h"
#include "waveforms/WaveformFront.h"

#include <gtest/gtest.h>

using namespace vexor;
using vexor::testing::kaltor;
using Type = Waveform::File::Type;

namespace {

TEST(WaveformIRTest, BuildingResetsTheSharedFileForTheFrontWaveToo) {
  auto front = std::make_shared<WaveformFront>("w", Type::CSV, kaltor());
  front->file = std::make_shared<Waveform::File>("w.csv");
  front->file->csvFormat = 2;
  front->file->columnPerChannel = 0;
  front->file->rawWords = 0;
  front->file->hash = {1, 2, 3, 4, 5};
  front->signal = Signal({0.5, 0.25}, 2);
  front->waveIndex = 4;

  // Building resets the shared file record to one holding only its name, so the front wave sees
  // its CSV settings and hash cleared too. The two then compare equal as Waveform.
  WaveformIR back(front);
  EXPECT_EQ(back.file, front->file);
  EXPECT_EQ(*front->file, Waveform::File("w.csv"));  // seen from the front wave
  EXPECT_EQ(back.name, "w");
  EXPECT_EQ(back.waveIndex, 4);
  EXPECT_EQ(back.signal, front->signal);
  EXPECT_EQ(back.alignment, 64u);
  EXPECT_FALSE(back.hasLoad);
  EXPECT_FALSE(back.fixedAllocation);
  EXPECT_FALSE(back.cached);
  EXPECT_TRUE(static_cast<const Waveform&>(back) == *front);
}

TEST(WaveformIRTest, BuildsFromReadBackRecord) {
  auto record = std::make_shared<Waveform>(WaveformFront("g", Type::GEN, kaltor()));
  record->globalAddress = 4096;
  // A read-back record keeps its address, has no file and takes its alignment from the device
  // constants.
  WaveformIR back(record);
  EXPECT_EQ(back.globalAddress, 4096u);
  EXPECT_FALSE(back.file);
  EXPECT_EQ(back.alignment, kaltor().fifoAllocationAlignment);
}

}  // namespace
