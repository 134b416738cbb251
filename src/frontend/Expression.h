#pragma once
// The syntax tree of a Kadl program: one Expression per node, built bottom-up
// by the parser through the builder functions below.

#include "frontend/ChildList.h"
#include "frontend/VarType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

struct KadlParserContext;
template <typename Node>
class NodeArena;

enum class EOperationType : std::uint8_t {
  eCOMMAND = 0,
  eFUNCTION = 1,
  eFUNCTIONCALL = 2,
  eVARIABLE = 3,
  eOPERATOR = 4,
  eARRAY = 5,
  eARGLIST = 6,
  eDECLLIST = 7,
  ePARAMLIST = 8,
  eSTMTLIST = 9,
  eLABEL = 10,  // no builder creates it
  eVARIABLETYPE = 11,
  eVALUE = 12,
};
// Each enumeration's count sizes the tables indexed by it (its last
// enumerator + 1): a new enumerator goes last and moves its count along.
inline constexpr std::size_t kOperationTypeCount = static_cast<std::size_t>(EOperationType::eVALUE) + 1;

enum class EValueCategory : std::uint8_t {
  eNOVALUECATEGORY = 0,
  eLVALUE = 1,  // left operand of an assignment
  eRVALUE = 2,  // literal values and function calls
};
inline constexpr std::size_t kValueCategoryCount = static_cast<std::size_t>(EValueCategory::eRVALUE) + 1;

enum class EDirection : std::uint8_t {
  eIN = 0,
  eOUT = 1,
  eINOUT = 2,
};
inline constexpr std::size_t kDirectionCount = static_cast<std::size_t>(EDirection::eINOUT) + 1;

enum class EOperator : std::uint8_t {
  eADD = 0,      // +
  eSUB = 1,      // -
  eMUL = 2,      // *
  eDIV = 3,      // /
  eMOD = 4,      // %
  eRSHIFT = 5,   // >>
  eLSHIFT = 6,   // <<
  eGT = 7,       // >
  eLT = 8,       // <
  eLE = 9,       // <=
  eGE = 10,      // >=
  eEQ = 11,      // ==
  eNE = 12,      // !=
  eINC = 13,     // ++
  eDEC = 14,     // --
  eBITAND = 15,  // &
  eBITOR = 16,   // |
  eBITXOR = 17,  // ^
  eLOGAND = 18,  // &&
  eLOGOR = 19,   // ||
  eASSIGN = 20,  // =
  eNOOP = 21,    // no operator
};
inline constexpr std::size_t kOperatorCount = static_cast<std::size_t>(EOperator::eNOOP) + 1;

enum class ECommandType : std::uint8_t {
  eIF = 0,
  eIFELSE = 1,
  eSWITCH = 2,
  eCASE = 3,
  eFOR = 4,
  eWHILE = 5,
  eDOWHILE = 6,
  eREPEAT = 7,
  eCONDEXPR = 8,
  eCONTINUE = 9,
  eBREAK = 10,
  eRETURN = 11,
  eNEG = 12,  // unary minus
  ePOS = 13,  // unary plus
  eINV = 14,  // bitwise complement
  eNOT = 15,  // logical not
  eNOCMD = 16,
};
inline constexpr std::size_t kCommandTypeCount = static_cast<std::size_t>(ECommandType::eNOCMD) + 1;

// The small fields lie together in front (their enumerations are a byte
// each): a parse makes a node for nearly every token, and a smaller node is
// fewer bytes to set and fewer cache lines to walk later.
struct Expression {
  int line = 0;
  EOperationType kind = EOperationType::eCOMMAND;
  EValueCategory category = EValueCategory::eNOVALUECATEGORY;
  EOperator op = EOperator::eNOOP;
  ECommandType command = ECommandType::eNOCMD;
  EDirection direction = EDirection::eINOUT;

