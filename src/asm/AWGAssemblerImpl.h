#pragma once
// The encoder behind AWGAssembler: label resolution and one word-format
// routine per opcode type, with the word fields defined once in the .cpp.
// Instruction records and parsed text lines both become the same small
// operand view, which the one encoder reads; a record is encoded straight
// from its fields.

#include "asm/AsmExpression.h"
#include "asm/AsmParserContext.h"
#include "foundation/ErrorMessages.h"
#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor {

class AWGAssemblerListing;
struct DeviceConstants;

class AWGAssemblerImpl {
 public:
  struct Message {
    std::uint64_t line;
    std::string text;
  };

  using NodePtr = std::shared_ptr<AsmExpression>;

  // One operand as the encoder reads it. A name carries the address its label
  // resolved to, or none. No member initialisers: the slots of an operand
  // list beyond its count are never read, so they are left unwritten. Only
  // a name operand sets and reads `resolved` and `name` (a plain pointer):
  // the registers and numbers of every record are made with two stores.
  struct Operand {
    AsmOperationType type;
    std::int32_t value;        // register number, number, or the label's address
    bool resolved;             // a name whose label has an address
    std::string_view name;     // the text of a name
  };

  // The operands of one instruction: how many there are and the first three,
  // which are all that any word format reads.
  struct Operands {
    std::size_t count = 0;
    std::array<Operand, 3> first;
    bool full() const { return count >= first.size(); }
    void add(const Operand& operand) {
      if (!full()) first[count] = operand;
      ++count;
    }
    // A register or number: only its kind and value are written, as only
    // those are read of it.
    void addNumber(AsmOperationType type, std::int32_t value) {
      if (!full()) {
        first[count].type = type;
        first[count].value = value;
      }
      ++count;
    }
    // The present ones of three registers, into an empty list: three slots
    // hold them all, so each is stored unconditionally and counted when
    // present, without a branch.
    void addRegisters(AsmRegister a, AsmRegister b, AsmRegister c) {
      for (const AsmRegister reg : {a, b, c}) {
        first[count].type = AsmOperationType::REG;
        first[count].value = int(reg);
        count += reg.isValid() ? 1 : 0;
      }
    }
    // The operand at position i; null beyond the last.
    const Operand* at(std::size_t i) const { return i < count && i < first.size() ? &first[i] : nullptr; }
  };

  // Label names to word addresses in one open-addressed table. A name keeps
  // its first address. The names are views: the records or lines they come
  // from outlive the encoding.
  class LabelTable {
   public:
    void clear();
    // False when the name is already in the table.
    inline bool add(std::string_view name, std::int32_t address);
    // The address of the name; null when it has none.
    inline const std::int32_t* find(std::string_view name) const;

   private:
    // The name's hash is kept, so that growing the table hashes no name
    // again.
    struct Slot {
      std::string_view name;
      std::size_t hash = 0;
      std::int32_t address = 0;
      bool used = false;
    };
    [[gnu::always_inline]] inline std::size_t slotOf(std::string_view name, std::size_t hash) const;
    void grow();

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
  };

  explicit AWGAssemblerImpl(const DeviceConstants& deviceConstants);

  void assembleAsmList(const std::vector<Assembler>& records);
  void assembleAsmList(const std::vector<AsmList::Asm>& entries, AWGAssemblerListing* listing = nullptr);
  static std::uint64_t wordCount(const std::vector<AsmList::Asm>& entries);
  void assembleString(const std::string& text);
  void assembleFile(const std::string& path);
  std::vector<NodePtr> assembleStringToExpressionsVec(const std::string& text);
  // The node of one line; empty when the line holds no instruction, label
  // or placeholder, or does not parse.
  NodePtr getAST(const std::string& line);
  void writeToFile(const std::string& path);

  const std::vector<std::uint32_t>& getOpcode() const { return opcode_; }
  std::string getReport() const;
  void printOpcode(std::ostream& out, std::int32_t offset) const;
  void setMemoryOffset(std::uint32_t offset) { memoryOffset_ = offset; }
  void keepListing(bool keep) { keepListing_ = keep; }

  // The word of one instruction from its operands; problems become messages
  // of the current line.
  [[gnu::always_inline]] inline std::uint32_t encode(Assembler::Command command, const Operands& operands);

  void errorMessage(const std::string& text);
  void parserMessage(std::uint64_t line, const std::string& text);

 private:
  // The members marked inline run for every word or operand. They are
  // defined in the .cpp, the only place that calls them: an inline member can
  // be inlined there, which a shared library's visible function cannot.

