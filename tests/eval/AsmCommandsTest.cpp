#include "eval/AsmCommands.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommandsTestSupport.h"
#include "eval/Resources.h"
#include "waveforms/WaveformFront.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vexor {
namespace {

using testing::describe;
using Lines = std::vector<std::string>;

// R0 is the register the generation-dependent forms treat specially; absent, numbered -1, is the
// register the checks refuse.
const AsmRegister R0(0);
const AsmRegister absent(-1);

// An emitter of the given kind with two device slots per node, at line 12.
class Emitter {
 public:
  // The callback appends to messages, which is declared before commands_ and therefore exists when
  // commands_ is built. Because the lambda keeps this, the Emitter must stay where it was
  // constructed.
  explicit Emitter(AwgDeviceType kind) : commands_(config(kind), nullptr, [this](const std::string& m) {
                                             messages.push_back(m);
                                           }) {
    // Entries that take the current line get 12, which the split and placeholder tests check.
    commands_.currentLine = 12;
  }
  AsmCommands* operator->() { return &commands_; }
  AsmCommands& operator*() { return commands_; }
  std::vector<std::string> messages;

 private:
  // A grouping of 2 gives every node two wave slots, which the placeholder and slot-refusal tests
  // rely on.
  static AWGCompilerConfig config(AwgDeviceType kind) {
    AWGCompilerConfig c;
    c.deviceType = kind;
    c.channelGrouping = 2;
    return c;
  }
  AsmCommands commands_;
};

// Makes a wave outside any wavetable, with the given channel count and one marker byte per
// channel. The constants are built once and shared by all calls.
std::shared_ptr<WaveformFront> wave(const std::string& name, uint16_t channels,
                                    std::vector<uint8_t> markerBits) {
  static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::Kaltor);
  auto w = std::make_shared<WaveformFront>(name, Waveform::File::Type::GEN, constants);
  w->signal.channels = channels;
  w->signal.markerBits = std::move(markerBits);
  return w;
}

// These overloads turn a single entry or a whole list into lines, so one table can compare either
// kind of result in the same way.
Lines lines(const AsmList::Asm& entry) { return {describe(entry)}; }
Lines lines(const AsmList& list) { return describe(list); }

