#include "asm/RegisterUse.h"

#include <gtest/gtest.h>

namespace vexor::optimize {
namespace {

// The inline register-use classes agree with the mnemonic table for every
// command it knows, and pseudo entries and unknown words use no register.
TEST(RegisterUseTest, AgreesWithTheMnemonicTable) {
  for (const auto& [mnemonic, command] : Assembler::cmdMap()) {
    EXPECT_EQ(registerUse(command), Assembler::getCmdType(command)) << mnemonic;
  }
  for (Assembler::Command pseudo : {Assembler::EMPTY, Assembler::LABEL, Assembler::COMMENT,
                                    static_cast<Assembler::Command>(0x12345678)}) {
    EXPECT_EQ(registerUse(pseudo), 0);
    EXPECT_EQ(Assembler::getCmdType(pseudo), 0);
  }
}

}  // namespace
}  // namespace vexor::optimize
