#include "DriverFixture.h"

#include "device/NodeMapData.h"
#include "foundation/CalVer.h"
#include "foundation/Exception.h"
#include "foundation/TempFolder.h"
#include "image/ElfTestSupport.h"
#include "image/ElfWriter.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableFront.h"
#include "waveforms/WavetableIR.h"

#include <boost/json/serialize.hpp>

#include <elf.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace vexor::testing {
namespace {

using test::TempFolder;

// The data sections follow the code, in this order; first-generation cores
// list the nodes as words, the others as JSON.
std::vector<std::string> dataSections(AwgDeviceType kind, bool sampleRate = false) {
  const bool firstGeneration = kind == AwgDeviceType::Doravi || kind == AwgDeviceType::Pinvel;
  std::vector<std::string> names = {".filename", ".c", ".asm", ".linenr",
                                    firstGeneration ? ".nodes" : ".nodes_json", ".channels"};
  if (sampleRate) names.push_back(".required_sample_rate");
  names.insert(names.end(), {".waveforms", ".arguments", ".version_json", ".version_bin"});
  return names;
}

struct Target {
  AwgDeviceType kind;
  const char* name;
  const char* tag;
  std::uint32_t bitstream;
};

const Target targets[] = {
    {AwgDeviceType::Doravi, "doravi", "dora", 38322},   {AwgDeviceType::Kaltor, "kaltor", "kalt", 69848},
    {AwgDeviceType::Pinvel, "doravi", "dora", 38322},   {AwgDeviceType::MusaroQa, "musaro", "musa", 69878},
    {AwgDeviceType::MusaroSg, "musaro", "musa", 69800}, {AwgDeviceType::MusaroSgNx, "musaro", "musa", 69878},
};

// A minimal program on every core kind: names, order and contents of the
// data sections, read back by our reader and by binutils' readelf.
TEST(AWGCompilerImplImageTest, DataSectionsOfAMinimalProgram) {
  const std::string code = "var a;\n";
  for (const Target& target : targets) {
    SCOPED_TRACE(target.name + std::string(" ") + std::to_string(static_cast<int>(target.kind)));
    const AWGCompilerConfig config = driverConfig(target.kind);
    AWGCompilerImpl driver(config);
    driver.compileString(code);
    const std::string image = imageOf(driver);
    const auto reader = readImage(image);

    // Sections lie in the file in the order they were added.
    const std::vector<std::string> names = dataSections(target.kind);
    const std::uint8_t* previous = reader->getSection(".text").data();
    for (const std::string& name : names) {
      const ElfReader::Section& section = reader->getSection(name);
      EXPECT_EQ(section.type(), std::uint32_t{SHT_PROGBITS}) << name;
      EXPECT_EQ(section.flags(), 0u) << name;
      EXPECT_EQ(section.alignment(), 4u) << name;
      if (section.size() == 0) continue;
      EXPECT_GT(section.data(), previous) << name;
      previous = section.data();
    }
    EXPECT_EQ(sectionText(*reader, ".filename"), "output");
    EXPECT_EQ(sectionText(*reader, ".c"), code);
    EXPECT_EQ(sectionText(*reader, ".asm"), driver.getListing());
    EXPECT_FALSE(driver.getListing().empty());
    // One record per instruction word: its index twice, its listing row, its
    // source line (the frame has none).
    const bool firstGeneration = names[4] == ".nodes";
    const std::vector<std::uint32_t> linenr =
        firstGeneration
            ? std::vector<std::uint32_t>{0, 0, 1, 0, 1, 1, 2, 0, 2, 2, 3, 0, 3, 3, 4, 0, 4, 4, 5, 0, 5, 5, 6, 0}
            : std::vector<std::uint32_t>{0, 0, 1, 0, 1, 1, 2, 0, 2, 2, 3, 0, 3, 3, 4, 0, 4, 4, 5, 0};
    EXPECT_EQ(sectionWords(*reader, ".linenr"), linenr);
    if (names[4] == ".nodes") {
      EXPECT_EQ(reader->getSection(".nodes").size(), 0u);
    } else {
      EXPECT_EQ(sectionText(*reader, ".nodes_json"), R"({"nodes":[]})");
    }
    EXPECT_EQ(sectionWords(*reader, ".channels"), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_THROW(reader->getSection(".required_sample_rate"), std::exception);
    EXPECT_EQ(sectionText(*reader, ".waveforms"), "{\"waveforms\":\"\"}\n");
    EXPECT_EQ(sectionText(*reader, ".arguments"), R"({"destination":"output","waves":""})");
    const std::uint32_t version = asBinary(getTessoraVersion());
    EXPECT_EQ(sectionText(*reader, ".version_json"),
              R"({"compiler":")" + std::to_string(version) + R"(","target":")" + target.name +
                  R"(","bitstream":")" + std::to_string(target.bitstream) + R"("})");
    const std::string versionBin = sectionText(*reader, ".version_bin");
    ASSERT_EQ(versionBin.size(), 16u);
    EXPECT_EQ(sectionWords(*reader, ".version_bin")[0], version);
    EXPECT_EQ(versionBin.substr(4, 4), target.tag);
    EXPECT_EQ(sectionWords(*reader, ".version_bin")[2], target.bitstream);
    EXPECT_EQ(sectionWords(*reader, ".version_bin")[3], 0u);

    if (!elftest::haveReadelf()) continue;
    test::TempFolder scratch;
    const std::string file = scratch.file("image.elf");
    std::ofstream(file, std::ios::binary) << image;
    const elftest::ReadelfView view = elftest::readelf(file);
    EXPECT_EQ(view.complaints, "");
    EXPECT_EQ(view.type, "EXEC");
    std::vector<std::string> seen;
    for (const elftest::ReadelfSection& section : view.sections) {
      if (section.name != ".shstrtab" && section.name != ".text") seen.push_back(section.name);
    }
    EXPECT_EQ(seen, names);
  }
}

