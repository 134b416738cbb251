// Assembly text: the text assembler of a core kind (first byte), and the
// instruction list read back from the same text. Properties: every failure
// is one of the documented errors; a list read back, with its program-flow
// nodes, writes a text that reads back to a list writing the same text; the
// walks along its node links end.

#include "FuzzSupport.h"
#include "asm/AWGAssembler.h"
#include "asm/AsmListReader.h"
#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "ir/AsmList.h"
#include "ir/Node.h"

#include <boost/system/system_error.hpp>

#include <array>
#include <optional>
#include <stdexcept>

using namespace vexor;

namespace {

constexpr std::array kKinds{AwgDeviceType::Doravi,   AwgDeviceType::Kaltor,
                            AwgDeviceType::Pinvel,   AwgDeviceType::MusaroQa,
                            AwgDeviceType::MusaroSg, AwgDeviceType::MusaroSgNx};

void assemble(AwgDeviceType kind, const std::string& text) {
  const DeviceConstants constants = getDeviceConstants(kind);
  AWGAssembler assembler(constants);
  try {
    assembler.assembleString(text);
  } catch (const VXAWGCompilerException&) {
    FUZZ_CHECK(!assembler.getReport().empty());
  }
}

// The list of the text, or nothing when reading refuses it: a line that
// does not parse, node JSON that is malformed, lacks a key or names an
// unknown node type. Entry numbers start at 0, as in the compile
// pipeline's self-check, so that nodes name their own entries.
std::optional<AsmList> read(const std::string& text) {
  AsmList::Asm::resetUniqueID();
  try {
    return deserialize(text);
  } catch (const VXAWGCompilerException&) {
  } catch (const boost::system::system_error&) {
  } catch (const std::out_of_range&) {
  }
  return std::nullopt;
}

// The text of the list, or nothing when a node names an entry the list
// lacks (which only a hand-written text can do).
std::optional<std::string> write(const AsmList& list) {
  try {
    return list.serialize();
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

// The text with every run of blanks cut to one.
std::string squeezeBlanks(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != ' ' || result.empty() || result.back() != ' ') result += c;
  }
  return result;
}

void walkNodes(const AsmList& list) {
  for (const AsmList::Asm& entry : list) {
    if (entry.node) FUZZ_CHECK(Node::last(entry.node) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const AwgDeviceType kind = kKinds[input.byte() % kKinds.size()];
  const std::string text = input.rest();
  assemble(kind, text);

  const std::optional<AsmList> list = read(text);
  if (!list) return 0;
  walkNodes(*list);
  const std::optional<std::string> written = write(*list);
  if (!written) return 0;
  const std::optional<AsmList> again = read(*written);
  FUZZ_CHECK(again.has_value());
  walkNodes(*again);
  const std::optional<std::string> rewritten = write(*again);
  FUZZ_CHECK(rewritten && squeezeBlanks(*rewritten) == squeezeBlanks(*written));
  return 0;
}
