#pragma once
// The encoder behind AWGAssembler: label resolution and one word-format
// routine per opcode type, with the word fields defined once in the .cpp.

#include "asm/AsmExpression.h"
#include "asm/AsmParserContext.h"
#include "foundation/ErrorMessages.h"
#include "ir/Assembler.h"

#include <boost/bimap.hpp>
#include <boost/bimap/multiset_of.hpp>
#include <boost/bimap/set_of.hpp>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vexor {

struct DeviceConstants;

class AWGAssemblerImpl {
 public:
  struct Message {
    std::uint64_t line;
    std::string text;
  };

  using NodePtr = std::shared_ptr<AsmExpression>;
  // Label names (unique, by name) to word addresses (several names may share
  // one; among equal addresses in insertion order).
  using LabelMap = boost::bimap<boost::bimaps::set_of<std::string>,
                                boost::bimaps::multiset_of<std::int32_t>>;

  explicit AWGAssemblerImpl(const DeviceConstants& deviceConstants);

  void assembleAsmList(const std::vector<Assembler>& records);
  void assembleString(const std::string& text);
  void assembleFile(const std::string& path);
  std::vector<NodePtr> assembleStringToExpressionsVec(const std::string& text);
  // The node of one line; empty when the line holds no instruction, label
  // or placeholder, or does not parse.
  NodePtr getAST(const std::string& line);
  void writeToFile(const std::string& path);
  // Enters the labels, encodes every node but label lines, and fails with
  // the report when any message was raised.
  void assembleExpressions(const std::vector<NodePtr>& nodes,
                           const std::vector<std::uint64_t>& lines);

  const std::vector<std::uint32_t>& getOpcode() const { return opcode_; }
  std::string getReport() const;
  void printOpcode(std::ostream& out, std::int32_t offset) const;
  void setMemoryOffset(std::uint32_t offset) { memoryOffset_ = offset; }
  const LabelMap& labels() const { return labels_; }

  // The word of one command node; 0 for anything else and for placeholders.
  std::uint32_t evaluate(const AsmExpression& node);

  void errorMessage(const std::string& text);
  void parserMessage(std::uint64_t line, const std::string& text);

 private:
  std::uint32_t opcode0(Assembler::Command command, const AsmExpression& node);
  std::uint32_t opcode1(Assembler::Command command, const AsmExpression& node);
  std::uint32_t opcode3(Assembler::Command command, const AsmExpression& node);
  std::uint32_t opcode4(Assembler::Command command, const AsmExpression& node);
  std::uint32_t opcode4Unary(Assembler::Command command, const AsmExpression& node);
  std::uint32_t opcode4Binary(Assembler::Command command, const AsmExpression& node);

  // Register number of a register node (below the register count). A slot
  // without a node raises `missing` (opcode type, position among its kind).
  std::uint32_t getReg(const NodePtr& operand, int opcodeType, int position,
                       ErrorMessageT missing = ErrorMessageT::opcodeRegisterNotGiven);
  // A value node or a label name as a field of the given width.
  std::uint32_t getVal(const NodePtr& operand, unsigned bits, int opcodeType, int position,
                       ErrorMessageT missing = ErrorMessageT::opcodeValueNotGiven);
  std::uint32_t getReg(const NodePtr& operand);
  std::uint32_t getVal(const NodePtr& operand, unsigned bits);

  // Starts a text: line 1 for the parser, line 0 for the encoder, no
  // error, and parser errors going to the message list.
  void startText();

  const DeviceConstants& deviceConstants_;
  std::string sourceFileName_;
  std::string sourceText_;
  std::vector<std::uint32_t> opcode_;
  std::uint32_t memoryOffset_ = 0;
  std::uint64_t currentLine_ = 0;
  std::vector<std::string> listing_;
  std::vector<Message> messages_;
  LabelMap labels_;
  AsmParserContext context_;
};

}  // namespace vexor