// The wave index states each wave's generating call as written, a negated
// argument with its sign.
TEST(AWGCompilerImplImageTest, WaveIndexStatesNegatedArguments) {
  struct Case {
    const char* argument;
    const char* function;
  };
  const Case cases[] = {
      {"-1", "gauss(64, -1, 32, 8)"},
      {"-1.0", "gauss(64, -1, 32, 8)"},
      {"0 - 1", "gauss(64, 0 - 1, 32, 8)"},
      {"-(0 - 1)", "gauss(64, -(0 - 1), 32, 8)"},
      {"-N", "gauss(64, -N, 32, 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroSg);
    AWGCompilerImpl driver(config);
    driver.compileString(std::string("const N = 1;\nplayWave(gauss(64, ") + c.argument + ", 32, 8));\n");
    const std::string waves = sectionText(*readImage(imageOf(driver)), ".waveforms");
    EXPECT_NE(waves.find(std::string("\"function\":\"") + c.function + "\""), std::string::npos) << waves;
  }
}

// The rate is recorded only when it was given and the program read
// DEVICE_SAMPLE_RATE, as a single-precision float rounded to nearest.
TEST(AWGCompilerImplImageTest, RequiredSampleRate) {
  struct Case {
    AwgDeviceType kind;
    double rate;
    std::string code;
    std::vector<std::uint32_t> section;  // empty: no section
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {AwgDeviceType::Kaltor, 2.4e9, "DEVICE_SAMPLE_RATE;", {0x4F0F0D18}},
      {AwgDeviceType::Doravi, 1.8e9 + 1, "var a;\nDEVICE_SAMPLE_RATE;", {0x4ED693A4}},
      {AwgDeviceType::Kaltor, 2.4e9, "var a;", {}},
      {AwgDeviceType::MusaroSg, none, "DEVICE_SAMPLE_RATE;", {}},  // the core's clock stands in
  };
  for (const Case& c : cases) {
    AWGCompilerConfig config = driverConfig(c.kind);
    config.sampleRate = c.rate;
    AWGCompilerImpl driver(config);
    driver.compileString(c.code);
    const auto reader = readImage(imageOf(driver));
    if (c.section.empty()) {
      EXPECT_THROW(reader->getSection(".required_sample_rate"), std::exception) << c.code;
    } else {
      EXPECT_EQ(sectionWords(*reader, ".required_sample_rate"), c.section) << c.code;
      EXPECT_LT(reader->getSection(".channels").data(), reader->getSection(".required_sample_rate").data()) << c.code;
      EXPECT_LT(reader->getSection(".required_sample_rate").data(), reader->getSection(".waveforms").data()) << c.code;
    }
  }
}

// A text read in place makes the image a copied text makes, also after a
// compilation of another text by the same driver.
TEST(AWGCompilerImplImageTest, TextReadInPlace) {
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroQa);
  const std::string code = "var a = 3;\nwhile (a) {\n  a -= 1;\n}\n";
  AWGCompilerImpl copied(config);
  copied.compileString(code);
  AWGCompilerImpl inPlace(config);
  inPlace.compileString("var b;");
  inPlace.compileStringInPlace(code);
  const std::string image = imageOf(inPlace);
  EXPECT_EQ(image, imageOf(copied));
  EXPECT_EQ(sectionText(*readImage(image), ".c"), code);
}