TEST(AsmCommandsTest, EmitsPlainInstructions) {
  const struct {
    const char* what;
    std::function<Lines(AsmCommands&)> emit;
    Lines expected;
  } cases[] = {
      {"prf", [](auto& a) { return lines(a.prf(1, 2, 3)); }, {"prf acc=R1 src=R2 #3"}},
      {"wprf", [](auto& a) { return lines(a.wprf()); }, {"wprf"}},
      {"wwvfq", [](auto& a) { return lines(a.wwvfq()); }, {"wprf"}},
      {"cwvf", [](auto& a) { return lines(a.cwvf(5)); }, {"cwvf #5"}},
      {"cwvfr", [](auto& a) { return lines(a.cwvfr(3)); }, {"cwvfr src=R3"}},
      {"brnz", [](auto& a) { return lines(a.brnz(2, "l", true)); }, {"brnz src=R2 ->l !"}},
      {"brgz", [](auto& a) { return lines(a.brgz(2, "l", false)); }, {"brgz src=R2 ->l"}},
      {"subr", [](auto& a) { return lines(a.subr(1, 2)); }, {"subr acc=R1 src=R2"}},
      {"xnorr", [](auto& a) { return lines(a.xnorr(1, 2)); }, {"xnorr acc=R1 src=R2"}},
      {"addiu keeps the immediate's kind",
       [](auto& a) { return lines(a.addiu(1, 2, Immediate(5u))); }, {"addiu dst=R1 src=R2 @5"}},
      {"oriu", [](auto& a) { return lines(a.oriu(1, 2, Immediate(-3))); }, {"oriu dst=R1 src=R2 #-3"}},
      {"luser", [](auto& a) { return lines(a.luser(5, 1000u)); }, {"ld dst=R5 @1000"}},
      {"lcnt", [](auto& a) { return lines(a.lcnt(5, 3u)); }, {"ld dst=R5 @103"}},
      {"ldio", [](auto& a) { return lines(a.ldio(5)); }, {"ld dst=R5 @32"}},
      {"sdio", [](auto& a) { return lines(a.sdio(5)); }, {"st src=R5 @32"}},
      {"sid", [](auto& a) { return lines(a.sid(5)); }, {"st src=R5 @33"}},
      {"ltrig", [](auto& a) { return lines(a.ltrig(5)); }, {"ld dst=R5 @34"}},
      {"strig", [](auto& a) { return lines(a.strig(5)); }, {"st src=R5 @34"}},
      {"wtrig", [](auto& a) { return lines(a.wtrig(1, 2)); }, {"wtrig acc=R1 src=R2"}},
      {"wtrigi", [](auto& a) { return lines(a.wtrigi(4)); }, {"wtrigi #4"}},
      {"end", [](auto& a) { return lines(a.end()); }, {"end"}},
      {"asmZero", [](auto& a) { return lines(a.asmZero(3)); }, {"addi dst=R3 src=R0 #0"}},
      {"asmOne", [](auto& a) { return lines(a.asmOne(3)); }, {"addi dst=R3 src=R0 #1"}},
      {"asmMessage", [](auto& a) { return lines(a.asmMessage("hello", false)); }, {"msg 'hello' !"}},
      {"asmMessage error", [](auto& a) { return lines(a.asmMessage("bad", true)); }, {"err 'bad' !"}},
      {"smap", [](auto& a) { return lines(a.smap(1, 2, 5)); },
       {"addi dst=R1 src=R0 #5", "st src=R1 @98", "st src=R2 @99"}},
      {"addi32", [](auto& a) { return lines(a.addi32(2, 2, 5)); },
       {"addi dst=R2 src=R2 @5 !", "addiu dst=R2 src=R2 @0 !"}},
      {"asmSyncKaltor", [](auto& a) { return lines(a.asmSyncKaltor()); }, {"st src=R0 @110"}},
      {"asmWtrigLSPlaceholder", [](auto& a) { return lines(a.asmWtrigLSPlaceholder(3)); },
       {"st src=R0 #67"}},
      {"asmWtrigLSPlaceholder wraps in 32 bits",
       [](auto& a) { return lines(a.asmWtrigLSPlaceholder(2147483647)); },
       {"st src=R0 #-2147483585"}},
      {"unsyncDoravi", [](auto& a) { return lines(a.unsyncDoravi()); },
       {"st src=R0 #68", "st src=R0 #69"}},
  };
  // One emitter per kind serves every case, so ids advance between calls, but describe does not
  // show ids. Both kinds must render alike. That includes wwvfq, which renders as wprf on Doravi
  // here although AsmCommandsImplTest shows the Doravi encoder refusing it. Offsets are fixed:
  // lcnt adds 100 (3 gives @103) and asmWtrigLSPlaceholder adds 64 in 32-bit arithmetic (3 gives
  // 67, and 2147483647 wraps to -2147483585).
  for (AwgDeviceType kind : {AwgDeviceType::Doravi, AwgDeviceType::Kaltor}) {
    Emitter emitter(kind);
    for (const auto& c : cases) {
      EXPECT_EQ(c.emit(*emitter), c.expected) << c.what << " on kind " << static_cast<int>(kind);
    }
  }
}

// Pinvel must route like Doravi and MusaroQa like Kaltor, matching the generation split that
// AsmCommandsImplTest checks by kind.
TEST(AsmCommandsTest, RoutesGenerationDependentInstructions) {
  const struct {
    const char* what;
    std::function<AsmList::Asm(AsmCommands&)> emit;
    const char* doravi;
    const char* kaltor;
  } cases[] = {
      {"br", [](auto& a) { return a.br("top"); }, "brz src=R0 ->top", "jmp ->top"},
      {"br kept", [](auto& a) { return a.br("top", true); }, "brz src=R0 ->top !", "jmp ->top !"},
      {"wvf", [](auto& a) { return a.wvf(3, R0, 16); }, "wvf acc=R3 src=R0 #16", "wvfe src=R3 #16"},
      {"ssl", [](auto& a) { return a.ssl(5); }, "ssl acc=R5 src=R5", "ssl acc=R5 src=R0"},
      {"ldiotrig", [](auto& a) { return a.ldiotrig(2); }, "ld dst=R2 #96", "ld dst=R2 #104"},
  };
  Emitter doravi(AwgDeviceType::Pinvel);
  Emitter kaltor(AwgDeviceType::MusaroQa);
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.emit(*doravi)), c.doravi) << c.what;
    EXPECT_EQ(describe(c.emit(*kaltor)), c.kaltor) << c.what;
  }
  // wvfs plays from register 0 unless given a register above 0.
  EXPECT_EQ(describe(kaltor->wvfs(Assembler::PLAY_HOLD, absent, 5)), "wvfs L#1 src=R0 #5");
  // R0 is not above 0, so it plays from R0 either way; the length 5 passes through unchanged.
  EXPECT_EQ(describe(kaltor->wvfs(Assembler::PLAY_DUMMY, R0, 5)), "wvfs L#0 src=R0 #5");
  EXPECT_EQ(describe(kaltor->wvfs(Assembler::PLAY_DUMMY, 3, 5)), "wvfs L#0 src=R3 #5");
}

