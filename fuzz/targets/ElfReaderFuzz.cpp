// ELF images read back from memory: code, waveform, line map and the data
// sections the compiler and the wave-file cache write. Properties: every
// byte a section claims can be read, and every getter either answers or
// throws ElfException.

#include "FuzzSupport.h"
#include "image/ElfException.h"
#include "image/ElfReader.h"

#include <array>
#include <optional>

using namespace vexor;

namespace {

constexpr std::array kSectionNames{".text",     ".linenr", ".asm",     ".filename", ".comment",
                                   ".channels", ".data",   ".marker",  ".config",   ".format",
                                   ".file_name", ".marker_bits", ".shstrtab", ""};

template <class Get>
void tryGet(Get get) {
  try {
    get();
  } catch (const ElfException&) {
  }
}

void checkSection(const ElfReader::Section& section) {
  if (section.size() == 0) return;
  const std::uint8_t* data = section.data();
  FUZZ_CHECK(data != nullptr);
  // The reader keeps its own copy: touching every byte lets the address
  // checker see any read past it.
  volatile std::uint8_t sum = 0;
  for (std::uint64_t i = 0; i < section.size(); ++i) sum = sum + data[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<ElfReader> reader;
  try {
    reader.emplace(data, size, "fuzz.elf");
  } catch (const ElfException&) {
    return 0;
  }
  tryGet([&] { reader->getCode(); });
  tryGet([&] { reader->getWaveform(); });
  tryGet([&] { reader->getLineMap(); });
  for (const char* name : kSectionNames) {
    tryGet([&] { checkSection(reader->getSection(name)); });
    tryGet([&] { reader->getData<std::int32_t>(name); });
    tryGet([&] { reader->getData<double>(name); });
  }
  return 0;
}