// ".filename" is the file-name part of the output name, ".arguments" keeps
// the whole name and every requested wave, loaded or not.
TEST(AWGCompilerImplImageTest, OutputNameAndWaveRequests) {
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::MusaroSg);
  AWGCompilerImpl driver(config);
  CapturedStderr err;
  driver.addWaveforms({"/no/such/a.csv", "b\"q.csv"});
  driver.compileString("var a;");
  const auto reader = readImage(imageOf(driver, "dir/sub/prog.elf"));
  EXPECT_EQ(sectionText(*reader, ".filename"), "prog.elf");
  EXPECT_EQ(sectionText(*reader, ".arguments"),
            R"({"destination":"dir\/sub\/prog.elf","waves":["\/no\/such\/a.csv","b\"q.csv"]})");
}

// The source and the listing are deflated as one level-9 zlib stream each.
TEST(AWGCompilerImplImageTest, CompressedSections) {
  AWGCompilerConfig config = driverConfig(AwgDeviceType::Kaltor);
  config.compressSections = true;
  AWGCompilerImpl driver(config);
  const std::string code = "var a;\n" + std::string(5000, ' ') + "\n// the end\n";
  driver.compileString(code);
  const auto reader = readImage(imageOf(driver));
  for (const auto& [name, text] : {std::pair<std::string, std::string>{".c", code}, {".asm", driver.getListing()}}) {
    const std::string packed = sectionText(*reader, name);
    ASSERT_GE(packed.size(), 2u) << name;
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78) << name;
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0xDA) << name;
    std::string unpacked(text.size(), '\0');
    uLongf length = unpacked.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &length,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(unpacked.substr(0, length), text) << name;
  }
}

TEST(AWGCompilerImplImageTest, WritingFails) {
  const AWGCompilerConfig config = driverConfig(AwgDeviceType::Doravi);
  AWGCompilerImpl driver(config);
  const auto failure = [&driver](const std::function<void()>& write) {
    try {
      write();
    } catch (const VXAWGCompilerException& e) {
      return std::string(e.what());
    }
    return std::string("<no exception>");
  };
  EXPECT_EQ(failure([&] { imageOf(driver); }), "nothing to write, empty input");
  driver.compileString("var a;");
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(failure([&] { driver.writeToStream(broken, "name"); }),
            "Could not write to file 'name': invalid path or filename");
  TempFolder folder;
  const std::string unwritable = (folder.path() / "no" / "image.elf").string();
  EXPECT_EQ(failure([&] { driver.writeToFile(unwritable); }),
            "Could not write to file '" + unwritable + "': invalid path or filename");
  const std::string file = folder.file("image.elf");
  driver.writeToFile(file);
  ElfReader reader(file);
  EXPECT_EQ(sectionText(reader, ".filename"), "image.elf");
}

// Each node's own JSON, then its modes in ascending order whatever the order
// of the accesses.
TEST(AWGCompilerImplImageTest, NodeListJson) {
  const NodeMapItem direct(std::make_unique<DirectAddrNodeMapData>(40), NodeValueKind::Int64);
  const NodeMapItem named(std::make_unique<VirtAddrNodeMapData>("osc", std::vector<int32_t>{1, -2}),
                          NodeValueKind::Int32);
  CustomFunctions::NodeAccessModes modes;
  modes[direct] = {AccessMode::direct, AccessMode::soft};
  modes[named] = {AccessMode::custom};
  EXPECT_EQ(boost::json::serialize(AWGCompilerImpl::nodeListToJson({direct, named}, modes)),
            R"({"nodes":[{"directAddress":40,"size":2,"modes":["soft","direct"]},)"
            R"({"name":"osc","index":[1,-2],"size":1,"modes":["custom"]}]})");
  EXPECT_EQ(boost::json::serialize(AWGCompilerImpl::nodeListToJson({}, {})), R"({"nodes":[]})");
}

// A front table of generated waves, marked for load, and the back table with
// all of them used and placed as a compilation places them.
struct PlacedWaves {
  PlacedWaves(AwgDeviceType kind, std::uint32_t start) : constants(getDeviceConstants(kind)), front(constants, start, 0, "") {}

  void add(const std::string& name, Signal signal) { front.newWaveform(name, std::move(signal), "gen", {})->load = true; }

  WavetableIR& place(bool mapped) {
    table = std::make_unique<WavetableIR>(front, constants, front.getNextSegmentAddress(), 0, "",
                                          std::weak_ptr<CancelCallback>());
    table->setUsedWaveforms({table->begin(), table->end()});
    table->assignWaveIndexImplicit();
    table->alignWaveformSizes();
    table->allocateWaveforms(mapped);
    return *table;
  }

  // The image of the waves alone.
  std::string image(bool mapped, SampleFormat format) {
    ElfWriter writer(2);
    if (mapped) {
      AWGCompilerImpl::writeMappedWaveforms(writer, *table, format);
    } else {
      AWGCompilerImpl::writeAbsoluteWaveforms(writer, *table, format);
    }
    std::ostringstream out;
    EXPECT_TRUE(writer.writeFile(out));
    return out.str();
  }