  // Enters the labels of the parsed lines, encodes every line but label-only
  // ones, and fails with the report when any message was raised.
  // The record walk of both lists: `recordOf` gives an item's record, or
  // null for an item that is none; every record's line goes to `listing`
  // when given.
  template <typename Items, typename RecordOf>
  void assembleRecords(const Items& items, RecordOf recordOf, AWGAssemblerListing* listing);
  // A record naming a label, its word left to fill: where, and the line
  // its messages carry.
  struct LabelledRecord {
    std::size_t word;
    std::uint64_t line;
    const Assembler* record;
  };
  // Every record but a plain instruction (Assembler::isPlain): labels,
  // messages, comments, records naming a label or holding more operands.
  [[gnu::noinline]] void takeOtherRecord(const Assembler& record, AWGAssemblerListing* listing,
                                         std::vector<LabelledRecord>& labelled);
  void takePseudoRecord(const Assembler& record, std::int32_t nextWord);
  // Fills the words of the labelled records; the messages raised since
  // `firstMessage` are put in line order.
  void encodeLabelled(const std::vector<LabelledRecord>& labelled, std::size_t firstMessage);
  void assembleNodes(const std::vector<std::unique_ptr<AsmExpression>>& nodes,
                     const std::vector<std::uint64_t>& lines);
  std::unique_ptr<AsmExpression> parseLine(const std::string& line);
  std::uint32_t encodeNode(const AsmExpression& node);
  // Inlined into each record walk, which calls it for every word.
  [[gnu::always_inline]] inline std::uint32_t encodeRecord(const Assembler& record);
  // The word of any record by the general word formats, from the operands
  // in record order. Out of line: few records need it.
  std::uint32_t encodeOperands(const Assembler& record);
  // The word of a record of registers and one number whose form and
  // operands the checks of the word formats would all pass, read straight
  // from its fields; false for any other record, which the general encoder
  // then takes with its messages.
  [[gnu::always_inline]] inline bool encodePlainRecord(const Assembler& record, std::uint32_t& result) const;
  [[gnu::always_inline]] inline bool encodePlainFields(const Assembler& record, std::uint32_t& result) const;
  [[gnu::always_inline]] inline std::uint32_t encodePlainOrGeneral(const Assembler& record);
  // The word of a branch on one register or a jump to a known label, read
  // straight from its fields; false for any other record.
  inline bool encodeJumpRecord(const Assembler& record, std::uint32_t& result) const;
  // True when the register number fits the core's registers.
  inline bool isRegister(std::int32_t number) const;
  inline Operand nameOperand(std::string_view name) const;
  // A new label map and, for the listing print, no label names yet.
  void startLabels();
  inline void addLabel(std::string_view name, std::int32_t address);
  // Fails with the report when a message was raised; else ends the words
  // with an end word when they do not end with one.
  void finishWords();

  std::uint32_t opcode0(Assembler::Command command, const Operands& operands);
  [[gnu::always_inline]] inline std::uint32_t opcode1(Assembler::Command command, const Operands& operands);
  [[gnu::always_inline]] inline std::uint32_t opcode3(Assembler::Command command, const Operands& operands);
  [[gnu::always_inline]] inline std::uint32_t opcode4(Assembler::Command command, const Operands& operands);
  std::uint32_t opcode4Unary(Assembler::Command command, const Operands& operands);
  [[gnu::always_inline]] inline std::uint32_t opcode4Binary(Assembler::Command command, const Operands& operands);

  // Register number of a register operand (below the register count). A slot
  // without an operand raises `missing` (opcode type, position among its kind).
  // Their refusals are kept apart, so that the checks stay short.
  [[gnu::always_inline]] inline std::uint32_t getReg(const Operand* operand, int opcodeType, int position,
                              ErrorMessageT missing = ErrorMessageT::opcodeRegisterNotGiven);
  // A value or a label name as a field of the given width.
  [[gnu::always_inline]] inline std::uint32_t getVal(const Operand* operand, unsigned bits, int opcodeType, int position,
                              ErrorMessageT missing = ErrorMessageT::opcodeValueNotGiven);
  [[gnu::always_inline]] inline std::uint32_t getReg(const Operand& operand);
  [[gnu::always_inline]] inline std::uint32_t getVal(const Operand& operand, unsigned bits);
  // The message of a missing operand, and of one that getReg or getVal
  // refuses.
  [[gnu::cold, gnu::noinline]] void refuseMissing(ErrorMessageT missing, int opcodeType, int position);
  [[gnu::cold, gnu::noinline]] void refuseRegister(const Operand& operand);
  [[gnu::cold, gnu::noinline]] void refuseValue(const Operand& operand, unsigned bits);

  // Starts a text: line 1 for the parser, line 0 for the encoder, no
  // error, and parser errors going to the message list.
  void startText();

  const DeviceConstants& deviceConstants_;
  std::string sourceFileName_;
  std::string sourceText_;
  std::vector<std::uint32_t> opcode_;
  std::uint32_t memoryOffset_ = 0;
  std::uint64_t currentLine_ = 0;
  // Listing lines and label names serve only printOpcode; the driver asks
  // for them only when it prints.
  bool keepListing_ = true;
  std::vector<std::string> listing_;
  std::vector<std::pair<std::int32_t, std::string>> labelNames_;
  std::vector<Message> messages_;
  LabelTable labels_;
  AsmParserContext context_;
};

}  // namespace vexor
