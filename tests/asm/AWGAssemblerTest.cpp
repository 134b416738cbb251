/*
 * Tests the assembler built on Kaltor device constants through three inputs: record lists built
 * with R and passed to assembleAsmList, text passed to assembleString or
 * assembleStringToExpressionsVec, and files read by assembleFile and written by writeToFile. Each
 * case checks the words from getOpcode, which end in a 0 end word whenever any word was made, and
 * the report from getReport, whose lines carry a 1-based position. A failed assembly throws
 * VXAWGCompilerException with a fixed sentence and prints its report to stdout. So the tests
 * capture stdout around every assembly, and the cases that check a report build a fresh assembler.
 */
#include "asm/AWGAssembler.h"

#include "asm/AsmExpression.h"
#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "foundation/TempFolder.h"
#include "foundation/TessoraVersion.h"
#include "image/ElfReader.h"
#include "image/ElfTestSupport.h"
#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vexor {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A record in the operand roles the emitters fill.
struct R {
  // The record being filled; each setter writes one operand role and returns *this, so calls chain
  // in a single expression.
  Assembler a;
  explicit R(Assembler::Command c) { a.command = c; }
  R& dst(AsmRegister r) { a.dst = r; return *this; }
  R& acc(AsmRegister r) { a.acc = r; return *this; }
  R& src(AsmRegister r) { a.src = r; return *this; }
  // Appends rather than replaces, so .imm(2).imm(3) gives two immediates, as the
  // too-many-arguments cases need.
  R& imm(Immediate i) { a.immediates.push_back(i); return *this; }
  // Leading immediates come before the registers; WVFS reads its first operand from here, which
  // must fit in 1 bit.
  R& lead(Immediate i) { a.leadingImmediates.push_back(i); return *this; }
  R& label(std::string l) { a.label = std::move(l); return *this; }
  // Implicit on purpose: braced lists of R values then convert straight to std::vector<Assembler>
  // arguments.
  operator Assembler() const { return a; }  // NOLINT
};

class AWGAssemblerTest : public testing::Test {
 protected:
  // Assembles the records; returns the words, or the report when it failed.
  std::vector<std::uint32_t> assemble(const std::vector<Assembler>& records) {
    // Every CaptureStdout is closed by a GetCapturedStdout on both paths, since gtest allows only
    // one stdout capture at a time.
    CaptureStdout();
    try {
      assembler.assembleAsmList(records);
    } catch (const VXAWGCompilerException& e) {
      out = GetCapturedStdout();
      // The exception text is the same for every failure; the individual messages are only in
      // getReport and the captured output.
      EXPECT_STREQ(e.what(), "Syntax error while assembling machine code");
      // failed is never reset, so a test that asserts it false must stop at the first failure.
      failed = true;
      return {};
    }
    out = GetCapturedStdout();
    return assembler.getOpcode();
  }

  // Every assembler in these tests, the fresh ones included, is built from these same constants.
  DeviceConstants constants = getDeviceConstants(AwgDeviceType::Kaltor);
  AWGAssembler assembler{constants};
  std::string out;
  bool failed = false;
};

