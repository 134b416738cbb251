#include "asm/AWGAssemblerImpl.h"

#include "asm/AWGAssemblerListing.h"

#include "asm/AsmParser.h"
#include "device/DeviceConstants.h"
#include "foundation/ErrorMessages.h"
#include "foundation/NameIndex.h"
#include "foundation/Exception.h"
#include "foundation/LogRecord.h"
#include "foundation/RegularFile.h"
#include "foundation/TessoraVersion.h"
#include "image/ElfWriter.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iostream>
#include <unordered_map>

namespace vexor {
namespace {

using Operand = AWGAssemblerImpl::Operand;
using Operands = AWGAssemblerImpl::Operands;

// A field of a machine word: `bits` wide, starting at bit `shift`.
struct Field {
  unsigned shift;
  unsigned bits;
  constexpr std::uint32_t mask() const { return bits >= 32 ? ~0u : (1u << bits) - 1u; }
  constexpr std::uint32_t place(std::uint32_t value) const { return (value & mask()) << shift; }
};

constexpr Field kRegHigh{24, 4};      // first register of ld and the type-3 words
constexpr Field kRegLow{20, 4};       // second register; the register of the 0xF group
constexpr Field kValue20{0, 20};      // immediates, addresses and branch targets
constexpr Field kCwvfValue{0, 24};    // play-configuration word of cwvf
constexpr Field kWtrigiValue{0, 5};   // trigger of wtrigi
constexpr Field kDummyFlag{24, 1};    // dummy flag of wvfs
constexpr std::uint32_t kWvfsTop = 0x30000000u;
constexpr std::uint32_t kNopWord = 0x40000000u;

std::uint32_t word(Assembler::Command command) { return static_cast<std::uint32_t>(command); }

std::string mnemonic(Assembler::Command command) { return Assembler::commandToString(command); }

// A word format's complaint about its operand count, with the command's
// mnemonic. Made out of line, so that the formats, which run for every
// word, build no text and need no frame for one.
template <typename... Counts>
[[gnu::cold, gnu::noinline]] void refuseCount(AWGAssemblerImpl& assembler, ErrorMessageT message,
                                              Assembler::Command command, Counts... counts) {
  assembler.errorMessage(ErrorMessages::format(message, mnemonic(command), counts...));
}

// The same for st's refusal of an address beyond the user registers.
[[gnu::cold, gnu::noinline]] void refuseUserRegister(AWGAssemblerImpl& assembler, std::uint64_t count) {
  assembler.errorMessage(ErrorMessages::format(ErrorMessageT::userRegisterDoesNotExist, count));
}

// addr, subr, andr, orr, xnorr and xorr take exactly two registers; the
// shifts of the same group do not check.
bool isTwoRegisterAlu(Assembler::Command command) {
  return (command >= Assembler::ADDR && command <= Assembler::XNORR) || command == Assembler::XORR;
}

bool isBareType4(Assembler::Command command) {
  switch (command) {
    case Assembler::WPRF: case Assembler::WWVF: case Assembler::TRAP:
    case Assembler::IRPT: case Assembler::SYNC:
      return true;
    default:
      return false;
  }
}

// The opcode type of the command words whose top byte holds no other
// command word. A byte shared by several words (end and nop, the
// register-register group, wvfi and wvfs) keeps a word whose top byte is
// not its own, which no command matches: its words are looked up in the
// mnemonic table. Every word of a record is classified here, with one
// comparison and without the table's search.
struct TopByteType {
  std::uint32_t word = 0;
  int type = 0;
};

std::array<TopByteType, 256> makeTopByteTypes() {
  std::array<TopByteType, 256> types{};
  std::array<bool, 256> used{};
  for (std::size_t byte = 0; byte < types.size(); ++byte) {
    types[byte].word = static_cast<std::uint32_t>(byte ^ 1u) << 24;  // matches no word of this byte
  }
  for (const auto& [name, command] : Assembler::cmdMap()) {
    const std::uint32_t byte = word(command) >> 24;
    TopByteType& entry = types[byte];
    if (!used[byte]) {
      entry = {word(command), Assembler::getOpcodeType(command)};
      used[byte] = true;
    } else if (entry.word != word(command)) {
      entry.word = (byte ^ 1u) << 24;
    }
  }
  return types;
}

// Made before the first compile, so that reading it needs no guard.
const std::array<TopByteType, 256> kTopByteTypes = makeTopByteTypes();

inline int opcodeType(Assembler::Command command) {
  const TopByteType& entry = kTopByteTypes[word(command) >> 24];
  return entry.word == word(command) ? entry.type : Assembler::getOpcodeType(command);
}

// Labels, messages, errors and comments make no word: one comparison of
// the range their small values take.
inline bool isPseudoCommand(Assembler::Command command) {
  static_assert(Assembler::LABEL == 2 && Assembler::MSG == 3 && Assembler::COMMENT == 4 && Assembler::ERR == 5);
  return static_cast<std::uint32_t>(command) - Assembler::LABEL <= Assembler::ERR - Assembler::LABEL;
}

// Label names are hashed as every name of the compiler is, a word at a
// time.
inline std::size_t hashName(std::string_view name) { return NameIndex::hashOf(name); }


std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The lines of a text: split at every newline; a last line without one
// counts, an empty rest after the final one does not.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Releases the parser's token copies when a text is done, also when it fails.
class TokenCopies {
 public:
  explicit TokenCopies(AsmParserContext& context) : context_(context) {}
  ~TokenCopies() { context_.cleanStringCopies(); }
  TokenCopies(const TokenCopies&) = delete;
  TokenCopies& operator=(const TokenCopies&) = delete;

