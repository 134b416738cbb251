/*
 * Checks the values a WaveformFront starts with, what its copy constructor keeps and resets, and
 * its one-line text.
 */
#include "waveforms/WaveformFront.h"

#include "DeviceConstantsFixture.h"

#include <gtest/gtest.h>

using namespace vexor;
using vexor::testing::kaltor;
using Type = Waveform::File::Type;

namespace {

TEST(WaveformFrontTest, NewWaveHasCreationValues) {
  WaveformFront wave("w", Type::GEN, kaltor());
  // A new wave has waveIndex -1, no file and a use count of one. The minimum length of 32 matches
  // kaltor's constants.
  EXPECT_EQ(wave.waveIndex, -1);
  EXPECT_EQ(wave.minLengthSamples, 32);
  EXPECT_EQ(wave.globalAddress, 0u);
  EXPECT_FALSE(wave.file);
  EXPECT_EQ(wave.signal, Signal());
  EXPECT_EQ(wave.useCount, 1);
  EXPECT_FALSE(wave.modified);
  EXPECT_FALSE(wave.duplicateName);
}

TEST(WaveformFrontTest, CopyResetsReuseStateAndKeepsTheRest) {
  auto source = std::make_shared<WaveformFront>("w", Type::CSV, kaltor());
  source->file = std::make_shared<Waveform::File>("w.csv");
  source->signal = Signal({0.5}, 1);
  source->useCount = 3;
  source->modified = true;
  source->duplicateName = true;
  source->arguments = {Value(64), Value("other")};

  // The copy takes the new name and starts over at one use, unmodified. It keeps duplicateName and
  // the arguments, shares the same file record and holds its own copy of the samples.
  WaveformFront copy(source, "w_1");
  EXPECT_EQ(copy.name, "w_1");
  EXPECT_EQ(copy.useCount, 1);
  EXPECT_FALSE(copy.modified);
  EXPECT_TRUE(copy.duplicateName);
  EXPECT_EQ(copy.arguments, source->arguments);
  EXPECT_EQ(copy.file, source->file);
  EXPECT_EQ(copy.signal, source->signal);
  copy.signal.samples[0] = 0.0;  // the samples are the copy's own
  EXPECT_EQ(source->signal.samples[0], 0.5);
}

TEST(WaveformFrontTest, ToString) {
  WaveformFront wave("w", Type::GEN, kaltor());
  wave.signal = Signal(std::size_t{1024}, 0.0, 0, 1);
  EXPECT_EQ(wave.toString(), "Name: w (GEN) 1024 samples & 1 channels");
  wave.type = Type::CSV;
  EXPECT_EQ(wave.toString(), "Name: w (CSV) 1024 samples & 1 channels");
  wave.type = static_cast<Type>(7);
  wave.signal = Signal({0.1, 0.2, 0.3, 0.4}, 2);
  // Unknown types print as UNDEF, and the sample count is per channel: four values over two
  // channels give 2 samples.
  EXPECT_EQ(wave.toString(), "Name: w (UNDEF) 2 samples & 2 channels");
}

}  // namespace