TEST_F(AWGAssemblerTest, EncodesEveryFormat) {
  struct Case {
    Assembler record;
    std::uint32_t word;
  };
  // Each expected list is the record's word followed by the 0 end word. Worked numbers: ADDI with
  // -1 puts 0xFFFFF in the low 20 bits, and -524288, the smallest 20-bit signed value, puts
  // 0x80000 there. ADDIU takes 0xFFFFF as an unsigned value. NOP gives the same word whatever
  // operands it carries.
  const Case cases[] = {
      {R(Assembler::NOP), 0x40000000},
      {R(Assembler::NOP).dst(3).imm(9), 0x40000000},
      {R(Assembler::LD).dst(5).imm(34u), 0xD5000022},
      {R(Assembler::ADDI).dst(3).src(1).imm(7), 0x43100007},
      {R(Assembler::ADDI).dst(3).src(1).imm(-1), 0x431FFFFF},
      {R(Assembler::ADDI).dst(3).src(1).imm(-524288), 0x43180000},
      {R(Assembler::ADDIU).dst(2).src(2).imm(0xFFFFFu), 0x522FFFFF},
      {R(Assembler::XNORI).dst(15).src(0).imm(0x12345), 0xBF012345},
      {R(Assembler::PRF).acc(1).src(2).imm(64), 0x11200040},
      {R(Assembler::WVFI).acc(0).src(2).imm(5), 0x30200005},
      {R(Assembler::WVFS).lead(1).src(2).imm(5), 0x31200005},
      {R(Assembler::WVFS).lead(0).src(2).imm(5), 0x30200005},
      {R(Assembler::ADDR).acc(4).src(2), 0x64200000},
      {R(Assembler::SUBR).acc(4).src(2), 0x64200001},
      {R(Assembler::XORR).acc(4).src(2), 0x64200007},
      {R(Assembler::SSR).acc(3).src(3), 0x63300006},
      {R(Assembler::WTRIG).acc(1).src(2), 0xE1200000},
      {R(Assembler::WWVF), 0xF1000000},
      {R(Assembler::WPRF), 0xF0000000},
      {R(Assembler::SYNC), 0xFF000000},
      {R(Assembler::CWVF).imm(0x123456), 0xF2123456},
      {R(Assembler::CWVF).imm(-1), 0xF2FFFFFF},
      {R(Assembler::CWVFR).src(3), 0xF9300000},
      {R(Assembler::ST).src(7), 0xF6700000},
      {R(Assembler::ST).src(7).imm(1023u), 0xF67003FF},
      {R(Assembler::WTRIGI).imm(31), 0xFD00001F},
      {R(Assembler::JMP).imm(0x12), 0xFE000012},
      {R(Assembler::BRNZ).src(9).imm(3), 0xF4900003},
      {R(Assembler::WVFE).src(1).imm(100), 0xFA100064},
      {R(Assembler::WVFET).src(2).imm(0xFFFFFu), 0xFC2FFFFF},
  };
  for (const Case& c : cases) {
    const auto words = assemble({c.record});
    // ASSERT stops the loop, because every later case would see the same failed flag and the stale
    // output.
    ASSERT_FALSE(failed) << c.record.str(false) << "\n" << out;
    EXPECT_EQ(words, (std::vector<std::uint32_t>{c.word, 0})) << c.record.str(false);
  }
}

// Each record alone in a list, so its messages carry line 1.
TEST_F(AWGAssemblerTest, RefusesBadOperandsWithTheirMessage) {
  struct Case {
    Assembler record;
    std::string message;
  };
  // The edges tried: 20-bit signed fields refuse 1048576 and -524289; 24 bits refuse -8388609;
  // WTRIGI takes 31 but not 32; ST takes user registers 0 to 1023. An empty message marks a record
  // expected to assemble silently: ADDI accepts an extra immediate and a trailing label, while BRZ
  // counts them as arguments.
  const Case cases[] = {
      {R(Assembler::ADDI).dst(3).src(1).imm(0x100000), "value 1048576 is out of range for 20 bits"},
      {R(Assembler::ADDI).dst(3).src(1).imm(-524289), "value -524289 is out of range for 20 bits"},
      {R(Assembler::ADDI).dst(3).src(1).imm(-1048577), "value -1048577 is out of range for 20 bits"},
      {R(Assembler::WVFS).lead(2).src(1).imm(0), "value 2 is out of range for 1 bits"},
      {R(Assembler::WVFS).lead(-2).src(1).imm(0), "value -2 is out of range for 1 bits"},
      {R(Assembler::CWVF).imm(-8388609), "value -8388609 is out of range for 24 bits"},
      {R(Assembler::WTRIGI).imm(32), "value 32 is out of range for 5 bits"},
      {R(Assembler::ADDI).dst(16).src(1).imm(0), "register does not exist"},
      {R(Assembler::ST).src(1).imm(1024u), "user register does not exist, just 1024 registers available"},
      {R(Assembler::ST).src(1).imm(-1), "user register does not exist, just 1024 registers available"},
      {R(Assembler::BRZ).src(1).label("nowhere"), "label 'nowhere' not found"},
      {R(Assembler::LD).dst(1), "instruction ld (opcode 1) expects 2 arguments"},
      {R(Assembler::ADDI).dst(1), "instruction addi (opcode 3) expects at least 2 argument(s), 1 argument(s) given"},
      {R(Assembler::ADDR).acc(2).src(3).imm(1), "addr, subr, andr, orr and xnorr expect exactly 2 arguments"},
      {R(Assembler::JMP), "instruction jmp (opcode 4) expects at least 1 argument(s), 0 argument(s) given"},
      {R(Assembler::WWVF).imm(1), "instruction wwvf (opcode 4) expects 2 arguments"},
      {R(Assembler::BRZ).src(1).imm(2).imm(3), "instruction brz (opcode 4) expects 2 arguments"},
      // A label behind the operands the format reads is counted, not looked up.
      {R(Assembler::BRZ).src(1).imm(2).imm(3).label("nowhere"),
       "instruction brz (opcode 4) expects 2 arguments"},
      {R(Assembler::ADDI).dst(1).src(2).imm(3).imm(4).label("nowhere"), ""},
      {R(Assembler::END).imm(1), "instruction end (opcode 0) expects 0 arguments"},
      {R(Assembler::LD).imm(5).imm(6), "wrong argument type, expected register"},
      {R(Assembler::CWVF).label("x"), "label 'x' not found"},
      {R(Assembler::WTRIGI).src(1), "wrong argument type, expected value"},
  };
  for (const Case& c : cases) {
    // A fresh assembler per case keeps each report down to this one record's line.
    AWGAssembler fresh(constants);
    CaptureStdout();
    // The silent case must also leave the report and stdout empty, not merely avoid throwing.
    if (c.message.empty()) {
      EXPECT_NO_THROW(fresh.assembleAsmList({c.record})) << c.record.str(false);
      EXPECT_EQ(fresh.getReport(), "") << c.record.str(false);
      EXPECT_EQ(GetCapturedStdout(), "") << c.record.str(false);
      continue;
    }
    EXPECT_THROW(fresh.assembleAsmList({c.record}), VXAWGCompilerException) << c.message;
    // Report lines are prefix, message and newline; stdout gets the whole report plus one more
    // newline.
    const std::string report = "Assembler Error (line: 1): " + c.message + "\n";
    EXPECT_EQ(fresh.getReport(), report) << c.record.str(false);
    EXPECT_EQ(GetCapturedStdout(), report + "\n") << c.record.str(false);
  }
}