 private:
  AsmParserContext& context_;
};

// The largest source file read: no image any target accepts is larger.
constexpr std::uint64_t kLargestSourceFile = std::uint64_t{1} << 31;

// The whole content of a regular file. A directory, FIFO or device is
// refused before anything is read (opening does not wait on a FIFO), and a
// failed read is an error, never a shorter text.
std::string readSourceFile(const std::string& path) {
  boost::system::error_code error;
  // A name with a NUL in it would open a shorter name.
  if (path.find('\0') != std::string::npos || !boost::filesystem::exists(path, error)) {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::inputFileMissing, path)));
  }
  const std::string quoted = "'" + path + "'";
  const auto file = RegularFile::open(path);
  if (!file) {
    VX_THROW(VXAWGCompilerException("Input file " + quoted + " is not a readable regular file"));
  }
  if (file->size() > kLargestSourceFile) {
    VX_THROW(VXAWGCompilerException("Input file " + quoted + " is too large: more than " +
                                    std::to_string(kLargestSourceFile) + " bytes"));
  }
  std::string text(static_cast<std::size_t>(file->size()), '\0');
  if (!file->readExactly(0, text.data(), text.size())) {
    VX_THROW(VXAWGCompilerException("Could not read input file " + quoted));
  }
  return text;
}

// Year and month of the build's version text, "YY.MM".
std::string releaseVersion() {
  const std::string_view full = TessoraVersion::fullVersion;
  return std::string(full.substr(0, full.find('.', full.find('.') + 1)));
}

}  // namespace

AWGAssemblerImpl::AWGAssemblerImpl(const DeviceConstants& deviceConstants)
    : deviceConstants_(deviceConstants) {}

// Labels make no word and take the address of the next one; msg and err
// records are announced on stdout and dropped, comment records dropped.
// Messages carry the record's 1-based position in the list. One walk over
// the records: a record naming a label (mostly a branch forward) is encoded
// behind it, when all label addresses are known.
void AWGAssemblerImpl::assembleAsmList(const std::vector<Assembler>& records) {
  assembleRecords(records, [](const Assembler& record) { return &record; }, nullptr);
}

// The entries are read in place; a placeholder is no record and takes no
// position, nor a listing line.
void AWGAssemblerImpl::assembleAsmList(const std::vector<AsmList::Asm>& entries, AWGAssemblerListing* listing) {
  assembleRecords(
      entries,
      [](const AsmList::Asm& entry) {
        return entry.instruction.command == Assembler::EMPTY ? nullptr : &entry.instruction;
      },
      listing);
}

// The walk of assembleRecords without the words: every command but the end
// encodes to a word with its opcode in it, so the end word finishWords adds
// is missing only behind an end record.
std::uint64_t AWGAssemblerImpl::wordCount(const std::vector<AsmList::Asm>& entries) {
  std::uint64_t words = 0;
  Assembler::Command last = Assembler::EMPTY;
  for (const AsmList::Asm& entry : entries) {
    const Assembler::Command command = entry.instruction.command;
    if (!Assembler::makesWord(command)) continue;
    ++words;
    last = command;
  }
  return words != 0 && last != Assembler::END ? words + 1 : words;
}