TEST(AsmCommandsTest, SplitsImmediatesOutsideTheSingleInstructionRange) {
  const struct {
    const char* what;
    std::function<AsmList(AsmCommands&)> emit;
    Lines expected;
  } cases[] = {
      {"top of range", [](auto& a) { return a.addi(3, 1, 524286); }, {"addi dst=R3 src=R1 #524286"}},
      {"above range", [](auto& a) { return a.addi(3, 1, 524287); },
       {"addi dst=R3 src=R1 #4095", "addiu dst=R3 src=R3 @127"}},
      {"bottom of range", [](auto& a) { return a.addi(3, 1, -524287); },
       {"addi dst=R3 src=R1 #-524287"}},
      {"below range", [](auto& a) { return a.addi(3, 1, -524288); },
       {"addi dst=R3 src=R1 #0", "addiu dst=R3 src=R3 @1048448"}},
      {"an address that fits becomes an integer", [](auto& a) { return a.addi(3, 1, Immediate(5u)); },
       {"addi dst=R3 src=R1 #5"}},
      {"ori", [](auto& a) { return a.ori(4, 2, 0x12345678); },
       {"addi dst=R4 src=R0 @1656", "addiu dst=R4 src=R4 @74565", "orr acc=R4 src=R2"}},
      {"andi", [](auto& a) { return a.andi(4, 2, 0x100000); },
       {"addi dst=R4 src=R0 @0", "addiu dst=R4 src=R4 @256", "andr acc=R4 src=R2"}},
      {"xnori small", [](auto& a) { return a.xnori(4, 4, 7); }, {"xnori dst=R4 src=R4 #7"}},
      {"value", [](auto& a) { return a.addi(3, 1, Value(7)); }, {"addi dst=R3 src=R1 #7"}},
  };
  // A single addi takes values from -524287 to 524286. Outside that range the value is split into
  // its low 12 bits in addi and its upper 20 bits in an addiu on the destination. For example,
  // 524287 (0x7FFFF) gives 4095 and 127, and -524288 (0xFFF80000) gives 0 and 1048448. The logic
  // forms build the constant from R0 in the destination and then combine it with the source:
  // 0x12345678 gives 1656 (0x678) and 74565 (0x12345).
  Emitter emitter(AwgDeviceType::Kaltor);
  for (const auto& c : cases) {
    const AsmList list = c.emit(*emitter);
    EXPECT_EQ(describe(list), c.expected) << c.what;
    // Every entry of a split carries the current line, not only the first.
    for (const auto& entry : list) EXPECT_EQ(entry.line, 12) << c.what;
  }
}