TEST_F(AWGAssemblerTest, ResolvesLabelsForwardAndBackward) {
  const auto words = assemble({
      R(Assembler::LABEL).label("a"),
      R(Assembler::NOP),
      R(Assembler::LABEL).label("b"),
      R(Assembler::BRZ).src(0).label("c"),  // forward
      R(Assembler::JMP).label("a"),         // backward
      R(Assembler::LABEL).label("c"),
      R(Assembler::LABEL).label("d"),
      R(Assembler::BRGZ).src(2).label("b"),
  });
  // Worked addresses: labels make no word, so NOP is at 0, BRZ at 1, JMP at 2 and BRGZ at 3. That
  // gives a = 0, b = 1, and c = d = 3. Hence BRZ to c ends in 3, JMP to a in 0, and BRGZ R2 to b
  // in 1.
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0x40000000, 0xF3000003, 0xFE000000, 0xF5200001, 0}));
}

// A branch or jump to a known label is encoded as its fields say only
// when the general encoder would accept it; the others keep their messages
// or their words.
TEST_F(AWGAssemblerTest, JumpsToKnownLabelsKeepTheGeneralChecks) {
  const Assembler here = R(Assembler::LABEL).label("here");
  AWGAssembler fresh(constants);
  CaptureStdout();
  EXPECT_THROW(fresh.assembleAsmList({here, R(Assembler::BRZ).src(16).label("here"),
                                      R(Assembler::BRNZ).acc(1).src(2).label("here")}),
               VXAWGCompilerException);
  // The printed report is discarded here; the capture is closed only so the next assemble can open
  // its own.
  GetCapturedStdout();
  EXPECT_EQ(fresh.getReport(),
            "Assembler Error (line: 2): register does not exist\n"
            "Assembler Error (line: 3): instruction brnz (opcode 4) expects 2 arguments\n");
  // With here at address 1, the extra registers still encode: JMP's src 1 and BRNZ's dst 3 land in
  // the field where BRNZ's src goes in the earlier format table.
  EXPECT_EQ(assemble({R(Assembler::NOP), here, R(Assembler::JMP).src(1).label("here"),
                      R(Assembler::BRNZ).dst(3).label("here"), R(Assembler::JMP).label("here")}),
            (std::vector<std::uint32_t>{0x40000000, 0xFE100001, 0xF4300001, 0xFE000001, 0}));
}

TEST_F(AWGAssemblerTest, EndWordIsAppendedOnlyWhenMissing) {
  // An empty list makes no words at all, not even the end word.
  EXPECT_TRUE(assemble({}).empty());
  // The END record's own 0 ends the list, so no second 0 follows it.
  EXPECT_EQ(assemble({R(Assembler::NOP), R(Assembler::END)}),
            (std::vector<std::uint32_t>{0x40000000, 0}));
  // A placeholder that reached the assembler encodes as 0 and ends the list.
  EXPECT_EQ(assemble({R(Assembler::NOP), R(Assembler::EMPTY)}),
            (std::vector<std::uint32_t>{0x40000000, 0}));
}