template <typename Items, typename RecordOf>
void AWGAssemblerImpl::assembleRecords(const Items& items, RecordOf recordOf, AWGAssemblerListing* listing) {
  context_.clearSyntaxError();
  context_.setErrorCallback(
      [this](std::int32_t line, const std::string& text) { parserMessage(line, text); });
  startLabels();
  const std::size_t firstMessage = messages_.size();
  // At most one word per item and the end word: room taken once, and
  // bounded by the list.
  opcode_.clear();
  opcode_.reserve(items.size() + 1);
  std::vector<LabelledRecord> labelled;
  currentLine_ = 0;
  for (const auto& item : items) {
    const Assembler* record = recordOf(item);
    if (record == nullptr) continue;
    ++currentLine_;
    if (record->isPlain() && !isPseudoCommand(record->command)) [[likely]] {
      if (listing != nullptr) listing->addPlain(*record);
      if (keepListing_) listing_.push_back(record->str(true));
      opcode_.push_back(encodePlainOrGeneral(*record));
      continue;
    }
    takeOtherRecord(*record, listing, labelled);
  }
  encodeLabelled(labelled, firstMessage);
  finishWords();
}

// Out of line, so that the walk over the plain records stays small enough
// for the compiler to inline all that they need.
void AWGAssemblerImpl::takeOtherRecord(const Assembler& record, AWGAssemblerListing* listing,
                                       std::vector<LabelledRecord>& labelled) {
  if (listing != nullptr) listing->add(record);
  if (isPseudoCommand(record.command)) {
    takePseudoRecord(record, static_cast<std::int32_t>(opcode_.size()));
    return;
  }
  if (keepListing_) listing_.push_back(record.str(true));
  if (!record.label.empty()) {
    labelled.push_back({opcode_.size(), currentLine_, &record});
    opcode_.push_back(0);
    return;
  }
  opcode_.push_back(encodeRecord(record));
}

// A label takes the address of the next word; msg and err records are
// announced, comments dropped.
void AWGAssemblerImpl::takePseudoRecord(const Assembler& record, std::int32_t nextWord) {
  switch (record.command) {
    case Assembler::LABEL: addLabel(record.label, nextWord); break;
    case Assembler::MSG:
    case Assembler::ERR:
      std::cout << "Warning (line: " << currentLine_ << "): "
                << "contains asm print statement (msg or err)! " << '\n';
      break;
    default: break;  // a comment line is no instruction
  }
}

// The records naming a label, once every label has its address. Their
// messages go among those of the other records by line, as if the records
// had been encoded in list order.
void AWGAssemblerImpl::encodeLabelled(const std::vector<LabelledRecord>& labelled, std::size_t firstMessage) {
  const std::uint64_t lastLine = currentLine_;
  for (const LabelledRecord& entry : labelled) {
    currentLine_ = entry.line;
    std::uint32_t& word = opcode_[entry.word];
    if (!encodeJumpRecord(*entry.record, word)) word = encodeRecord(*entry.record);
  }
  currentLine_ = lastLine;
  if (!labelled.empty() && messages_.size() - firstMessage > 1) {
    std::stable_sort(messages_.begin() + static_cast<std::ptrdiff_t>(firstMessage), messages_.end(),
                     [](const Message& a, const Message& b) { return a.line < b.line; });
  }
}

// A placeholder encodes as 0; a record the short path takes as its fields
// say; any other by its operands.
inline std::uint32_t AWGAssemblerImpl::encodeRecord(const Assembler& record) {
  if (record.command == Assembler::EMPTY) return 0;  // a placeholder that reached the encoder
  if (std::uint32_t plain; encodePlainRecord(record, plain)) return plain;
  return encodeOperands(record);
}

// The operands in record order: leading immediates, dst, acc, src,
// immediates, then the label name.
std::uint32_t AWGAssemblerImpl::encodeOperands(const Assembler& record) {
  Operands operands;
  // Few records have leading immediates: testing first skips the loop's
  // set-up for the others (measured).
  if (!record.leadingImmediates.empty()) {
    for (const Immediate& imm : record.leadingImmediates) operands.addNumber(AsmOperationType::VALUE, int(imm));
    for (const AsmRegister& reg : {record.dst, record.acc, record.src}) {
      if (reg.isValid()) operands.addNumber(AsmOperationType::REG, int(reg));
    }
  } else {
    operands.addRegisters(record.dst, record.acc, record.src);
  }
  if (!record.immediates.empty()) {
    for (const Immediate& imm : record.immediates) operands.addNumber(AsmOperationType::VALUE, int(imm));
  }
  if (!record.label.empty()) {
    if (operands.full()) {
      ++operands.count;  // no word format reads it: it is only counted
    } else {
      operands.add(nameOperand(record.label.str()));
    }
  }
  return encode(record.command, operands);
}

