// A small demonstration of the compiler library's stages that exist so far:
// a Kadl program is parsed into a syntax tree, a few instruction records are
// encoded into machine words, and the words are written as an ELF image.
#include "asm/AWGAssembler.h"
#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "frontend/KadlParserContext.h"
#include "image/ElfWriter.h"
#include "ir/Assembler.h"
#include "ir/RecordBuilder.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

const char* const program = R"(// count to ten
var n = 0;
while (n < 10) {
  n += 1;
}
)";

// Counts a node and all its descendants recursively; a null node counts 0.
std::size_t countNodes(const vexor::Expression* node) {
  if (node == nullptr) return 0;
  std::size_t count = 1;
  for (const auto& child : node->children) count += countNodes(child.get());
  return count;
}

}  // namespace

int main() {
  using namespace vexor;
  try {
    KadlParserContext context;
    // Parser errors go to stderr with their line number, and a nonzero return from parseKadl ends
    // the demo with status 1.
    context.setErrorCallback([](int line, const std::string& message) {
      std::cerr << "line " << line << ": " << message << "\n";
    });
    std::shared_ptr<Expression> root;
    if (parseKadl(context, program, root) != 0) return 1;
    std::cout << "parsed " << countNodes(root.get()) << " syntax-tree nodes\n";

    // Hand-built records, separate from the parsed program: register 1 is cleared, a label is set,
    // then the loop adds one to it, puts it minus ten into register 2 and branches to the label on
    // register 2.
    std::vector<Assembler> records = {
        RecordBuilder(Assembler::ADDI).dst(1).src(0).imm(0).record(),
        RecordBuilder(Assembler::LABEL).label("loop").record(),
        RecordBuilder(Assembler::ADDI).dst(1).src(1).imm(1).record(),
        RecordBuilder(Assembler::ADDI).dst(2).src(1).imm(-10).record(),
        RecordBuilder(Assembler::BRZ).src(2).label("loop").record(),
    };
    // The assembler encodes for this device type's constants, and every encoded word is printed in
    // hex.
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::MusaroSg);
    AWGAssembler assembler(constants);
    assembler.assembleAsmList(records);
    for (std::uint32_t word : assembler.getOpcode()) std::printf("  0x%08X\n", word);

    ElfWriter elf(2);
    elf.addCode(assembler.getOpcode());
    // The image goes to an in-memory stream, so only its size is reported and no file is written.
    std::ostringstream image;
    if (!elf.writeFile(image)) return 1;
    std::cout << "ELF image of " << image.str().size() << " bytes\n";
  } catch (const Exception& e) {
    std::cerr << e.info() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