// With destination and source the same register, building the constant in
// the destination would overwrite the source before it is read.
TEST(AsmCommandsTest, SplitLogicOnOneRegisterBuildsTheConstantInAFreshRegister) {
  Emitter emitter(AwgDeviceType::Doravi);
  using Emit = AsmList (AsmCommands::*)(AsmRegister, AsmRegister, Immediate) const;
  const struct {
    Emit emit;
    const char* combine;
  } cases[] = {{&AsmCommands::andi, "andr"}, {&AsmCommands::ori, "orr"}, {&AsmCommands::xnori, "xnorr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.combine);
    // getRegisterNumber hands out a number on each call; the split draws the one after the value
    // read here as its fresh register.
    const int fresh = Resources::getRegisterNumber() + 1;
    const std::string t = "R" + std::to_string(fresh);
    // The constant is built entirely in the fresh register, so R5 is read only by the final
    // combine.
    EXPECT_EQ(describe(((*emitter).*c.emit)(5, 5, Immediate(0x12345678))),
              (Lines{"addi dst=" + t + " src=R0 @1656", "addiu dst=" + t + " src=" + t + " @74565",
                     std::string(c.combine) + " acc=R5 src=" + t}));
    // Distinct registers keep the sequence in the destination and draw none.
    const int next = Resources::getRegisterNumber();
    EXPECT_EQ(describe(((*emitter).*c.emit)(5, 6, Immediate(0x12345678))),
              (Lines{"addi dst=R5 src=R0 @1656", "addiu dst=R5 src=R5 @74565",
                     std::string(c.combine) + " acc=R5 src=R6"}));
    // The check's own call gives next + 1 only if the emit drew no register between the two reads.
    EXPECT_EQ(Resources::getRegisterNumber(), next + 1);
  }
}

// Values beyond 32 bits are clamped to the signed limits and reported through the callback. 5e9
// becomes 0x7FFFFFFF, split as 4095 and 524287, and -5e9 becomes 0x80000000, split as 0 and
// 524288.
TEST(AsmCommandsTest, NarrowsValuesAndReportsOverflow) {
  Emitter emitter(AwgDeviceType::Kaltor);
  EXPECT_EQ(describe(emitter->addi(3, 1, Value(5e9))),
            (Lines{"addi dst=R3 src=R1 #4095", "addiu dst=R3 src=R3 @524287"}));
  EXPECT_EQ(describe(emitter->addi(3, 1, Value(-5e9))),
            (Lines{"addi dst=R3 src=R1 #0", "addiu dst=R3 src=R3 @524288"}));
  // A double that fits, such as 3.0, narrows without a message, which the message list below
  // confirms.
  EXPECT_EQ(describe(emitter->oriu(1, 2, Value(3.0))), "oriu dst=R1 src=R2 #3");
  EXPECT_EQ(emitter.messages, (Lines{"value 5e+09 is out of range for 32 bits",
                                     "value -5e+09 is out of range for 32 bits"}));
}

TEST(AsmCommandsTest, RefusesMissingRegistersWithTheOuterEmittersName) {
  const struct {
    std::function<void(AsmCommands&)> emit;
    const char* message;
  } cases[] = {
      {[](auto& a) { a.prf(1, absent, 0); }, "PRF command without valid register"},
      {[](auto& a) { a.sid(absent); }, "SDI command without valid register"},
      {[](auto& a) { a.ldio(absent); }, "LDIO command without valid register"},
      {[](auto& a) { a.luser(absent, 5u); }, "LUSER command without valid register"},
      {[](auto& a) { a.smap(absent, 2, 5); }, "SMAP command without valid register"},
      {[](auto& a) { a.addi(absent, 1, 5); }, "addi command without valid register"},
      {[](auto& a) { a.xnoriu(1, absent, 5); }, "xnoriu command without valid register"},
      {[](auto& a) { a.addr(1, absent); }, "addr command without valid register"},
      {[](auto& a) { a.addi32(absent, 1, 5); }, "addi32 command without valid register"},
      {[](auto& a) { a.brz(absent, "l"); }, "BRZ command without valid register"},
      {[](auto& a) { a.brgz(absent, "l"); }, "BRGZ command without valid register"},
      {[](auto& a) { a.wvf(absent, 1, 0); }, "WVF command without valid register"},
      {[](auto& a) { a.ssr(absent); }, "SSR command without valid register"},
      {[](auto& a) { a.wvfs(static_cast<Assembler::PlayDummyType>(2), 1, 0); },
       "WVFS: invalid argument"},
      {[](auto& a) { a.wvft(1, 0); }, "WVFT is not a valid opcode"},
      {[](auto& a) { a.alui(Assembler::SUBR, 1, 2, 3); }, "subr is not a valid opcode"},
      {[](auto& a) { a.wvfs(Assembler::PLAY_HOLD, 1, 0); }, "WVFS is not a valid opcode"},
  };
  // Messages name the call the user made, not the inner instruction: smap and addi32 report as
  // themselves although they emit addi, and sid reports as SDI. On Doravi, wvfs refuses an unknown
  // play type as an invalid argument but a known one as a missing opcode, so the argument is
  // checked before the generation.
  Emitter emitter(AwgDeviceType::Doravi);
  for (const auto& c : cases) {
    try {
      c.emit(*emitter);
      ADD_FAILURE() << "not refused: " << c.message;
    } catch (const ResourcesException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.message;
    }
  }
  // Only the first register of a play is checked; cwvfr and br check none.
  EXPECT_NO_THROW(emitter->wvf(1, absent, 0));
  EXPECT_NO_THROW(emitter->cwvfr(absent));
  EXPECT_NO_THROW(emitter->br("l"));
}

TEST(AsmCommandsTest, StampsLinesIdsAndFlags) {
  Emitter emitter(AwgDeviceType::Kaltor);
  emitter->currentLine = 12;
  const AsmList::Asm first = emitter->nop();
  const AsmList::Asm label = emitter->asmLabel("start7");
  const AsmList::Asm message = emitter->asmMessage("hi", false);
  EXPECT_EQ(first.line, 12);
  EXPECT_FALSE(first.optDisabled);
  // Ids count one per emitted entry, so the label comes exactly one after the nop.
  EXPECT_EQ(label.id, first.id + 1);
  EXPECT_EQ(describe(label), "label ->start7");
  EXPECT_EQ(label.line, 0);
  EXPECT_EQ(message.line, 0);
  EXPECT_TRUE(message.optDisabled);
}

// addi32 marks its two entries as it makes them, in the thread's store: a
// list read to mark them would hold them in a vector of its own, and so
// would every list it is handed up into after them, uncounted and moved
// again at every growth.
TEST(AsmCommandsTest, Addi32MakesItsEntriesInTheStore) {
  Emitter emitter(AwgDeviceType::Doravi);
  // storedEntries counts the entries in the thread's store, so the difference is what addi32 made
  // there: exactly its two entries, both flagged.
  const std::size_t before = AsmList::storedEntries();
  const AsmList list = emitter->addi32(2, 2, Immediate(0x12345));
  EXPECT_EQ(AsmList::storedEntries(), before + 2);
  EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](const AsmList::Asm& entry) { return entry.optDisabled; }));
}