// A plain record (Assembler::isPlain) by the short path where it can, else
// as any other.
inline std::uint32_t AWGAssemblerImpl::encodePlainOrGeneral(const Assembler& record) {
  if (record.command == Assembler::EMPTY) return 0;
  if (std::uint32_t plain; encodePlainFields(record, plain)) return plain;
  return encodeOperands(record);
}

inline bool AWGAssemblerImpl::isRegister(std::int32_t number) const {
  return number >= 0 && static_cast<std::uint64_t>(number) < deviceConstants_.registerCount;
}

// Nearly every record the code generator makes is one of these: two
// registers and a number (type 3), a register and a number (ld, branches,
// st) or two registers alone (type 3). Their word is what the general
// encoder makes of them when no check fails, so only the checks' outcome is
// tested here.
inline bool AWGAssemblerImpl::encodePlainRecord(const Assembler& record, std::uint32_t& result) const {
  if (!record.leadingImmediates.empty() || !record.label.empty() || record.immediates.size() > 1) return false;
  return encodePlainFields(record, result);
}

// The same for a record known to have no leading immediates, no label and
// at most one immediate.
inline bool AWGAssemblerImpl::encodePlainFields(const Assembler& record, std::uint32_t& result) const {
  const Assembler::Command command = record.command;
  if (command == Assembler::NOP || command == Assembler::WVFS) return false;
  std::int32_t regs[3];
  std::size_t count = 0;
  for (const AsmRegister reg : {record.dst, record.acc, record.src}) {
    regs[count] = int(reg);
    count += reg.isValid() ? 1 : 0;
  }
  const bool hasValue = !record.immediates.empty();
  const std::int64_t value = hasValue ? int(record.immediates.front()) : 0;
  const bool value20 = value >= -(std::int64_t{1} << 19) && value <= std::int64_t{kValue20.mask()};
  switch (opcodeType(command)) {
    case 1:  // ld
      if (count != 1 || !hasValue || !value20 || !isRegister(regs[0])) return false;
      result = word(command) | kRegHigh.place(regs[0]) | kValue20.place(static_cast<std::uint32_t>(value));
      return true;
    case 3:
      if (count != 2 || !isRegister(regs[0]) || !isRegister(regs[1])) return false;
      if (!hasValue) {
        result = word(command) | kRegHigh.place(regs[0]) | kRegLow.place(regs[1]);
        return true;
      }
      if (!value20 || isTwoRegisterAlu(command)) return false;
      result = word(command) | kRegHigh.place(regs[0]) | kRegLow.place(regs[1]) |
               kValue20.place(static_cast<std::uint32_t>(value));
      return true;
    case 4: {
      if (count != 1 || !hasValue || !value20 || !isRegister(regs[0])) return false;
      const std::uint32_t address = static_cast<std::uint32_t>(value) & kValue20.mask();
      const bool branch =
          command == Assembler::BRZ || command == Assembler::BRNZ || command == Assembler::BRGZ;
      if (!branch && !(command == Assembler::ST && address < deviceConstants_.userRegisterCount)) return false;
      result = word(command) | kRegLow.place(regs[0]) | kValue20.place(address);
      return true;
    }
    default:
      return false;
  }
}

// Nearly every record naming a label is a branch on one register or a
// jump. Their word is what the general encoder makes of them when the label
// is known and the register exists, so only that is tested here.
inline bool AWGAssemblerImpl::encodeJumpRecord(const Assembler& record, std::uint32_t& result) const {
  if (!record.leadingImmediates.empty() || !record.immediates.empty()) return false;
  std::int32_t reg = 0;
  std::size_t count = 0;
  for (const AsmRegister present : {record.dst, record.acc, record.src}) {
    if (present.isValid()) reg = int(present);
    count += present.isValid() ? 1 : 0;
  }
  const Assembler::Command command = record.command;
  const bool branch = command == Assembler::BRZ || command == Assembler::BRNZ || command == Assembler::BRGZ;
  if (branch ? count != 1 || !isRegister(reg) : command != Assembler::JMP || count != 0) return false;
  const std::int32_t* address = labels_.find(record.label.str());
  if (address == nullptr || *address < 0) return false;
  result = word(command) | kRegLow.place(static_cast<std::uint32_t>(reg)) |
           kValue20.place(static_cast<std::uint32_t>(*address));
  return true;
}