// Entries of an instruction list are read in place: their placeholders
// make no word and take no position, so messages count records only.
TEST_F(AWGAssemblerTest, ListEntriesSkipPlaceholders) {
  // Worked: the label and the placeholders take no address, so NOP is word 0 and JMP to top
  // encodes address 0.
  const std::vector<AsmList::Asm> entries = {
      AsmList::Asm(R(Assembler::EMPTY), 1), AsmList::Asm(R(Assembler::LABEL).label("top"), 1),
      AsmList::Asm(R(Assembler::NOP), 2),   AsmList::Asm(R(Assembler::EMPTY), 3),
      AsmList::Asm(R(Assembler::JMP).label("top"), 4), AsmList::Asm(R(Assembler::EMPTY), 5)};
  assembler.assembleAsmList(entries);
  EXPECT_EQ(assembler.getOpcode(), (std::vector<std::uint32_t>{0x40000000, 0xFE000000, 0}));

  AWGAssembler fresh(constants);
  CaptureStdout();
  EXPECT_THROW(fresh.assembleAsmList(std::vector<AsmList::Asm>{
                   AsmList::Asm(R(Assembler::EMPTY), 1), AsmList::Asm(R(Assembler::NOP), 1),
                   AsmList::Asm(R(Assembler::EMPTY), 2), AsmList::Asm(R(Assembler::JMP).label("nowhere"), 2)}),
               VXAWGCompilerException);
  GetCapturedStdout();
  EXPECT_EQ(fresh.getReport(), "Assembler Error (line: 2): label 'nowhere' not found\n");
}

// The words counted from the entries are the words their assembly makes:
// placeholders, labels, messages and comments take none, and the end word
// is added unless an end record's word ends the list already.
TEST_F(AWGAssemblerTest, WordCountIsTheSizeOfTheAssembly) {
  const auto entry = [](Assembler record) { return AsmList::Asm(record, 1); };
  Assembler comment = R(Assembler::COMMENT);
  comment.comment = "text";
  // In the fourth list, END stays the last word-making record because the label and comment behind
  // it make none, so wordCount must not add a second 0. In the last list, WWVF follows END, so an
  // end word is added.
  const std::vector<std::vector<AsmList::Asm>> lists = {
      {},
      {entry(R(Assembler::LABEL).label("only")), entry(R(Assembler::EMPTY))},
      {entry(R(Assembler::NOP)), entry(R(Assembler::END))},
      {entry(R(Assembler::NOP)), entry(R(Assembler::END)), entry(R(Assembler::LABEL).label("tail")), entry(comment)},
      {entry(R(Assembler::LABEL).label("top")), entry(R(Assembler::ADDI).dst(1).src(0).imm(5)),
       entry(R(Assembler::MSG).imm(std::string("m"))), entry(R(Assembler::EMPTY)),
       entry(R(Assembler::BRNZ).src(1).label("top"))},
      {entry(R(Assembler::END)), entry(R(Assembler::WWVF))},
  };
  for (const std::vector<AsmList::Asm>& list : lists) {
    AWGAssembler fresh(constants);
    CaptureStdout();
    fresh.assembleAsmList(list);
    GetCapturedStdout();
    // The pointer difference prints the failing list's index.
    EXPECT_EQ(AWGAssembler::wordCount(list), fresh.getOpcode().size()) << &list - lists.data();
  }
}

TEST_F(AWGAssemblerTest, PrintStatementsWarnOnStdoutAndMakeNoWord) {
  Assembler msg = R(Assembler::MSG).imm(std::string("hello"));
  // MSG and ERR are records 3 and 4; they make no word, but each prints a warning with its
  // position.
  const auto words = assemble({R(Assembler::NOP), R(Assembler::NOP), msg,
                               R(Assembler::ERR).imm(std::string("bad")), R(Assembler::WWVF)});
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0x40000000, 0x40000000, 0xF1000000, 0}));
  // The warning lines end in a space before the newline, exactly as printed.
  EXPECT_EQ(out,
            "Warning (line: 3): contains asm print statement (msg or err)! \n"
            "Warning (line: 4): contains asm print statement (msg or err)! \n");
  // Warnings go to stdout only; the report, which holds errors, stays empty.
  EXPECT_EQ(assembler.getReport(), "");
}

