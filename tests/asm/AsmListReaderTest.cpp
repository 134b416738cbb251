#include "asm/AsmListReader.h"

#include "foundation/Exception.h"
#include "ir/Node.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexor {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using NT = Node::NodeType;
using NodePtr = std::shared_ptr<Node>;

Assembler record(Assembler::Command command) {
  Assembler a;
  a.command = command;
  return a;
}

bool isNumbered(const AsmList::Asm& e) {
  const auto c = e.instruction.command;
  if (c == Assembler::EMPTY) return e.node != nullptr;
  return c != Assembler::MSG && c != Assembler::ERR && c != Assembler::COMMENT;
}

// Entry number to index among the numbered entries, as the writer counts.
Node::DenseNumbering denseOf(const AsmList& list) {
  Node::DenseNumbering dense;
  int index = 0;
  for (const auto& e : list) {
    if (isNumbered(e)) dense[e.id] = index++;
  }
  return dense;
}

// An immediate as the encoder reads it, with label names apart.
std::string operand(const Immediate& i) { return i.isLabel() ? "label " + std::string(i.label()) : std::to_string(int(i)); }

template <typename List>
std::vector<std::string> operands(const List& list) {
  std::vector<std::string> result;
  for (const auto& i : list) result.push_back(operand(i));
  return result;
}

// A list with every kind of entry and a small program-flow tree: the load
// root, a loop whose body is two plays, the root's play list naming both,
// and entries before the placeholders that the reader does not number.
struct Program {
  AsmList list;
  NodePtr root, loop, first, second;

  Program() {
    AsmList::Asm::resetUniqueID();
    auto placeholder = [&](NT type) {
      AsmList::Asm entry(0);
      entry.node = std::make_shared<Node>(type, entry.id, 2);
      return entry;
    };
    Assembler start = record(Assembler::LABEL);
    start.label = "start";
    AsmList::Asm rootEntry = placeholder(NT::load);
    Assembler addi = record(Assembler::ADDI);
    addi.dst = 3;
    addi.src = 0;
    addi.immediates = {0xFFFFFFFFu};
    addi.comment = "12: x = -1";
    AsmList::Asm flagged(addi, 12);
    flagged.optDisabled = true;
    Assembler msg = record(Assembler::MSG);
    msg.immediates = {std::string("hello")};
    Assembler comment = record(Assembler::COMMENT);
    comment.comment = "note";
    AsmList::Asm loopEntry = placeholder(NT::loop);
    Assembler wvfs = record(Assembler::WVFS);
    wvfs.leadingImmediates = {1};
    wvfs.src = 2;
    wvfs.immediates = {5};
    Assembler cwvf = record(Assembler::CWVF);
    cwvf.immediates = {0x123456u};
    Assembler brz = record(Assembler::BRZ);
    brz.src = 4;
    brz.label = "start";
    Assembler addr = record(Assembler::ADDR);
    addr.acc = 4;
    addr.src = 2;
    Assembler err = record(Assembler::ERR);
    err.immediates = {std::string("\"bad thing\"")};
    AsmList::Asm firstEntry = placeholder(NT::play);
    AsmList::Asm secondEntry = placeholder(NT::dummyplay);
    Assembler jmp = record(Assembler::JMP);
    jmp.label = "start";

    root = rootEntry.node;
    loop = loopEntry.node;
    first = firstEntry.node;
    second = secondEntry.node;
    root->next = loop;
    loop->parent = root;
    loop->loop = first;
    loop->loopBodyRunsAtLeastOnce = true;
    first->parent = loop;
    first->next = second;
    second->parent = first;
    root->play = {first, second};
    first->wavesPerDev = {"w1", std::nullopt};
    first->deviceIndex = 0;
    first->length = 64;
    first->lengthReg = 3;
    first->config.channelMask = 3;
    first->config.rate = 2;
    second->currentCwvf.hold = true;

    list = AsmList{AsmList::Asm(start, 1), rootEntry,  flagged,
                   AsmList::Asm(msg, 13),   AsmList::Asm(comment, 13), loopEntry,
                   AsmList::Asm(wvfs, 14),  AsmList::Asm(cwvf, 14), AsmList::Asm(brz, 15),
                   AsmList::Asm(addr, 15),  AsmList::Asm(err, 16),     AsmList::Asm(16),
                   firstEntry,              secondEntry,               AsmList::Asm(jmp, 17),
                   AsmList::Asm(record(Assembler::END), 17)};
  }
};