void AWGAssemblerImpl::startText() {
  context_.clearSyntaxError();
  context_.setErrorCallback(
      [this](std::int32_t line, const std::string& text) { parserMessage(line, text); });
  currentLine_ = 0;
}

std::unique_ptr<AsmExpression> AWGAssemblerImpl::parseLine(const std::string& line) {
  std::unique_ptr<AsmExpression> root;
  if (parseAsmLine(context_, line, root) != 0) {
    logging::detail::LogRecord(logging::Severity::error) << "asmParser error" << '\n';
    return nullptr;
  }
  return root;
}

AWGAssemblerImpl::NodePtr AWGAssemblerImpl::getAST(const std::string& line) {
  return NodePtr(parseLine(line));
}

// Every line but a label-only one becomes one word, and every line's
// messages carry its 1-based number, blank and comment lines counted.
void AWGAssemblerImpl::assembleString(const std::string& text) {
  startText();
  TokenCopies copies(context_);
  std::vector<std::unique_ptr<AsmExpression>> nodes;
  std::vector<std::uint64_t> lines;
  for (const std::string& line : splitLines(text)) {
    std::unique_ptr<AsmExpression> node = parseLine(line);
    ++currentLine_;
    if (node) {
      node->noOptimize = !context_.doOpt();
      if (node->command != Assembler::LABEL && keepListing_) listing_.push_back(line);
      nodes.push_back(std::move(node));
      lines.push_back(currentLine_);
    }
    context_.endLineComment();
  }
  assembleNodes(nodes, lines);
}

void AWGAssemblerImpl::assembleFile(const std::string& path) {
  std::string text = readSourceFile(path);
  sourceFileName_ = path;
  sourceText_ = std::move(text);
  assembleString(sourceText_);
}

// A line comment without instruction becomes a comment node (command 4), so
// that comment lines survive the way back into an instruction list.
std::vector<AWGAssemblerImpl::NodePtr> AWGAssemblerImpl::assembleStringToExpressionsVec(
    const std::string& text) {
  startText();
  std::vector<NodePtr> result;
  {
    TokenCopies copies(context_);
    for (const std::string& line : splitLines(text)) {
      NodePtr node = getAST(line);
      ++currentLine_;
      if (node) {
        if (keepListing_) listing_.push_back(line);
        node->comment = context_.lineCommentText(line);
        node->noOptimize = !context_.doOpt();
        result.push_back(std::move(node));
      } else if (context_.isLineComment()) {
        if (keepListing_) listing_.push_back(line);
        auto comment = std::make_shared<AsmExpression>();
        comment->command = Assembler::COMMENT;
        comment->comment = context_.lineCommentText(line);
        result.push_back(std::move(comment));
      }
      context_.endLineComment();
    }
  }
  if (context_.hadSyntaxError()) {
    std::cout << getReport() << '\n';
    VX_THROW(VXAWGCompilerException("Syntax error while assembling machine code"));
  }
  return result;
}

// The assembler's own image sits 128 bytes above the memory offset, unlike
// the driver's; the address wraps in 32 bits like the core's.
void AWGAssemblerImpl::writeToFile(const std::string& path) {
  if (context_.hadSyntaxError()) return;  // the words of a failed assembly are not used
  if (opcode_.empty()) VX_THROW(VXAWGCompilerException(errMsg[ErrorMessageT::emptyInput]));
  ElfWriter writer(2);
  writer.setMemoryOffset(static_cast<std::uint32_t>(memoryOffset_ + 128u));
  writer.addCode(opcode_);
  const std::string version = "VX AWG Assembler Version " + releaseVersion();
  const std::string fileName = boost::filesystem::path(sourceFileName_).filename().string();
  writer.addData(version.data(), version.size(), ".comment");
  writer.addData(fileName.data(), fileName.size(), ".filename");
  writer.addData(sourceText_.data(), sourceText_.size(), ".asm");
  opcode_.clear();
  if (!writer.writeFile(path)) {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::cannotWriteFile, path)));
  }
}