// The forms that make their entry in place in a list make the entry the
// returning form makes, numbered in the order they are called; a refused
// register leaves the list as it was.
TEST(AsmCommandsTest, InPlaceFormsMakeTheReturnedEntries) {
  // On each kind, the in-place list is built after the returned one, so every in-place id must be
  // shifted by the number of returned entries.
  for (const AwgDeviceType kind : {AwgDeviceType::Kaltor, AwgDeviceType::Doravi}) {
    Emitter emitter(kind);
    AsmCommands& a = *emitter;
    AsmList apart;
    apart.append(a.br("end", true));
    apart.append(a.brz(3, "end"));
    apart.append(a.brnz(3, "end"));
    apart.append(a.brgz(3, "end", true));
    apart.append(a.ld(4, 17u));
    apart.append(a.st(4, 16u));
    apart.append(a.luser(5, 2u));
    apart.append(a.suser(5, 3u));
    apart.append(a.trap());
    apart.append(a.asmZero(6));
    apart.append(a.asmOne(6));
    apart.append(a.asmLabel("end"));
    apart.splice(a.addi(7, 1, Immediate(5)));
    // 5 fits a single addi, while 600000 exceeds 524286 and splits into two entries, so the
    // comparison also covers a split made in place.
    apart.splice(a.addi(7, 1, Immediate(600000)));
    // The std::string overload of asmLabel is compared alongside the string-literal one.
    apart.append(a.asmLabel(std::string("moved")));
    AsmList inPlace;
    a.br(inPlace, "end", true);
    a.brz(inPlace, 3, "end");
    a.brnz(inPlace, 3, "end");
    a.brgz(inPlace, 3, "end", true);
    a.ld(inPlace, 4, 17u);
    a.st(inPlace, 4, 16u);
    a.luser(inPlace, 5, 2u);
    a.suser(inPlace, 5, 3u);
    a.trap(inPlace);
    a.asmZero(inPlace, 6);
    a.asmOne(inPlace, 6);
    a.asmLabel(inPlace, "end");
    a.addi(inPlace, 7, 1, 5);
    a.addi(inPlace, 7, 1, 600000);
    a.asmLabel(inPlace, std::string("moved"));
    EXPECT_EQ(describe(inPlace), describe(apart));
    ASSERT_EQ(inPlace.size(), apart.size());
    for (std::size_t i = 0; i < apart.size(); ++i) {
      EXPECT_EQ(inPlace[i].line, apart[i].line) << i;
      EXPECT_EQ(inPlace[i].optDisabled, apart[i].optDisabled) << i;
      // Ids run on across both lists, so in-place entry i comes exactly apart.size() entries after
      // its counterpart.
      EXPECT_EQ(inPlace[i].id, apart[i].id + static_cast<int>(apart.size())) << i;
    }
    // Each refused in-place call must throw before appending anything, as the unchanged size then
    // confirms.
    EXPECT_THROW(a.brz(inPlace, absent, "end"), ResourcesException);
    EXPECT_THROW(a.st(inPlace, absent, 1u), ResourcesException);
    EXPECT_THROW(a.addi(inPlace, absent, 1, 5), ResourcesException);
    EXPECT_EQ(inPlace.size(), apart.size());
    // A placeholder made in place owns a node of its kind, named by the entry.
    const std::shared_ptr<Node> setVar = a.asmSetVarPlaceholder(inPlace, 9);
    const std::shared_ptr<Node> branch = a.asmBranchNode(inPlace);
    EXPECT_EQ(setVar->type, Node::NodeType::setvar);
    EXPECT_EQ(setVar->indexOffsetReg, AsmRegister(9));
    EXPECT_EQ(branch->type, Node::NodeType::branch);
    // The placeholders land right after the earlier entries, which also shows that the refused
    // calls left nothing behind.
    EXPECT_EQ(setVar->asmId, inPlace[apart.size()].id);
    EXPECT_EQ(branch->asmId, inPlace[apart.size() + 1].id);
  }
}

