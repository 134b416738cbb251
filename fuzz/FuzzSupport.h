#pragma once
// What the fuzz targets share: the libFuzzer entry they each define, a
// property check that stops the run with a message, a reader that draws
// settings from the front of an input, and a private temporary folder for
// targets whose input must be a file.

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace vexor::fuzz {

// Reports a broken property on stderr and aborts, which libFuzzer and the
// replay both treat as a finding.
[[noreturn]] void propertyFailed(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vexor::fuzz::propertyFailed(#condition, __FILE__, __LINE__))

// Reads settings off the front of an input; what remains is the payload.
// Reading past the end gives zeros and empty texts, so every input is valid.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t byte();
  // Up to the next line feed (dropped), or everything left.
  std::string line();
  std::string rest() const { return std::string(rest_); }

 private:
  std::string_view rest_;
};

// A folder of this process under the system's temporary folder, made on
// first use and removed with its content at exit.
const boost::filesystem::path& processFolder();

// Writes the bytes to the file of that name in processFolder(); returns
// its path.
std::string writeFile(const std::string& name, std::string_view content);

}  // namespace vexor::fuzz