void AWGAssemblerImpl::assembleNodes(const std::vector<std::unique_ptr<AsmExpression>>& nodes,
                                     const std::vector<std::uint64_t>& lines) {
  opcode_.clear();
  startLabels();
  for (const auto& node : nodes) {
    if (node && node->label) addLabel(node->label->name, node->label->address);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    currentLine_ = i < lines.size() ? lines[i] : 0;
    if (nodes[i] && nodes[i]->command != Assembler::LABEL) opcode_.push_back(encodeNode(*nodes[i]));
  }
  finishWords();
}

void AWGAssemblerImpl::finishWords() {
  if (context_.hadSyntaxError()) {
    std::cout << getReport() << '\n';
    VX_THROW(VXAWGCompilerException("Syntax error while assembling machine code"));
  }
  if (!opcode_.empty() && opcode_.back() != 0) opcode_.push_back(0);
}

void AWGAssemblerImpl::startLabels() {
  labels_.clear();
  labelNames_.clear();
}

// The listing print names an address by its first label.
inline void AWGAssemblerImpl::addLabel(std::string_view name, std::int32_t address) {
  if (labels_.add(name, address) && keepListing_) labelNames_.emplace_back(address, name);
}

inline AWGAssemblerImpl::Operand AWGAssemblerImpl::nameOperand(std::string_view name) const {
  Operand operand{AsmOperationType::NAME, 0, false, name};
  if (const std::int32_t* address = labels_.find(name); address != nullptr && *address >= 0) {
    operand.value = *address;
    operand.resolved = true;
  }
  return operand;
}

// A parsed line: a command node (placeholders encode as 0) whose operands
// are register, value and name nodes.
std::uint32_t AWGAssemblerImpl::encodeNode(const AsmExpression& node) {
  if (node.type != AsmOperationType::CMD || node.command == Assembler::EMPTY) return 0;
  Operands operands;
  for (const auto& operand : node.operands) {
    if (operands.full()) {
      ++operands.count;
    } else if (operand->type == AsmOperationType::NAME) {
      operands.add(nameOperand(operand->name));
    } else {
      operands.add({operand->type, operand->value, false, {}});
    }
  }
  return encode(static_cast<Assembler::Command>(node.command), operands);
}

inline std::uint32_t AWGAssemblerImpl::encode(Assembler::Command command, const Operands& operands) {
  switch (opcodeType(command)) {
    case 1: return opcode1(command, operands);
    case 3: return opcode3(command, operands);
    case 4: return opcode4(command, operands);
    default: return opcode0(command, operands);
  }
}

// end (and msg, err on the text road): no operands.
std::uint32_t AWGAssemblerImpl::opcode0(Assembler::Command command, const Operands& operands) {
  if (operands.count == 0) return word(command);
  refuseCount(*this, ErrorMessageT::instructionArgumentCount, command, 0, 0);
  return 0;
}

// ld: register, address.
inline std::uint32_t AWGAssemblerImpl::opcode1(Assembler::Command command, const Operands& operands) {
  if (operands.count < 2) {
    refuseCount(*this, ErrorMessageT::instructionArgumentCount, command, 1, 2);
    return 0;
  }
  return word(command) | kRegHigh.place(getReg(operands.at(0), 1, 1)) |
         kValue20.place(getVal(operands.at(1), kValue20.bits, 1, 1));
}

// Waveform, ALU and wtrig words: two registers and, with three operands, a
// 20-bit value; wvfs carries its dummy flag in bit 24 instead of bit 0.
inline std::uint32_t AWGAssemblerImpl::opcode3(Assembler::Command command, const Operands& operands) {
  if (command == Assembler::NOP) return kNopWord;
  const std::size_t n = operands.count;
  if (n < 2) {
    refuseCount(*this, ErrorMessageT::instructionTooFewArguments, command, 3, 2, n);
    return 0;
  }
  if (isTwoRegisterAlu(command) && n != 2) {
    errorMessage(errMsg[ErrorMessageT::registerOperationArgumentCount]);
  }
  if (n == 3) {
    const Operand* a0 = operands.at(0);
    const std::uint32_t top =
        command == Assembler::WVFS
            ? kWvfsTop | kDummyFlag.place(getVal(a0, kDummyFlag.bits, 3, 1,
                                                 ErrorMessageT::opcodeRegisterNotGiven))
            : word(command) | kRegHigh.place(getReg(a0, 3, 1));
    return top | kRegLow.place(getReg(operands.at(1), 3, 2)) |
           kValue20.place(getVal(operands.at(2), kValue20.bits, 3, 1));
  }
  return word(command) | kRegHigh.place(getReg(operands.at(0), 3, 1)) |
         kRegLow.place(getReg(operands.at(1), 3, 1, ErrorMessageT::opcodeValueNotGiven));
}