TEST(AsmCommandsTest, SynchronisesFirstGenerationCores) {
  Emitter emitter(AwgDeviceType::Doravi);
  // With the flag set, 1 is stored to @68 before the first wtrig, and @68 is cleared after each
  // wtrig. Without the flag, @69 is set between the two waits and cleared after the second. Both
  // sequences first build the two wait masks from R0, using addi #0 and an addiu of the upper
  // part.
  EXPECT_EQ(describe(emitter->syncDoravi(1, 2, true)),
            (Lines{"addi dst=R2 src=R0 #0", "addiu dst=R2 src=R2 @1024", "addi dst=R1 src=R0 #1",
                   "st src=R1 @68", "addi dst=R1 src=R0 #0", "addiu dst=R1 src=R1 @2048",
                   "wtrig acc=R1 src=R1", "st src=R0 @68", "wtrig acc=R2 src=R2", "st src=R0 @68"}));
  EXPECT_EQ(describe(emitter->syncDoravi(1, 2, false)),
            (Lines{"addi dst=R2 src=R0 #0", "addiu dst=R2 src=R2 @1024", "addi dst=R1 src=R0 #0",
                   "addiu dst=R1 src=R1 @2048", "wtrig acc=R1 src=R1", "addi dst=R1 src=R0 #1",
                   "st src=R1 @69", "wtrig acc=R2 src=R2", "st src=R0 @69"}));
}

TEST(AsmCommandsTest, MarkerBitField) {
  const struct {
    std::vector<uint8_t> bytes;
    uint32_t channels;
    bool secondChannel;
    uint32_t field;
  } cases[] = {
      {{1, 2}, 2, false, 13},  // first marker gives 1, second gives 3
      {{1}, 1, true, 4},       // moved to channel 1
      {{2}, 1, false, 3},
      {{1, 0}, 2, true, 4},    // a field below 4 moves whatever the channel count
      {{3, 3}, 2, true, 15},   // at 4 or above it stays
      {{}, 0, false, 0},
      {{1}, 2, false, 1},      // a missing byte counts as no marker
  };
  // Each channel's marker takes two bits, with channel c at bit 2c: bytes {1, 2} give 1 + (3 << 2)
  // = 13. A field below 4, which uses channel 0 only, moves to channel 1 when the second channel
  // is asked, whatever the channel count; {3, 3} gives 15 and stays.
  for (const auto& c : cases) {
    EXPECT_EQ(markerBitField(c.bytes, c.channels, c.secondChannel), c.field)
        << c.channels << " channels, second " << c.secondChannel;
  }
}