AsmList readBack(const AsmList& list) {
  const std::string text = list.serialize();
  AsmList::Asm::resetUniqueID();
  CaptureStdout();
  auto [read, report] = parseStringToAsmList(text);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(report, "");
  return read;
}

// Reading back what was written gives the same entries, flags, operands
// (of the same kind) and nodes with their links; only ids, lines, the blank
// in front of comments and the empty entries differ. Each node's instruction id names its own entry again, so
// the planner finds its placeholder.
TEST(AsmListReaderTest, ReadsBackWhatWasWritten) {
  Program program;
  const AsmList read = readBack(program.list);

  std::vector<const AsmList::Asm*> written;
  for (const auto& e : program.list) {
    if (e.instruction.command != Assembler::EMPTY || e.node) written.push_back(&e);
  }
  ASSERT_EQ(read.size(), written.size());
  const Node::DenseNumbering writtenDense = denseOf(program.list);
  const Node::DenseNumbering readDense = denseOf(read);
  for (std::size_t i = 0; i < read.size(); ++i) {
    const AsmList::Asm& a = *written[i];
    const AsmList::Asm& b = read[i];
    SCOPED_TRACE(a.instruction.str(true));
    EXPECT_EQ(b.instruction.command, a.instruction.command);
    EXPECT_EQ(b.instruction.dst, a.instruction.dst);
    EXPECT_EQ(b.instruction.acc, a.instruction.acc);
    EXPECT_EQ(b.instruction.src, a.instruction.src);
    EXPECT_EQ(b.instruction.leadingImmediates, a.instruction.leadingImmediates);
    EXPECT_EQ(b.instruction.immediates, a.instruction.immediates);  // addresses included
    EXPECT_EQ(b.instruction.label, a.instruction.label);
    const bool hasComment = a.instruction.command == Assembler::COMMENT || !a.instruction.comment.empty();
    EXPECT_EQ(b.instruction.comment, hasComment ? " " + std::string(a.instruction.comment) : "");
    EXPECT_EQ(b.optDisabled, a.optDisabled);
    EXPECT_EQ(b.line, static_cast<int>(i));
    EXPECT_EQ(b.id, isNumbered(a) ? writtenDense.at(a.id) : -1);
    ASSERT_EQ(b.node != nullptr, a.node != nullptr);
    if (b.node) {
      EXPECT_EQ(b.node->asmId, b.id);
      EXPECT_EQ(boost::json::serialize(b.node->toJson(readDense)),
                boost::json::serialize(a.node->toJson(writtenDense)));
    }
  }
  // The links are real links between the nodes read back.
  const NodePtr root = read[1].node;
  ASSERT_TRUE(root && root->next);
  EXPECT_EQ(root->next->nodeId, program.loop->nodeId);
  EXPECT_EQ(root->next->parent.lock(), root);
  ASSERT_TRUE(root->next->loop);
  EXPECT_EQ(root->next->loop->next->parent.lock(), root->next->loop);
  EXPECT_EQ(root->play.at(1).lock(), root->next->loop->next);
}

// A list written, read back and written again.
struct RoundTrip {
  std::string written;
  AsmList read;
  std::string rewritten;
};

RoundTrip roundTrip(const AsmList& list) {
  RoundTrip trip;
  trip.written = list.serialize();
  AsmList::Asm::resetUniqueID();
  trip.read = deserialize(trip.written);
  trip.rewritten = trip.read.serialize();
  return trip;
}