// The 0xF group: bare words, one operand, or a register and a value.
inline std::uint32_t AWGAssemblerImpl::opcode4(Assembler::Command command, const Operands& operands) {
  switch (operands.count) {
    case 0:
      if (isBareType4(command)) return word(command);
      refuseCount(*this, ErrorMessageT::instructionTooFewArguments, command, 4, 1, 0);
      return 0;
    case 1: return opcode4Unary(command, operands);
    case 2: return opcode4Binary(command, operands);
    default:
      refuseCount(*this, ErrorMessageT::instructionArgumentCount, command, 4, 2);
      return word(command);
  }
}

std::uint32_t AWGAssemblerImpl::opcode4Unary(Assembler::Command command, const Operands& operands) {
  const Operand* a0 = operands.at(0);
  switch (command) {
    case Assembler::CWVF: return word(command) | kCwvfValue.place(getVal(a0, kCwvfValue.bits, 4, 1));
    case Assembler::ST:
    case Assembler::CWVFR: return word(command) | kRegLow.place(getReg(a0, 4, 1));
    case Assembler::WTRIGI: return word(command) | kWtrigiValue.place(getVal(a0, kWtrigiValue.bits, 4, 1));
    case Assembler::JMP: return word(command) | kValue20.place(getVal(a0, kValue20.bits, 4, 1));
    default:
      refuseCount(*this, ErrorMessageT::instructionArgumentCount, command, 4, 2);
      return 0;
  }
}

// Branches and st check their operands; the other words of the group leave a
// missing operand's field 0 silently. st refuses addresses beyond the user
// registers.
inline std::uint32_t AWGAssemblerImpl::opcode4Binary(Assembler::Command command, const Operands& operands) {
  const Operand* a0 = operands.at(0);
  const Operand* a1 = operands.at(1);
  switch (command) {
    case Assembler::BRZ:
    case Assembler::BRNZ:
    case Assembler::BRGZ:
      return word(command) | kRegLow.place(getReg(a0, 4, 1)) |
             kValue20.place(getVal(a1, kValue20.bits, 4, 1));
    case Assembler::ST: {
      std::uint32_t result = word(command) | kRegLow.place(getReg(a0, 4, 1));
      const std::uint32_t address = getVal(a1, kValue20.bits, 4, 1);
      if (address < deviceConstants_.userRegisterCount) {
        result |= kValue20.place(address);
      } else {
        refuseUserRegister(*this, deviceConstants_.userRegisterCount);
      }
      return result;
    }
    default:
      return word(command) | (a0 ? kRegLow.place(getReg(*a0)) : 0) |
             (a1 ? kValue20.place(getVal(*a1, kValue20.bits)) : 0);
  }
}

inline std::uint32_t AWGAssemblerImpl::getReg(const Operand* operand, int opcodeType, int position,
                                       ErrorMessageT missing) {
  if (operand == nullptr) {
    refuseMissing(missing, opcodeType, position);
    return 0;
  }
  return getReg(*operand);
}

inline std::uint32_t AWGAssemblerImpl::getVal(const Operand* operand, unsigned bits, int opcodeType,
                                       int position, ErrorMessageT missing) {
  if (operand == nullptr) {
    refuseMissing(missing, opcodeType, position);
    return 0;
  }
  return getVal(*operand, bits);
}

inline std::uint32_t AWGAssemblerImpl::getReg(const Operand& operand) {
  if (operand.type == AsmOperationType::REG && operand.value >= 0 &&
      static_cast<std::uint64_t>(operand.value) < deviceConstants_.registerCount) {
    return static_cast<std::uint32_t>(operand.value);
  }
  refuseRegister(operand);
  return 0;
}