 private:
  // Whether this node is the root that finishTree hands out, which owns its
  // tree's storage (see TreeRoot in Expression.cpp). A copy of a node is
  // never such a root, so the mark is not copied. It fills a gap between the
  // fields around it.
  struct RootMark {
    bool set = false;
    RootMark() noexcept = default;
    RootMark(const RootMark&) noexcept {}
    RootMark& operator=(const RootMark&) noexcept { return *this; }
  };
  RootMark root_;
  friend struct TreeRoot;
  friend std::shared_ptr<Expression> adoptExpression(Expression* node);

 public:
  VarType type = VarType::eNOTYPE;
  double value = 0.0;
  std::string name;
  ChildList children;  // an entry may be empty

  // Provided rather than defaulted: a node made as `Expression()` (as the
  // tree's storage makes every node) would otherwise be zero-filled whole
  // before its members take their defaults, which cost a builder about a
  // fifth of its work.
  Expression() noexcept {}
  // A node with the given name, built in place: cheaper than assigning it to
  // the empty name of a new node.
  explicit Expression(std::string_view text) : name(text) {}

  // The child at `index`, or an empty pointer where the node has fewer
  // children (an optional part left out, such as a for loop's step).
  const std::shared_ptr<Expression>& child(std::size_t index) const {
    return index < children.size() ? children[index] : noChild;
  }

  // The parts of the shapes the builders below make, by name. Each reads the
  // child its builder puts there for this node's command or kind.
  // Operators and arrays: [left, right] (an array's base and index).
  const std::shared_ptr<Expression>& left() const { return child(0); }
  const std::shared_ptr<Expression>& right() const { return child(1); }
  // if, if-else, ?:, while, do-while: the condition first; for: second.
  const std::shared_ptr<Expression>& condition() const { return child(isFor() ? 1 : 0); }
  // if, if-else (the then branch), while, do-while, repeat, switch (the case
  // list), case (its statement): second; for: fourth; function: third.
  const std::shared_ptr<Expression>& body() const {
    if (kind == EOperationType::eFUNCTION) return child(2);
    return child(isFor() ? 3 : 1);
  }
  // if-else and ?:: the third child.
  const std::shared_ptr<Expression>& elseBranch() const { return child(2); }
  // ?:: the value when true (the second child).
  const std::shared_ptr<Expression>& ifTrue() const { return child(1); }
  // for: [init, condition, step, body].
  const std::shared_ptr<Expression>& loopInit() const { return child(0); }
  const std::shared_ptr<Expression>& loopStep() const { return child(2); }
  // repeat: [count, body]; switch: [selector, case list]; case: [value,
  // statement], the value empty for "default".
  const std::shared_ptr<Expression>& repeatCount() const { return child(0); }
  const std::shared_ptr<Expression>& selector() const { return child(0); }
  const std::shared_ptr<Expression>& caseValue() const { return child(0); }
  // Function calls: [callee, argument list]; functions: [head, parameter
  // list, body, return type].
  const std::shared_ptr<Expression>& callee() const { return child(0); }
  const std::shared_ptr<Expression>& arguments() const { return child(1); }
  const std::shared_ptr<Expression>& head() const { return child(0); }
  const std::shared_ptr<Expression>& parameters() const { return child(1); }
  const std::shared_ptr<Expression>& returnType() const { return child(3); }

  // Releases the subtree without recursion, so that a tree as deep as a long
  // program (a left-recursive chain of a million terms) cannot exhaust the
  // native stack.
  ~Expression();

  // Whether the destructor has anything to release: a name or a child list
  // too long to live inside the node, a child this node owns, or (for a
  // tree's root) the tree's storage. The builders tell the storage of a
  // parsed tree about a node before it takes any of these, and the storage
  // destroys those nodes only: nearly all nodes hold nothing (their links
  // own nothing).
  bool holdsResources() const noexcept {
    const auto* text = name.data();
    const auto* inside = reinterpret_cast<const char*>(&name);
    const std::less<const char*> before;
    if (before(text, inside) || !before(text, inside + sizeof(name))) return true;
    if (children.onHeap() || root_.set) return true;
    for (const std::shared_ptr<Expression>& child : children)
      if (child.use_count() != 0) return true;
    return false;
  }