TEST_F(AWGAssemblerTest, CommentRecordsMakeNoWord) {
  Assembler comment = R(Assembler::COMMENT);
  comment.comment = "just text";
  EXPECT_EQ(assemble({R(Assembler::NOP), comment, R(Assembler::WWVF)}),
            (std::vector<std::uint32_t>{0x40000000, 0xF1000000, 0}));
}

TEST_F(AWGAssemblerTest, MessagesCarryThePositionInTheList) {
  // Both errors are collected before the throw: the bad register on record 3 and the unknown label
  // on record 4.
  assemble({R(Assembler::LABEL).label("x"), R(Assembler::NOP), R(Assembler::ADDI).dst(20).src(1).imm(0),
            R(Assembler::BRZ).src(0).label("y")});
  EXPECT_TRUE(failed);
  EXPECT_EQ(assembler.getReport(),
            "Assembler Error (line: 3): register does not exist\n"
            "Assembler Error (line: 4): label 'y' not found\n");

  // Records naming a label are encoded behind the others, once every label
  // is known; their messages still come in list order.
  AWGAssembler fresh(constants);
  CaptureStdout();
  EXPECT_THROW(fresh.assembleAsmList({R(Assembler::BRZ).src(0).label("nowhere"), R(Assembler::ADDI).dst(20).src(1).imm(0),
                                      R(Assembler::JMP).label("elsewhere"), R(Assembler::LD).dst(1).imm(1 << 21)}),
               VXAWGCompilerException);
  GetCapturedStdout();
  // Label records are encoded after the others, yet the report is still ordered 1 to 4. 1 << 21 is
  // 2097152, which overflows LD's 20-bit field.
  EXPECT_EQ(fresh.getReport(),
            "Assembler Error (line: 1): label 'nowhere' not found\n"
            "Assembler Error (line: 2): register does not exist\n"
            "Assembler Error (line: 3): label 'elsewhere' not found\n"
            "Assembler Error (line: 4): value 2097152 is out of range for 20 bits\n");
}

// A name defined twice keeps its first address, whether a record naming it
// comes before both definitions, between them or behind them.
TEST_F(AWGAssemblerTest, RepeatedLabelKeepsItsFirstAddress) {
  const auto words = assemble({
      R(Assembler::JMP).label("twice"),
      R(Assembler::NOP),
      R(Assembler::LABEL).label("twice"),
      R(Assembler::JMP).label("twice"),
      R(Assembler::LABEL).label("twice"),
      R(Assembler::JMP).label("twice"),
  });
  // Worked: NOP sits at 1 and the first definition of twice names address 2, where the second JMP
  // sits. The later definition would name 3 but is ignored, so all three JMPs encode 2. The text
  // road instead refuses a repeated label.
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0xFE000002, 0x40000000, 0xFE000002, 0xFE000002, 0}));
}

TEST_F(AWGAssemblerTest, PrintOpcodeShowsFirstLabelListingAndEnd) {
  Assembler addi = R(Assembler::ADDI).dst(1).src(0).imm(5);
  addi.comment = "x";
  assemble({R(Assembler::LABEL).label("first"), R(Assembler::LABEL).label("second"), addi,
            R(Assembler::JMP).label("second")});
  std::ostringstream out;
  // The listing's addresses start at the offset passed, 0x100, and print as eight hex digits.
  assembler.printOpcode(out, 0x100);
  // Only the first label of a run gets its own line; second still shows as the jump's operand, and
  // a record's comment follows at a fixed column.
  EXPECT_EQ(out.str(),
            "first\n"
            "00000100: 41000005 \taddi R1, R0, 5          // x\n"
            "00000101: fe000000 \tjmp second\n"
            "00000102: 00000000 \tend\n");
  // Addresses wrap in 32 bits rather than overflowing a signed int.
  std::ostringstream wrapped;
  assembler.printOpcode(wrapped, 0x7FFFFFFF);
  EXPECT_EQ(wrapped.str(),
            "first\n"
            "7fffffff: 41000005 \taddi R1, R0, 5          // x\n"
            "80000000: fe000000 \tjmp second\n"
            "80000001: 00000000 \tend\n");

  // Without the listing only the end word beyond it shows.
  AWGAssembler quiet(constants);
  // Listing turned off before assembling: the words are still made, but printOpcode has only the
  // end word to show.
  quiet.keepListing(false);
  quiet.assembleAsmList({R(Assembler::LABEL).label("first"), addi, R(Assembler::JMP).label("first")});
  EXPECT_EQ(quiet.getOpcode(), (std::vector<std::uint32_t>{0x41000005, 0xFE000000, 0}));
  std::ostringstream shown;
  quiet.printOpcode(shown, 0);
  // The end word is shown at offset 0 plus the two words before it.
  EXPECT_EQ(shown.str(), "00000002: 00000000 \tend\n");
}