  const WaveformIR& operator[](const std::string& name) const { return *table->getWaveformByName(name); }

  DeviceConstants constants;
  WavetableFront front;
  std::unique_ptr<WavetableIR> table;
};

Signal ramp(std::size_t length) {
  std::vector<double> samples(length);
  for (std::size_t i = 0; i < length; ++i) samples[i] = static_cast<double>(i) / static_cast<double>(length);
  return Signal(samples, 1);
}

// Absolute placement: each wave at its allocated address; the zeros in
// front of it reach back towards the previous wave by whole steps of the
// wave's alignment, so no section starts off its alignment.
TEST(AWGCompilerImplImageTest, AbsolutePlacement) {
  PlacedWaves waves(AwgDeviceType::Doravi, 0xD0000000);
  waves.add("a", ramp(100));
  waves.add("b", ramp(100));
  waves.add("c", ramp(3000));
  waves.place(false);
  // c starts a new cache line behind the two small waves packed into one;
  // moved one line further, as behind a skipped wave, it leaves a gap longer
  // than its alignment.
  WaveformIR& c = *waves.table->getWaveformByName("c");
  ASSERT_EQ(c.alignment, waves.constants.cacheLineSize);
  ASSERT_EQ(c.globalAddress.value() % c.alignment, 0u);
  c.globalAddress += waves.constants.cacheLineSize;
  const std::string image = waves.image(false, SampleFormat::Doravi);
  const auto reader = readImage(image);

  std::uint64_t end = waves.table->getFirstWaveformOffset();
  for (const std::string name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    const WaveformIR& wave = waves[name];
    const ElfReader::Section& data = reader->getSection(".wf_" + name);
    EXPECT_EQ(data.address(), wave.globalAddress.value());
    EXPECT_EQ(data.size(), 2 * wave.signal.length);
    const std::uint64_t gap = wave.globalAddress.value() - end;
    if (gap < wave.alignment) {
      EXPECT_THROW(reader->getSection(".dd_" + name), std::exception);
    } else {
      const ElfReader::Section& zeros = reader->getSection(".dd_" + name);
      EXPECT_EQ(zeros.address() % wave.alignment, 0u);
      EXPECT_EQ(zeros.address() + zeros.size(), data.address());
      EXPECT_LE(end, zeros.address());
      EXPECT_EQ(std::count(zeros.data(), zeros.data() + zeros.size(), 0), static_cast<long>(zeros.size()));
    }
    end = wave.globalAddress.value() + data.size();
  }
  EXPECT_EQ(reader->getSection(".dd_c").size(), waves.constants.cacheLineSize);

  if (elftest::haveReadelf()) {
    test::TempFolder scratch;
    const std::string file = scratch.file("waves.elf");
    std::ofstream(file, std::ios::binary) << image;
    EXPECT_EQ(elftest::readelf(file).complaints, "");
  }
}

// Waves the wavetable placed overlapping are an internal error, not a gap
// wrapped around the address space.
TEST(AWGCompilerImplImageTest, OverlappingWavesAreRefused) {
  PlacedWaves waves(AwgDeviceType::Pinvel, 0xD0000000);
  waves.add("a", ramp(64));
  waves.add("b", ramp(64));
  waves.place(false);
  waves.table->getWaveformByName("b")->globalAddress = waves["a"].globalAddress.value() + 2;
  ElfWriter writer(2);
  EXPECT_THROW(AWGCompilerImpl::writeAbsoluteWaveforms(writer, *waves.table, SampleFormat::Doravi),
               VXAWGCompilerException);
}

// Mapped placement: every used wave at its address in wave-index order; a
// reserve-only wave takes memory but no file bytes.
TEST(AWGCompilerImplImageTest, MappedPlacement) {
  PlacedWaves waves(AwgDeviceType::MusaroSg, 0);
  waves.add("a", ramp(64));
  waves.add("p", Signal(Signal::ReserveOnly{}, 64, MarkerBitsPerChannel(1, 0)));
  waves.place(true);
  const auto reader = readImage(waves.image(true, SampleFormat::Kaltor));
  const ElfReader::Section& a = reader->getSection(".wf_a");
  EXPECT_EQ(a.type(), std::uint32_t{SHT_PROGBITS});
  EXPECT_EQ(a.address(), waves["a"].globalAddress.value());
  EXPECT_EQ(a.size(), 128u);
  const ElfReader::Section& p = reader->getSection(".wf_p");
  EXPECT_EQ(p.type(), std::uint32_t{SHT_NOBITS});
  EXPECT_EQ(p.address(), waves["p"].globalAddress.value());
  EXPECT_EQ(p.memorySize(), 128u);
}

}  // namespace
}  // namespace vexor::testing