 private:
  bool isFor() const { return kind == EOperationType::eCOMMAND && command == ECommandType::eFOR; }

  // What child() answers for a part the node lacks.
  static const std::shared_ptr<Expression> noChild;
};

// Shared ownership of a root from finishTree (or a node made by new); null
// gives an empty pointer.
std::shared_ptr<Expression> adoptExpression(Expression* node);

// Builders. Each makes one node in the storage of the context's tree, stamped
// with the context's current line, and links its child nodes (of the same
// tree) below it; any child may be null. A node of a tree lives as long as
// the tree's root, which finishTree hands out; links between nodes of one
// tree hold no ownership count.
Expression* createValue(KadlParserContext& ctx, double value);
Expression* createString(KadlParserContext& ctx, const char* text);
Expression* createVariable(KadlParserContext& ctx, const char* identifier);
Expression* createVariableType(KadlParserContext& ctx, VarType type);
Expression* createOperator(KadlParserContext& ctx, Expression* left, Expression* right,
                           EOperator op);
// target op= value: [copy of target sharing its children, target op value].
Expression* createAssignOperator(KadlParserContext& ctx, Expression* target,
                                 Expression* value, EOperator op);
Expression* createArray(KadlParserContext& ctx, Expression* base, Expression* index);
// Extend `list` in place when it is a list of the same kind, else start a new
// two-element list [list, item].
Expression* createOrAppendArgList(KadlParserContext& ctx, Expression* list, Expression* item);
Expression* createOrAppendDeclList(KadlParserContext& ctx, Expression* list, Expression* item);
Expression* createOrAppendParamList(KadlParserContext& ctx, Expression* list,
                                    Expression* item);
Expression* createOrAppendStmtList(KadlParserContext& ctx, Expression* list, Expression* item);
Expression* createFunctionCall(KadlParserContext& ctx, Expression* callee,
                               Expression* arguments);
// [head with only the callee, parameters, body, return type].
Expression* createFunction(KadlParserContext& ctx, Expression* declarator, Expression* body,
                           Expression* returnType);
Expression* createCommand(KadlParserContext& ctx, ECommandType command,
                          std::initializer_list<Expression*> children);
Expression* createIf(KadlParserContext& ctx, Expression* condition, Expression* statement);
Expression* createIfElse(KadlParserContext& ctx, Expression* condition, Expression* thenStmt,
                         Expression* elseStmt);
Expression* createSwitch(KadlParserContext& ctx, Expression* selector, Expression* body);
// value is null for "default"; a case with a statement is stamped one line
// above the current one.
Expression* createCase(KadlParserContext& ctx, Expression* value, Expression* statement);
Expression* createCondExpression(KadlParserContext& ctx, Expression* condition,
                                 Expression* ifTrue, Expression* ifFalse);
Expression* createFor(KadlParserContext& ctx, Expression* init, Expression* condition,
                      Expression* step, Expression* body);
Expression* createWhile(KadlParserContext& ctx, Expression* condition, Expression* body);
Expression* createDoWhile(KadlParserContext& ctx, Expression* condition, Expression* body);
Expression* createRepeat(KadlParserContext& ctx, Expression* count, Expression* body);
// Copies the type of typeNode onto target (onto each element of a
// declaration list).
Expression* addVariableType(KadlParserContext& ctx, Expression* target, Expression* typeNode);

// The root of the context's tree as a node of its own that owns the storage
// of every node made so far, ready for adoptExpression; the context starts a
// new tree. Null for a null root, whose tree is released.
Expression* finishTree(KadlParserContext& ctx, Expression* root);

// Deep copy; an empty pointer (or child) stays empty. Works without recursion.
std::shared_ptr<Expression> copyExpression(const std::shared_ptr<Expression>& source);

// Printed names; a value outside the enumeration prints as "".
std::string str(EOperationType value);
std::string str(EValueCategory value);
std::string str(EDirection value);
std::string str(EOperator value);
std::string str(ECommandType value);

}  // namespace vexor