// ---- The text roads ----

class AWGAssemblerTextTest : public AWGAssemblerTest {
 protected:
  // Assembles the text; returns the words, or none with `report` set.
  std::vector<std::uint32_t> assembleText(const std::string& text) {
    // A fresh assembler per text, so report always belongs to this text alone.
    AWGAssembler fresh(constants);
    CaptureStdout();
    try {
      fresh.assembleString(text);
    } catch (const VXAWGCompilerException& e) {
      out = GetCapturedStdout();
      EXPECT_STREQ(e.what(), "Syntax error while assembling machine code");
      report = fresh.getReport();
      // On failure stdout must hold exactly the report plus one newline, which also proves no
      // other output was printed.
      EXPECT_EQ(out, report + "\n");
      return {};
    }
    out = GetCapturedStdout();
    // Cleared on success so the message streamed by a failed EXPECT never shows a stale report.
    report.clear();
    return fresh.getOpcode();
  }

  std::string report;
};

TEST_F(AWGAssemblerTextTest, EncodesTextLineByLine) {
  struct Case {
    const char* text;
    std::vector<std::uint32_t> words;
  };
  // Empty and comment-only texts make no words. A u suffix encodes like the plain number. A block
  // comment may span lines, CRLF endings are read, and #disableOpt leaves the word unchanged. A
  // placeholder line makes a 0 word in its place. Worked: in "nop\na:\nb:\njmp b", b names address
  // 1, so the jump ends in 1.
  const Case cases[] = {
      {"start:\naddi R1, R0, 1\nbrnz R1, start", {0x41000001, 0xF4100000, 0}},
      {"nop\na:\nb:\njmp b", {0x40000000, 0xFE000001, 0}},
      {"", {}},
      {"\n\n// nothing\n", {}},
      {"nop\n", {0x40000000, 0}},
      {"wvfs 1, R2, 5\nst R7, 1023\nend", {0x31200005, 0xF67003FF, 0}},
      {"wvfs 1u, R2, 5u\nst R7, 1023u\nend", {0x31200005, 0xF67003FF, 0}},
      {"/* a\nblock */ cwvf 0xFFFFFF // c\r\njmp 0", {0xF2FFFFFF, 0xFE000000, 0}},
      {"x: addi R1, R0, -1 #disableOpt\njmp x", {0x410FFFFF, 0xFE000000, 0}},
      {"placeholder # {}\nnop", {0, 0x40000000, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assembleText(c.text), c.words) << c.text << "\n" << report;
  }
}

// Every problem of every line is reported with the line's number, blank and
// comment lines counted; the text then fails as a whole.
// Records of registers and at most one number, which the encoder reads
// straight from their fields when every check would pass, encode and refuse
// exactly as their own line of text does, whose operands go through the
// checks of the word formats: every command, with registers and numbers in
// and just beyond their fields.
TEST_F(AWGAssemblerTextTest, RecordsEncodeAsTheirTextLines) {
  // No register, 0, 15 and 16 give both edges of the register field; the values sit at and just
  // past the 20-bit signed limits, the user-register count, and the 20-bit unsigned top.
  const AsmRegister registers[] = {AsmRegister(), AsmRegister(0), AsmRegister(15), AsmRegister(16)};
  const std::vector<Immediate> values[] = {{},         {0},       {-1},        {-524288}, {-524289},
                                           {1023u},    {1024u},   {0xFFFFFu},  {0x100000u}};
  // Per command this tries 4 dst × 2 acc × 4 src × 9 value lists = 288 records, each printed as
  // text and assembled both ways.
  for (const auto& [name, command] : Assembler::cmdMap()) {
    // MSG and ERR are left out of the comparison.
    if (command == Assembler::MSG || command == Assembler::ERR) continue;
    for (const AsmRegister dst : registers) {
      for (const AsmRegister acc : {AsmRegister(), AsmRegister(2)}) {
        for (const AsmRegister src : registers) {
          for (const std::vector<Immediate>& value : values) {
            Assembler record = R(command).dst(dst).acc(acc).src(src);
            record.immediates = value;
            const std::string line = record.str(false);
            // The text road fixes the expectation: its report, and its words when it succeeds.
            const std::vector<std::uint32_t> expected = assembleText(line);
            const std::string expectedReport = report;
            AWGAssembler fresh(constants);
            CaptureStdout();
            try {
              fresh.assembleAsmList({record});
            } catch (const VXAWGCompilerException&) {
            }
            GetCapturedStdout();
            EXPECT_EQ(fresh.getReport(), expectedReport) << line;
            // Words are compared only on success, since a failed text road returns none.
            if (expectedReport.empty()) {
              EXPECT_EQ(fresh.getOpcode(), expected) << line;
            }
          }
        }
      }
    }
  }
}

TEST_F(AWGAssemblerTextTest, ReportsEveryMalformedLineWithItsNumber) {
  struct Case {
    const char* text;
    const char* report;
  };
  // One line can give several errors, as a: b: c does. Blank and comment lines count toward the
  // numbers, a repeated label is refused, and an uppercase 0X prefix is rejected with the message
  // shown.
  const Case cases[] = {
      {"nop\naddi R1",
       "Assembler Error (line: 2): instruction addi (opcode 3) expects at least 2 argument(s), "
       "1 argument(s) given\n"},
      {"\n// c\naddi R1 R2\nbad",
       "Assembler Error (line: 3): syntax error, unexpected REGISTER, expecting end of file\n"
       "Assembler Error (line: 4): unknown command: bad\n"},
      {"addi R1,",
       "Assembler Error (line: 1): syntax error, unexpected end of file, expecting REGISTER or "
       "STRING or NUMBER\n"},
      {"a: b: c",
       "Assembler Error (line: 1): unknown command: b\n"
       "Assembler Error (line: 1): syntax error, unexpected ':', expecting end of file\n"},
      {"nop\nnop $", "Assembler Error (line: 2): Unexpected character\n"},
      {"*/ nop", "Assembler Error (line: 1): unexpected token '*/'\n"},
      {"x:\nx: nop", "Assembler Error (line: 2): label x defined multiple times\n"},
      {"placeholder # a # b", "Assembler Error (line: 1): line needs to contain exactly one '#' character\n"},
      {"0X1F", "Assembler Error (line: 1): syntax error, unexpected NUMBER, expecting end of file\n"},
      {"nop #disableOpt #disableOpt",
       "Assembler Error (line: 1): syntax error, unexpected DISABLE_OPT, expecting end of file\n"},
      {"jmp nowhere", "Assembler Error (line: 1): label 'nowhere' not found\n"},
      {"nop\n\naddi R16, R0, 1", "Assembler Error (line: 3): register does not exist\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(assembleText(c.text).empty()) << c.text;
    EXPECT_EQ(report, c.report) << c.text;
  }
}

// The reading road: one node per line with something in it, comments kept.
TEST_F(AWGAssemblerTextTest, ExpressionListKeepsCommentsAndMarkers) {
  CaptureStdout();
  // Of the seven lines, the blank one and the block-comment-only one make no node; the line
  // comment makes a COMMENT node. That gives 5 nodes.
  const auto nodes = assembler.assembleStringToExpressionsVec(
      "  // note\nnop // x\n\n/* block */\nnop #disableOpt\nl:\nplaceholder # {\"a\":1}");
  EXPECT_EQ(GetCapturedStdout(), "");
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0]->command, Assembler::COMMENT);
  // The comment text keeps the space after the slashes.
  EXPECT_EQ(nodes[0]->comment, " note");
  EXPECT_EQ(nodes[1]->command, Assembler::NOP);
  EXPECT_EQ(nodes[1]->comment, " x");
  EXPECT_FALSE(nodes[1]->noOptimize);
  // The marker sets noOptimize on its own node only; the plain nop before it stays false.
  EXPECT_TRUE(nodes[2]->noOptimize);
  EXPECT_EQ(nodes[3]->command, Assembler::LABEL);
  EXPECT_EQ(nodes[3]->label->name, "l");
  // A placeholder node holds the text after its '#' unparsed.
  EXPECT_EQ(nodes[4]->node, "{\"a\":1}");

  AWGAssembler other(constants);
  CaptureStdout();
  // The reading road fails like the others, printing the report plus one newline.
  EXPECT_THROW(other.assembleStringToExpressionsVec("nop\nnop R1 R2 // why"),
               VXAWGCompilerException);
  EXPECT_EQ(GetCapturedStdout(),
            "Assembler Error (line: 2): syntax error, unexpected REGISTER, expecting end of file\n\n");
}