TEST(AsmCommandsTest, GeneratesPlayConfigurations) {
  Emitter doravi(AwgDeviceType::Doravi);
  Emitter kaltor(AwgDeviceType::Kaltor);
  const auto two = wave("two", 2, {1, 2});
  const auto one = wave("one", 1, {1});
  const struct {
    const char* what;
    std::shared_ptr<WaveformFront> w;
    bool secondChannel;
    uint32_t channelMask;
    uint32_t markerBitsKaltor;
  } cases[] = {
      {"two channels", two, false, 3, 13},
      {"two channels, second channel asked", two, true, 3, 13},
      {"one channel", one, false, 1, 1},
      {"one channel on the second", one, true, 2, 4},
      {"no wave", nullptr, true, 0, 0},
  };
  for (const auto& c : cases) {
    // A two-channel wave gets mask 3 whichever channel is asked, and a one-channel wave gets 1, or
    // 2 on the second channel. No wave gives mask 0 and a dummy play. Marker bits appear only on
    // the second generation, and the remaining arguments pass through as given.
    const PlayConfig first = doravi->genPlayConfig(c.w, c.secondChannel, true, true, true, 3, 9, true, 2);
    const PlayConfig second = kaltor->genPlayConfig(c.w, c.secondChannel, true, true, true, 3, 9, true, 2);
    EXPECT_EQ(first.channelMask, c.channelMask) << c.what;
    EXPECT_EQ(second.channelMask, c.channelMask) << c.what;
    EXPECT_EQ(first.markerBits, 0u) << c.what;
    EXPECT_EQ(second.markerBits, c.markerBitsKaltor) << c.what;
    EXPECT_EQ(second.dummy, c.w == nullptr) << c.what;
    EXPECT_EQ(second.rate, 3) << c.what;
    EXPECT_EQ(second.suppress, 9u) << c.what;
    EXPECT_TRUE(second.is4Channel && second.now && second.hold) << c.what;
    EXPECT_EQ(second.trigger, 2u) << c.what;
    EXPECT_EQ(second.precompFlags, 0u) << c.what;
  }
}

TEST(AsmCommandsTest, LeavesPlaceholdersWithNodes) {
  using NT = Node::NodeType;
  Emitter emitter(AwgDeviceType::Kaltor);
  const auto w = wave("w1", 1, {0});
  const struct {
    std::function<AsmList::Asm(AsmCommands&)> emit;
    NT type;
    std::function<void(const Node&)> check;
  } cases[] = {
      {[](auto& a) { return a.asmLoadPlaceholder(); }, NT::load, {}},
      {[](auto& a) { return a.asmBranchNode(); }, NT::branch, {}},
      {[](auto& a) { return a.asmLoopNode(); }, NT::loop, {}},
      {[](auto& a) { return a.asmSyncPlaceholderDoravi(); }, NT::sync_doravi, {}},
      {[](auto& a) { return a.asmDummyPlay(); }, NT::dummyplay, {}},
      {[](auto& a) { return a.asmSetVarPlaceholder(4); }, NT::setvar,
       [](const Node& n) { EXPECT_EQ(n.indexOffsetReg, AsmRegister(4)); }},
      {[](auto& a) { return a.asmRate(3); }, NT::rate, [](const Node& n) { EXPECT_EQ(n.globalRate, 3); }},
      {[](auto& a) { return a.asmSetPrecompFlags(2); }, NT::setprecomp,
       [](const Node& n) { EXPECT_EQ(n.defaultPrecompFlags, 2u); }},
      {[&](auto& a) { return a.asmUnlockPlaceholder(w, 1); }, NT::unlock,
       [](const Node& n) {
         EXPECT_EQ(n.wavesPerDev[1], "w1");
         EXPECT_EQ(n.deviceIndex, 1);
       }},
      {[](auto& a) { return a.asmPrefetch(nullptr, 1, 7, 128); }, NT::plainload,
       [](const Node& n) {
         // A prefetch with no wave still records its register and length, but leaves the device
         // index at -1.
         EXPECT_EQ(n.indexOffsetReg, AsmRegister(7));
         EXPECT_EQ(n.length, 128);
         EXPECT_EQ(n.deviceIndex, -1);
       }},
  };
  // Every placeholder is an EMPTY instruction at the current line. Its node points back to the
  // entry by id and has one wave slot per grouping slot.
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    const AsmList::Asm entry = c.emit(*emitter);
    ASSERT_NE(entry.node, nullptr);
    EXPECT_EQ(entry.instruction.command, Assembler::EMPTY);
    EXPECT_EQ(entry.line, 12);
    EXPECT_EQ(entry.node->type, c.type);
    EXPECT_EQ(entry.node->asmId, entry.id);
    EXPECT_EQ(entry.node->wavesPerDev.size(), 2u);  // the configuration's channel grouping
    if (c.check) c.check(*entry.node);
  }
  EXPECT_FALSE(w->load);  // naming a wave in a lock or unlock does not load it
}