// A msg or err text reads back whole: one that scans as one name (and is no
// register) is written as it is, as is the empty text; any other is quoted,
// with the escapes the quotes need.
TEST(AsmListReaderTest, MessageTextsReadBackWhole) {
  const struct {
    std::string text;
    std::string operand;
  } cases[] = {
      {"hello", "hello"},
      {"_x9", "_x9"},
      {"R3a", "R3a"},
      {"", ""},
      {"a b", R"("a b")"},
      {"a, b: c; d!", R"("a, b: c; d!")"},
      {"7", R"("7")"},
      {"-12", R"("-12")"},
      {"0x1F", R"("0x1F")"},
      {"R3", R"("R3")"},
      {"r12", R"("r12")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(back\slash)", R"("back\\slash")"},
      {R"("quoted")", R"("\"quoted\"")"},
      {"two\nlines", R"("two\nlines")"},
      {std::string("nul\0byte", 8), R"("nul\0byte")"},
      {"http://x // y /* z", R"("http://x // y /* z")"},
      {"x #disableOpt", R"("x #disableOpt")"},
      {"placeholder # {}", R"("placeholder # {}")"},
      {"\xc3\xa9 \t tab", "\"\xc3\xa9 \t tab\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operand);
    for (const Assembler::Command command : {Assembler::MSG, Assembler::ERR}) {
      Assembler message = record(command);
      message.immediates = {c.text};
      const RoundTrip trip = roundTrip(AsmList{AsmList::Asm(message, 3)});
      EXPECT_EQ(trip.written, "\t" + Assembler::commandToString(command) + " " + c.operand + "\n");
      ASSERT_EQ(trip.read.size(), 1u);
      EXPECT_EQ(trip.read[0].instruction.command, command);
      EXPECT_EQ(trip.read[0].instruction.immediates, std::vector<Immediate>{c.text});
      EXPECT_EQ(trip.rewritten, trip.written);
    }
  }
  // Any character behind a backslash stands for itself.
  EXPECT_EQ(deserialize("\tmsg \"\\q\\\\\"\n")[0].instruction.immediates, std::vector<Immediate>{"q\\"});
}

// An address immediate is written with the suffix u and reads back as an
// address, an integer of the same value as an integer: the zeroing merge
// tells addi R3, R0, 0 from addi R3, R0, 0u.
TEST(AsmListReaderTest, AddressImmediatesKeepTheirKind) {
  const struct {
    Assembler::Command command;
    std::vector<Immediate> immediates;
    const char* line;
  } cases[] = {
      {Assembler::ADDI, {0u}, "\taddi R3, R2, 0u"},
      {Assembler::ADDI, {0}, "\taddi R3, R2, 0"},
      {Assembler::ADDIU, {0xFFFFFFFFu}, "\taddiu R3, R2, 4294967295u"},
      {Assembler::ADDIU, {-1}, "\taddiu R3, R2, -1"},
      {Assembler::LD, {146u}, "\tld R3, 146u"},
      {Assembler::LD, {146}, "\tld R3, 146"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Assembler instruction = record(c.command);
    instruction.dst = 3;
    if (c.command != Assembler::LD) instruction.src = 2;
    instruction.immediates = c.immediates;
    const RoundTrip trip = roundTrip(AsmList{AsmList::Asm(instruction, 3)});
    EXPECT_EQ(trip.written, std::string(c.line) + "\n");
    ASSERT_EQ(trip.read.size(), 1u);
    EXPECT_EQ(trip.read[0].instruction.immediates, c.immediates);
    EXPECT_EQ(trip.rewritten, trip.written);
  }
  // wvfs keeps the kind of its leading immediate too.
  Assembler wvfs = record(Assembler::WVFS);
  wvfs.leadingImmediates = {1u};
  wvfs.src = 2;
  wvfs.immediates = {5};
  const RoundTrip trip = roundTrip(AsmList{AsmList::Asm(wvfs, 3)});
  EXPECT_EQ(trip.written, "\twvfs 1u, R2, 5\n");
  EXPECT_EQ(trip.read[0].instruction.leadingImmediates, wvfs.leadingImmediates);
}

// A node whose instruction id names an entry that is gone (erased by the
// dead-code pass: it writes no line) names none, and reads back so; a "#" in
// its JSON (a wave file's name) is escaped, so the placeholder line keeps
// its one "#".
TEST(AsmListReaderTest, NodesNamingErasedEntriesAndHashesInTheirJson) {
  AsmList::Asm::resetUniqueID();
  AsmList::Asm erased(0);
  AsmList::Asm placeholder(0);
  placeholder.node = std::make_shared<Node>(NT::setvar, erased.id, 1);
  placeholder.node->wavesPerDev = {"a#b"};
  const RoundTrip trip = roundTrip(AsmList{erased, placeholder});
  EXPECT_NE(trip.written.find(R"("asmId":-1,"wavesPerDev":["a\u0023b"])"), std::string::npos)
      << trip.written;
  ASSERT_EQ(trip.read.size(), 1u);
  ASSERT_TRUE(trip.read[0].node);
  EXPECT_EQ(trip.read[0].node->asmId, -1);
  EXPECT_EQ(trip.read[0].node->wavesPerDev, placeholder.node->wavesPerDev);
  EXPECT_EQ(trip.rewritten, trip.written);
}

TEST(AsmListReaderTest, EmptyTextAndEmptyList) {
  EXPECT_TRUE(deserialize("").empty());
  AsmList onlyEmpty{AsmList::Asm(0)};
  EXPECT_EQ(onlyEmpty.serialize(), "");
}

// Lines the writer does not make: fewer registers than the command's order
// places fill only what is there; values without registers are immediates;
// a msg keeps only a name or a quoted string; numbers wrap like the
// scanner's.
TEST(AsmListReaderTest, ReadsLinesTheWriterDoesNotMake) {
  const AsmList list = deserialize(
      "\taddi R1\n\taddr R4\n\tcwvf 5\n\tmsg 5\n\tmsg hello\n\taddiu R1, R0, 4294967295\n"
      "\taddi R1, R2, R3, 4\n");
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].instruction.dst, AsmRegister(1));
  EXPECT_FALSE(list[0].instruction.src.isValid());
  EXPECT_EQ(list[1].instruction.acc, AsmRegister(4));
  EXPECT_FALSE(list[1].instruction.src.isValid());
  EXPECT_EQ(operands(list[2].instruction.immediates), std::vector<std::string>{"5"});
  EXPECT_TRUE(list[2].instruction.leadingImmediates.empty());
  EXPECT_EQ(list[3].instruction.immediates, std::vector<Immediate>{std::string()});
  EXPECT_EQ(list[4].instruction.immediates, std::vector<Immediate>{std::string("hello")});
  EXPECT_EQ(list[5].instruction.immediates, std::vector<Immediate>{-1});
  EXPECT_EQ(list[6].instruction.src, AsmRegister(2));  // the third register is ignored
  EXPECT_EQ(operands(list[6].instruction.immediates), std::vector<std::string>{"4"});
}

TEST(AsmListReaderTest, FailsOnBadLinesAndNodes) {
  CaptureStdout();
  EXPECT_THROW(deserialize("\tmsg hello world\n"), VXAWGCompilerException);
  EXPECT_EQ(GetCapturedStdout(),
            "Assembler Error (line: 1): syntax error, unexpected STRING, expecting end of file\n\n");
  EXPECT_THROW(deserialize("placeholder # {\"nodeId\":\n"), boost::system::system_error);
  // A NUL byte would cut a quoted text short and leave a line the writer
  // cannot make readable again.
  CaptureStdout();
  EXPECT_THROW(deserialize(std::string("\tmsg \"a\0b\"\n", 11)), VXAWGCompilerException);
  EXPECT_NE(GetCapturedStdout().find("Unexpected character"), std::string::npos);
  try {
    deserialize("placeholder # {}\n");
    ADD_FAILURE();
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code().message(), "out of range");
  }

  // A link to a node the text does not hold is reported and left empty.
  Program program;
  AsmList withoutLoop;
  for (const auto& e : program.list) {
    if (e.node != program.loop) withoutLoop.append(e);
  }
  const std::string text = withoutLoop.serialize();
  CaptureStdout();
  const AsmList read = deserialize(text);
  const std::string id = std::to_string(program.loop->nodeId);
  EXPECT_EQ(GetCapturedStdout(), "attempting to install ptr to  node " + id +
                                     " which is not present.\n"
                                     "attempting to install ptr to  node " + id +
                                     " which is not present.\n");
  EXPECT_EQ(read[1].node->next, nullptr);
}

// An instruction's comment is written behind "//" whatever it holds and
// reads back as it was, also when it looks like a placeholder line.
TEST(AsmListReaderTest, CommentLikeAPlaceholderLineReadsBack) {
  Assembler nop;
  nop.command = Assembler::NOP;
  nop.comment = "m placeholder # {\"nodeId\":0}";
  AsmList list;
  list.append(AsmList::Asm(nop, 0));
  const std::string text = list.serialize();
  const AsmList read = deserialize(text);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].instruction.command, Assembler::NOP);
  // What follows "//" is the comment read, the blank written after it too.
  EXPECT_EQ(read[0].instruction.comment, " " + std::string(nop.comment));
}