// A value fits a b-bit field when it is a b-bit two's-complement number or a
// b-bit unsigned one: -2^(b-1) <= n <= 2^b - 1. Label addresses are masked.
inline std::uint32_t AWGAssemblerImpl::getVal(const Operand& operand, unsigned bits) {
  const Field field{0, bits};
  if (operand.type == AsmOperationType::VALUE) {
    const std::int64_t n = operand.value;
    const std::int64_t lowest = -(std::int64_t{1} << (bits - 1));
    if (n >= lowest && n <= static_cast<std::int64_t>(field.mask())) {
      return static_cast<std::uint32_t>(n) & field.mask();
    }
  } else if (operand.type == AsmOperationType::NAME && operand.resolved) {
    return static_cast<std::uint32_t>(operand.value) & field.mask();
  }
  refuseValue(operand, bits);
  return 0;
}

// The messages live apart from the checks, so that the checks of every
// operand stay short.
void AWGAssemblerImpl::refuseMissing(ErrorMessageT missing, int opcodeType, int position) {
  errorMessage(ErrorMessages::format(missing, opcodeType, position));
}

void AWGAssemblerImpl::refuseRegister(const Operand& operand) {
  errorMessage(errMsg[operand.type != AsmOperationType::REG ? ErrorMessageT::expectedRegisterArgument
                                                            : ErrorMessageT::registerDoesNotExist]);
}

void AWGAssemblerImpl::refuseValue(const Operand& operand, unsigned bits) {
  switch (operand.type) {
    case AsmOperationType::VALUE:
      errorMessage(ErrorMessages::format(ErrorMessageT::valueOutOfRangeForBits,
                                         std::int64_t{operand.value}, bits));
      break;
    case AsmOperationType::NAME:
      errorMessage(ErrorMessages::format(ErrorMessageT::labelNotFound, std::string(operand.name)));
      break;
    default: errorMessage(errMsg[ErrorMessageT::expectedValueArgument]); break;
  }
}

void AWGAssemblerImpl::errorMessage(const std::string& text) { parserMessage(currentLine_, text); }

void AWGAssemblerImpl::parserMessage(std::uint64_t line, const std::string& text) {
  messages_.push_back({line, text});
  context_.setSyntaxError();
}

std::string AWGAssemblerImpl::getReport() const {
  std::string report;
  for (const Message& m : messages_) {
    report += "Assembler Error (line: " + std::to_string(m.line) + "): " + m.text + "\n";
  }
  return report;
}

// Each address: its first label, then address, word and listing line in
// 8-digit hex; a trailing end word beyond the listing prints as "end".
void AWGAssemblerImpl::printOpcode(std::ostream& out, std::int32_t offset) const {
  std::unordered_map<std::int32_t, const std::string*> firstLabel;
  for (const auto& [address, name] : labelNames_) firstLabel.try_emplace(address, &name);
  for (std::size_t i = 0; i < opcode_.size(); ++i) {
    const auto address = static_cast<std::int32_t>(i);
    if (const auto label = firstLabel.find(address); label != firstLabel.end()) {
      out << *label->second << '\n';
    }
    // Unsigned, so an offset near the top of the range wraps instead of overflowing.
    const std::uint32_t shown = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(offset);
    const std::string prefix = hex8(shown) + ": " + hex8(opcode_[i]) + " ";
    if (i < listing_.size()) {
      out << prefix << listing_[i] << '\n';
    } else if (opcode_[i] == 0) {
      out << prefix << "\tend\n";
    }
  }
}

// ---------------------------------------------------------------------------
// Label table

void AWGAssemblerImpl::LabelTable::clear() {
  slots_.clear();
  count_ = 0;
}

inline std::size_t AWGAssemblerImpl::LabelTable::slotOf(std::string_view name, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].used && (slots_[slot].hash != hash || slots_[slot].name != name)) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

// Grows the table fourfold, keeping it at most half full: a program of many
// labels rehashes its names a few times only.
void AWGAssemblerImpl::LabelTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 4, Slot{});
  for (const Slot& entry : old) {
    if (entry.used) slots_[slotOf(entry.name, entry.hash)] = entry;
  }
}

inline bool AWGAssemblerImpl::LabelTable::add(std::string_view name, std::int32_t address) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::size_t hash = hashName(name);
  Slot& slot = slots_[slotOf(name, hash)];
  if (slot.used) return false;
  slot = {name, hash, address, true};
  ++count_;
  return true;
}

inline const std::int32_t* AWGAssemblerImpl::LabelTable::find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[slotOf(name, hashName(name))];
  return slot.used ? &slot.address : nullptr;
}

}  // namespace vexor