class AWGAssemblerFileTest : public AWGAssemblerTest {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    // The file lands in the scratch folder, which TempFolder owns; the returned path is what
    // assembleFile is given.
    const std::string path = scratch.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Returns the exception text, or an empty string when the file assembled.
  std::string failure(const std::string& path) {
    try {
      assembler.assembleFile(path);
    } catch (const VXAWGCompilerException& e) {
      return e.what();
    }
    return "";
  }

  test::TempFolder scratch;
};

// Only regular files are read: a folder or a FIFO would assemble nothing or
// block forever.
TEST_F(AWGAssemblerFileTest, ReadsOnlyRegularFiles) {
  EXPECT_EQ(failure("prog.asm"), "Input file 'prog.asm' does not exist");
  // The name keeps its embedded NUL and the characters after it, so the message shows all 10
  // characters rather than a name cut at the NUL.
  EXPECT_EQ(failure(std::string("prog.asm\0x", 10)), "Input file 'prog.asm\0x' does not exist");
  // An empty name gives the scratch folder itself.
  const std::string folder = scratch.file("");
  EXPECT_EQ(failure(folder), "Input file '" + folder + "' is not a readable regular file");
  const std::string fifo = scratch.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure(fifo), "Input file '" + fifo + "' is not a readable regular file");

  // An empty regular file assembles without error and makes no words.
  EXPECT_EQ(failure(write("empty.asm", "")), "");
  EXPECT_TRUE(assembler.getOpcode().empty());
  EXPECT_EQ(failure(write("prog.asm", "nop\nwwvf\n")), "");
  EXPECT_EQ(assembler.getOpcode(), (std::vector<std::uint32_t>{0x40000000, 0xF1000000, 0}));
}