// The comment is what follows the "//" that starts it: one inside a quoted
// text belongs to the text, one inside a block comment starts nothing, and
// the comment does not grow with each pass through the text form.
TEST(AsmListReaderTest, CommentStartsAtItsOwnMarker) {
  const AsmList first = deserialize("\tcwvf \"a//b\" // note\n\tnop /* // */\n");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].instruction.comment, " note");
  EXPECT_EQ(first[1].instruction.comment, "");
  const AsmList again = deserialize(first.serialize());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].instruction.comment, "  note");  // the blank written after "//" joins it
  EXPECT_EQ(again[1].instruction.comment, "");
}

// A placeholder line whose node has the given number and links.
std::string placeholderLine(int id, int next, int loop, const std::vector<int>& branches) {
  AsmList::Asm entry(0);
  entry.node = std::make_shared<Node>(NT::branch, entry.id, 1);
  boost::json::object json = entry.node->toJson({{entry.id, 0}});
  json["nodeId"] = id;
  json["next"] = next;
  json["loop"] = loop;
  json["branches"] = boost::json::array(branches.begin(), branches.end());
  return "placeholder # " + boost::json::serialize(json) + "\n";
}

// Hand-written links that close a cycle would make every walk along them
// endless (and keep the nodes alive): the text is refused, naming a node on
// the cycle. Sharing a node without a cycle is still read.
TEST(AsmListReaderTest, RefusesLinksThatFormACycle) {
  struct CycleCase {
    const char* what;
    std::string text;
  };
  const CycleCase cases[] = {
      {"next to itself", placeholderLine(0, 0, -1, {})},
      {"loop body is the loop", placeholderLine(0, -1, 0, {})},
      {"next chain back to its start",
       placeholderLine(0, 1, -1, {}) + placeholderLine(1, 2, -1, {}) + placeholderLine(2, 0, -1, {})},
      {"alternative leads back to the branch",
       placeholderLine(0, -1, -1, {-1, 1}) + placeholderLine(1, 2, -1, {}) +
           placeholderLine(2, -1, 0, {})},
  };
  for (const auto& c : cases) {
    try {
      deserialize(c.text);
      ADD_FAILURE() << c.what;
    } catch (const VXAWGCompilerException& e) {
      EXPECT_NE(std::string(e.what()).find("is linked into a cycle"), std::string::npos) << c.what;
    }
  }
  // Links already installed are cut when a later node's links cannot be
  // read: otherwise the loop to itself kept its node alive (the sanitizer
  // build's leak check sees it).
  std::string unreadable = placeholderLine(1, -1, -1, {});
  unreadable.replace(unreadable.find("\"branches\""), 10, "\"unknown\"");
  EXPECT_ANY_THROW(deserialize(placeholderLine(0, 1, 0, {}) + unreadable));

  const AsmList shared = deserialize(placeholderLine(0, 2, -1, {}) + placeholderLine(1, 2, -1, {}) +
                                     placeholderLine(2, -1, -1, {}));
  EXPECT_EQ(Node::last(shared[0].node), shared[2].node);
  EXPECT_EQ(Node::last(shared[1].node), shared[2].node);
}

}  // namespace
}  // namespace vexor