TEST(AsmCommandsTest, TableAndPrefetchMarkTheirWaveForLoading) {
  Emitter emitter(AwgDeviceType::Kaltor);
  const auto w = wave("w2", 2, {2, 0});
  // The marker bytes {2, 0} over two channels give 3. Naming the wave in a table marks it for
  // loading, unlike naming it in a lock or unlock placeholder.
  const AsmList::Asm table = emitter->asmTable(5, w, 1, false, true, 2, 7, false, 3, 64);
  const Node& node = *table.node;
  EXPECT_EQ(node.type, Node::NodeType::table);
  EXPECT_EQ(node.tableIndex, 5);
  EXPECT_EQ(node.wavesPerDev[1], "w2");
  EXPECT_EQ(node.deviceIndex, 1);
  EXPECT_EQ(node.indexOffsetReg, AsmRegister(3));
  EXPECT_EQ(node.length, 64);
  EXPECT_EQ(node.config.channelMask, 3u);
  EXPECT_EQ(node.config.markerBits, 3u);
  EXPECT_TRUE(node.config.now);
  EXPECT_FALSE(node.config.hold || node.config.dummy);
  EXPECT_TRUE(w->load);

  // With no wave the table gets mask 0 and device index -1 and is not flagged as a dummy.
  const AsmList::Asm empty = emitter->asmTable(0, nullptr, 0, false, false, 0, 0, false, 3, 0);
  EXPECT_EQ(empty.node->config.channelMask, 0u);
  EXPECT_FALSE(empty.node->config.dummy);
  EXPECT_EQ(empty.node->deviceIndex, -1);

  const auto other = wave("w3", 1, {});
  // The prefetch puts the wave's name in its slot and marks it for loading, like the table.
  const AsmList::Asm load = emitter->asmPrefetch(other, 0, 7, 32);
  EXPECT_EQ(load.node->wavesPerDev[0], "w3");
  EXPECT_TRUE(other->load);
}

TEST(AsmCommandsTest, RefusesWaveSlotsTheNodeDoesNotHave) {
  Emitter emitter(AwgDeviceType::Kaltor);
  const auto w = wave("w", 1, {});
  // Both -1 and 2 fall outside the two slots; the message reports the slot and the two-slot count.
  for (int slot : {-1, 2}) {
    try {
      emitter->asmLockPlaceholder(w, slot);
      ADD_FAILURE() << "slot " << slot << " accepted";
    } catch (const ResourcesException& e) {
      EXPECT_EQ(std::string(e.what()),
                "invalid device nr " + std::to_string(slot) + ", just 2 devices activated");
    }
  }
  // A prefetch into a missing slot is refused and must not mark its wave.
  EXPECT_THROW(emitter->asmPrefetch(w, 2, 1, 0), ResourcesException);
  EXPECT_FALSE(w->load);
  // A lock needs a wave even in a valid slot.
  EXPECT_THROW(emitter->asmLockPlaceholder(nullptr, 0), ResourcesException);
}

}  // namespace
}  // namespace vexor
