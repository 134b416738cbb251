/*
 * Checks how addWaveform lays waveforms into an ELF image. The fixture builds each Waveform on the
 * Kaltor constants at a given address and wraps it in a WaveformIR aligned to 32. Its write saves
 * the image and, when readelf is installed, checks that readelf has no complaints and returns its
 * view. The test then compares the bytes, section types and segments it reads back.
 */
#include "waveforms/RawWave.h"

#include "device/DeviceConstants.h"
#include "foundation/TempFolder.h"
#include "image/ElfReader.h"
#include "image/ElfTestSupport.h"
#include "image/ElfWriter.h"
#include "waveforms/WaveformIR.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

using namespace elftest;

std::vector<std::uint8_t> sectionBytes(const ElfReader& reader, const std::string& name) {
  const ElfReader::Section& s = reader.getSection(name);
  return {s.data(), s.data() + s.size()};
}

class RawWaveImageTest : public testing::Test {
 protected:
  std::shared_ptr<WaveformIR> wave(const std::string& name, std::uint32_t address, Signal signal) {
    auto record = std::make_shared<Waveform>(name, Waveform::File::Type::GEN, "", nullptr, true,
                                             AddressImpl<std::uint32_t>(address), "", 0, -1, 0,
                                             AddressImpl<std::uint32_t>(0), constants, std::move(signal));
    auto ir = std::make_shared<WaveformIR>(record);
    // Each segment checked below reports this 32 as its alignment.
    ir->alignment = 32;
    return ir;
  }

  // Writes the image and checks it with readelf; returns readelf's view.
  ReadelfView write(ElfWriter& writer) {
    EXPECT_TRUE(writer.writeFile(path));
    // Without readelf the view is empty, and the test skips only after its ElfReader checks have
    // run.
    if (!haveReadelf()) return {};
    ReadelfView view = readelf(path);
    EXPECT_EQ(view.complaints, "");
    return view;
  }

  DeviceConstants constants = getDeviceConstants(AwgDeviceType::Kaltor);
  test::TempFolder dir;
  // This relies on dir being declared first, since members are initialised in declaration order.
  std::string path = dir.file("image.elf");
};

TEST_F(RawWaveImageTest, PacksSamplesAndReservesPlaceholders) {
  const auto samples = wave("s", 0x1000, Signal(std::vector<double>{0.0, 0.5, -0.5, 1.0}, 1));
  const auto reserved = wave("p", 0x2000, Signal(Signal::ReserveOnly{}, 32, MarkerBitsPerChannel({0})));
  const auto zeros = wave("z", 0x3000, Signal(Signal::ReserveOnly{}, 32, MarkerBitsPerChannel({0})));
  ElfWriter writer(2);
  // Four one-channel samples pack to 8 bytes, and the 0x40 gives the .dd_s section placed just
  // before .wf_s.
  const auto raw = addWaveform(writer, samples, SampleFormat::Kaltor, false, 0x40u);
  // 32 reserved samples take 64 bytes; with true they take no file space, so the section is NOBITS
  // below.
  const auto rawReserved = addWaveform(writer, reserved, SampleFormat::Kaltor, true, 0u);
  addWaveform(writer, zeros, SampleFormat::Kaltor, false, 0u);  // written as zero samples
  writer.addCode({});
  const ReadelfView view = write(writer);

  const ElfReader reader(path);
  EXPECT_EQ(sectionBytes(reader, ".wf_s"), std::vector<std::uint8_t>(raw->ptr(), raw->ptr() + raw->size()));
  EXPECT_EQ(reader.getSection(".dd_s").size(), 0x40u);
  EXPECT_EQ(rawReserved->size(), 64u);
  const auto& sections = view.sections;
  if (!haveReadelf()) GTEST_SKIP() << "readelf not installed";
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_EQ(sections[3], (ReadelfSection{".wf_p", "NOBITS", 0x2000, 64}));
  EXPECT_EQ(sections[4], (ReadelfSection{".wf_z", "PROGBITS", 0x3000, 64}));
  // The segment starts 0x40 below the wave, so .dd_s and .wf_s share it: 0x40 plus 8 bytes in both
  // file and memory.
  EXPECT_EQ(view.segments[0], (ReadelfSegment{0x1000 - 0x40, 0x40 + 8, 0x40 + 8, "R", 32, {".dd_s", ".wf_s"}}));
  EXPECT_EQ(view.segments[1], (ReadelfSegment{0x2000, 0, 64, "R", 32, {".wf_p"}}));
  EXPECT_EQ(view.segments[2], (ReadelfSegment{0x3000, 64, 64, "R", 32, {".wf_z"}}));
  EXPECT_EQ(sectionBytes(reader, ".wf_z"), std::vector<std::uint8_t>(64, 0));
}

}  // namespace
}  // namespace vexor
