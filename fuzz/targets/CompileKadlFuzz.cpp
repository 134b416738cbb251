// The whole native compile entry, as the Python module calls it. Input: the
// device type up to the first line feed; the options up to the next, with
// ';' standing for the line feed between two options; one byte for the core
// index; the keyword settings (JSON) up to the next line feed; the program
// text. Properties: a compile either returns an image padded to whole words
// that the project's own ELF reader reads back, with a result text that is
// the documented JSON object, or it raises one of the documented errors.
//
// Wave files: HOME points into this process's folder, so the default wave
// folder is one the harness fills with a few files; a `wavepath` the input
// names is replaced by that folder and a `waveforms` list that climbs out of
// it is dropped, so that no input reads or lists files of the machine.
//
// Time and memory: the compile runs with the module's own limits (unroll
// limit, evaluation and sample budgets), as compile_kadl runs it, so that a
// slow or large compile shows here as it would to a user: as a timeout or an
// out-of-memory finding of the fuzz run (-rss_limit_mb also refuses any one
// allocation that large). Nothing in the harness turns an allocation failure
// into an accepted outcome.

#include "FuzzSupport.h"
#include "driver/CompileKadl.h"
#include "foundation/Exception.h"
#include "foundation/ResultCodes.h"
#include "image/ElfException.h"
#include "image/ElfReader.h"

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vexor;

namespace {

namespace fs = boost::filesystem;
namespace json = boost::json;

const fs::path& waveFolder() {
  static const fs::path folder = [] {
    const fs::path home = fuzz::processFolder() / "home";
    const fs::path waves = home / "Vexor/Tessora/WebServer/awg/waves";
    fs::create_directories(waves);
    fs::create_directories(waves / "sub");
    ::setenv("HOME", home.c_str(), 1);
    fuzz::writeFile("home/Vexor/Tessora/WebServer/awg/waves/ramp4.csv", "0\n0.25\n0.5\n0.75\n");
    fuzz::writeFile("home/Vexor/Tessora/WebServer/awg/waves/pair.csv", "1,0\n0.5,-0.5\n-1,1\n");
    fuzz::writeFile("home/Vexor/Tessora/WebServer/awg/waves/marked.csv", "0.5,1\n-0.5,0\n");
    fuzz::writeFile("home/Vexor/Tessora/WebServer/awg/waves/sub/short.csv", "1\n-1\n");
    return waves;
  }();
  return folder;
}

// The keyword settings with every path kept inside the wave folder; a text
// that is not a JSON object stays as it is, for the entry to refuse.
std::string confineKeywords(const std::string& text) {
  boost::system::error_code error;
  json::value value = json::parse(text, error);
  if (error || !value.is_object()) return text;
  json::object& keywords = value.as_object();
  if (json::value* path = keywords.if_contains("wavepath"); path && path->is_string()) {
    *path = waveFolder().string();
  }
  if (json::value* list = keywords.if_contains("waveforms");
      list && list->is_string() && std::string_view(list->as_string()).find("..") != std::string_view::npos) {
    keywords.erase("waveforms");
  }
  return json::serialize(value);
}

void checkImage(const std::string& image, const std::string& resultText) {
  FUZZ_CHECK(image.size() % 4 == 0);
  try {
    const ElfReader reader(image.data(), image.size(), "image");
    reader.getCode();
  } catch (const ElfException& e) {
    fuzz::propertyFailed(e.what(), __FILE__, __LINE__);
  }
  boost::system::error_code error;
  const json::value result = json::parse(resultText, error);
  FUZZ_CHECK(!error && result.is_object());
  const json::object& fields = result.as_object();
  FUZZ_CHECK(fields.size() == 2);
  FUZZ_CHECK(fields.contains("messages") && fields.at("messages").is_string());
  FUZZ_CHECK(fields.contains("maxelfsize") && fields.at("maxelfsize").is_number());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  waveFolder();
  fuzz::FuzzInput input(data, size);
  const std::string devtype = input.line();
  std::string options = input.line();
  for (char& c : options) {
    if (c == ';') c = '\n';
  }
  const std::size_t index = input.byte();
  const std::string keywords = confineKeywords(input.line());
  const std::string code = input.rest();

  try {
    const auto [image, resultText] = compileKadl(code, devtype, options, index, keywords);
    checkImage(image, resultText);
  } catch (const Exception& e) {
    const std::string text = e.what();
    FUZZ_CHECK(e.code().value() == VX_ERROR_INVALID_ARGUMENT || text.rfind("Compilation failed: ", 0) == 0);
  } catch (const fs::filesystem_error&) {
  }
  return 0;
}
