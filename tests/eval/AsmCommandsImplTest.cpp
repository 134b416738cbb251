/*
 * Checks the per-generation instruction encoders. getInstance picks the first or the second
 * generation from the core kind, and each encoder turns the same call into its own generation's
 * words. Each encoder stamps the line passed as the last argument. Instructions a generation lacks
 * are refused with a ResourcesException carrying a fixed message. Cases are tables run in loops,
 * and describe renders each entry as text, so the expectations read as assembly.
 */
#include "eval/AsmCommandsImpl.h"

#include "eval/AsmCommandsTestSupport.h"
#include "eval/Resources.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexor {
namespace {

using testing::describe;
using Encode = std::function<AsmList::Asm(const AsmCommandsImpl&)>;

// isCWVFRSupported serves as the probe of the generation. None and the unlisted value 64 fall to
// the first generation, as Doravi and Pinvel do.
TEST(AsmCommandsImplTest, ChoosesGenerationByCoreKind) {
  const struct {
    AwgDeviceType kind;
    bool secondGeneration;
  } cases[] = {
      {AwgDeviceType::Doravi, false},     {AwgDeviceType::Pinvel, false},
      {AwgDeviceType::None, false},       {static_cast<AwgDeviceType>(64), false},
      {AwgDeviceType::Kaltor, true},      {AwgDeviceType::MusaroQa, true},
      {AwgDeviceType::MusaroSg, true},    {AwgDeviceType::MusaroSgNx, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsmCommandsImpl::getInstance(c.kind)->isCWVFRSupported(), c.secondGeneration)
        << static_cast<int>(c.kind);
  }
}

// Each case runs one call on a Doravi encoder and on a Kaltor encoder. The Kaltor form differs
// where it has a word of its own: a play from R0 becomes wvfe with the accumulator as source, a
// branch on R0 becomes an unconditional jmp, ssl and ssr read R0 instead of repeating the
// accumulator, and wprf becomes an empty entry.
TEST(AsmCommandsImplTest, EncodesEachGeneration) {
  const AsmRegister R0(0);
  const struct {
    const char* what;
    Encode encode;
    const char* doravi;
    const char* kaltor;
  } cases[] = {
      {"wprf", [](auto& e) { return e.wprf(7); }, "wprf", "empty"},
      {"wvf from R0", [&](auto& e) { return e.wvf(3, R0, 16, 7); }, "wvf acc=R3 src=R0 #16",
       "wvfe src=R3 #16"},
      {"wvf", [](auto& e) { return e.wvf(3, 4, 16, 7); }, "wvf acc=R3 src=R4 #16",
       "wvf acc=R3 src=R4 #16"},
      {"brz on R0", [&](auto& e) { return e.brz(R0, "top", false, 7); }, "brz src=R0 ->top",
       "jmp ->top"},
      {"brz", [](auto& e) { return e.brz(4, "top", true, 7); }, "brz src=R4 ->top !",
       "brz src=R4 ->top !"},
      {"ssl", [](auto& e) { return e.ssl(5, 7); }, "ssl acc=R5 src=R5", "ssl acc=R5 src=R0"},
      {"ssr", [](auto& e) { return e.ssr(5, 7); }, "ssr acc=R5 src=R5", "ssr acc=R5 src=R0"},
      {"ldiotrig", [](auto& e) { return e.ldiotrig(2, 7); }, "ld dst=R2 #96", "ld dst=R2 #104"},
  };
  const auto doravi = AsmCommandsImpl::getInstance(AwgDeviceType::Doravi);
  const auto kaltor = AsmCommandsImpl::getInstance(AwgDeviceType::Kaltor);
  for (const auto& c : cases) {
    const AsmList::Asm first = c.encode(*doravi);
    const AsmList::Asm second = c.encode(*kaltor);
    EXPECT_EQ(describe(first), c.doravi) << c.what;
    EXPECT_EQ(describe(second), c.kaltor) << c.what;
    // Every call passes 7 as its last argument, so both encoders must copy it into the entry's
    // line.
    EXPECT_EQ(first.line, 7) << c.what;
    EXPECT_EQ(second.line, 7) << c.what;
  }
}

TEST(AsmCommandsImplTest, EncodesInstructionsOfOneGenerationOnly) {
  const AsmRegister R0(0);
  const auto doravi = AsmCommandsImpl::getInstance(AwgDeviceType::Doravi);
  const auto kaltor = AsmCommandsImpl::getInstance(AwgDeviceType::MusaroSg);
  // The first generation accepts wvfi when its source is R0; the refusal cases below show a non-R0
  // source is refused.
  EXPECT_EQ(describe(doravi->wvfi(3, R0, 5, 1)), "wvfi acc=R3 src=R0 #5");
  // wwvfq shares its word with wprf, whose mnemonic names it.
  EXPECT_EQ(describe(kaltor->wwvfq(1)), "wprf");
  // The play type picks the L field: PLAY_HOLD gives 1 and PLAY_DUMMY gives 0, while the register
  // and the length pass through unchanged.
  EXPECT_EQ(describe(kaltor->wvfs(Assembler::PLAY_HOLD, 2, 5, 1)), "wvfs L#1 src=R2 #5");
  EXPECT_EQ(describe(kaltor->wvfs(Assembler::PLAY_DUMMY, 2, 5, 1)), "wvfs L#0 src=R2 #5");
  EXPECT_EQ(describe(kaltor->wvft(2, 9, 1)), "wvfet src=R2 #9");
}

// Doravi refuses the three second-generation words as unknown opcodes but refuses wvfi only over
// its register, whereas Kaltor refuses wvfi itself as an opcode.
TEST(AsmCommandsImplTest, RefusesWithCatalogueMessages) {
  const AsmRegister R0(0);
  const auto doravi = AsmCommandsImpl::getInstance(AwgDeviceType::Doravi);
  const auto kaltor = AsmCommandsImpl::getInstance(AwgDeviceType::Kaltor);
  const struct {
    const AsmCommandsImpl& encoder;
    Encode encode;
    const char* message;
  } cases[] = {
      {*doravi, [](auto& e) { return e.wwvfq(1); }, "WWVFQ is not a valid opcode"},
      {*doravi, [](auto& e) { return e.wvfs(Assembler::PLAY_DUMMY, 2, 0, 1); },
       "WVFS is not a valid opcode"},
      {*doravi, [](auto& e) { return e.wvft(2, 0, 1); }, "WVFT is not a valid opcode"},
      {*doravi, [](auto& e) { return e.wvfi(3, 4, 0, 1); }, "WVFI command without valid register"},
      {*kaltor, [&](auto& e) { return e.wvfi(3, R0, 0, 1); }, "WVFI is not a valid opcode"},
  };
  for (const auto& c : cases) {
    try {
      c.encode(c.encoder);
      // Reaching this line means the call returned instead of throwing, so the case fails with its
      // expected message attached.
      ADD_FAILURE() << "not refused: " << c.message;
    } catch (const ResourcesException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.message;
    }
  }
}

}  // namespace
}  // namespace vexor