TEST_F(AWGAssemblerFileTest, WritesItsOwnImage) {
  const std::string text = "start:\naddi R1, R0, 1\nbrnz R1, start\n";
  // Worked: 0xFFFFFFC0 + 128 is 0x100000040, which is 0x40 in 32 bits; the image's code address
  // below is 0x40.
  assembler.setMemoryOffset(0xFFFFFFC0);  // + 128 wraps in 32 bits
  assembler.assembleFile(write("prog.asm", text));
  const std::string image = scratch.file("prog.elf");
  assembler.writeToFile(image);
  // Writing the image leaves getOpcode empty.
  EXPECT_TRUE(assembler.getOpcode().empty());

  const ElfReader reader(image);
  const auto [address, words] = reader.getCode();
  EXPECT_EQ(address, 0x40u);
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0x41000001, 0xF4100000, 0}));
  const auto section = [&](const char* name) {
    const ElfReader::Section& s = reader.getSection(name);
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  };
  const std::string_view version = TessoraVersion::fullVersion;
  // The version section holds only the first five characters of the full version string.
  EXPECT_EQ(section(".comment"), "VX AWG Assembler Version " + std::string(version.substr(0, 5)));
  EXPECT_EQ(section(".filename"), "prog.asm");
  EXPECT_EQ(section(".asm"), text);
  // The external readelf check runs only when the tool is present.
  if (elftest::haveReadelf()) {
    const elftest::ReadelfView view = elftest::readelf(image);
    EXPECT_EQ(view.entry, 0x40u);
    EXPECT_EQ(view.complaints, "");
  }
}

// Without words there is nothing to write; after a failed assembly nothing
// is written and nothing said; a path that cannot be written is message 148.
TEST_F(AWGAssemblerFileTest, WriteToFileRefusals) {
  const std::string image = scratch.file("out.elf");
  try {
    // Nothing has been assembled yet, so writeToFile must refuse.
    assembler.writeToFile(image);
    ADD_FAILURE() << "no words";
  } catch (const VXAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "nothing to write, empty input");
  }

  CaptureStdout();
  // After a failed assembly, writeToFile returns quietly and creates no file.
  EXPECT_THROW(assembler.assembleString("nop\nfoo"), VXAWGCompilerException);
  GetCapturedStdout();
  EXPECT_NO_THROW(assembler.writeToFile(image));
  EXPECT_FALSE(std::ifstream(image).good());

  AWGAssembler other(constants);
  other.assembleString("nop");
  // A path inside folders that do not exist cannot be opened for writing.
  const std::string missing = scratch.file("no/such/folder/out.elf");
  try {
    other.writeToFile(missing);
    ADD_FAILURE() << "missing folder";
  } catch (const VXAWGCompilerException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not write to file '" + missing + "': invalid path or filename");
  }
  // The words are cleared even though the write failed.
  EXPECT_TRUE(other.getOpcode().empty());
}
}  // namespace
}  // namespace vexor
