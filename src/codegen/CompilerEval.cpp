// The evaluation dispatch: every syntax-tree node enters through evaluate,
// which guards the nesting depth, polls the cancel callback, records the
// node's line and dispatches on the node kind through the tables below.
#include "codegen/Compiler.h"

#include "codegen/EvalListBuilder.h"
#include "ir/NodeChain.h"
#include "eval/AsmCommands.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/StackGuard.h"
#include "frontend/Expression.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace vexor {

const Compiler::KindTable Compiler::nodeEvaluators = std::to_array<NodeEvaluator>({
    &Compiler::evalCommand,       // eCOMMAND
    &Compiler::evalFunction,      // eFUNCTION
    &Compiler::evalFunctionCall,  // eFUNCTIONCALL
    &Compiler::evalVariable,      // eVARIABLE
    &Compiler::evalOperation,     // eOPERATOR
    &Compiler::evalArray,         // eARRAY
    &Compiler::evalArgList,       // eARGLIST
    &Compiler::evalDeclList,      // eDECLLIST
    nullptr,                      // ePARAMLIST
    &Compiler::evalStmtList,      // eSTMTLIST
    &Compiler::evalLabel,         // eLABEL
    &Compiler::evalTypeNode,      // eVARIABLETYPE
    &Compiler::evalLiteral,       // eVALUE
});

// What may stand as a statement. A block inside a block counts against the
// nesting limit like any other evaluation.
const Compiler::KindTable Compiler::statementEvaluators = std::to_array<NodeEvaluator>({
    &Compiler::evalCommand,       // eCOMMAND
    &Compiler::evalFunction,      // eFUNCTION
    &Compiler::evalFunctionCall,  // eFUNCTIONCALL
    &Compiler::evalVariable,      // eVARIABLE
    &Compiler::evalOperation,     // eOPERATOR
    nullptr,                      // eARRAY
    nullptr,                      // eARGLIST
    &Compiler::evalDeclList,      // eDECLLIST
    nullptr,                      // ePARAMLIST
    &Compiler::evalNestedBlock,   // eSTMTLIST
    nullptr,                      // eLABEL
    nullptr,                      // eVARIABLETYPE
    nullptr,                      // eVALUE
});

const std::array<Compiler::NodeEvaluator, kCommandTypeCount> Compiler::commandEvaluators = std::to_array<NodeEvaluator>({
    &Compiler::evalIf,                 // eIF
    &Compiler::evalIfElse,             // eIFELSE
    &Compiler::evalSwitch,             // eSWITCH
    &Compiler::evalCaseOutsideSwitch,  // eCASE
    &Compiler::evalFor,                // eFOR
    &Compiler::evalWhile,              // eWHILE
    &Compiler::evalDoWhile,            // eDOWHILE
    &Compiler::evalRepeat,             // eREPEAT
    &Compiler::evalCondExpression,     // eCONDEXPR
    &Compiler::evalContinue,           // eCONTINUE
    &Compiler::evalBreak,              // eBREAK
    &Compiler::evalReturn,             // eRETURN
    &Compiler::evalNeg,                // eNEG
    &Compiler::evalPos,                // ePOS
    &Compiler::evalInv,                // eINV
    &Compiler::evalNot,                // eNOT
    &Compiler::evalNoCommand,          // eNOCMD
});

namespace {

// The table entry of an enumerator; null for a value outside the table.
template <typename Table, typename Enum>
typename Table::value_type lookUp(const Table& table, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  return index < table.size() ? table[index] : nullptr;
}

// A list of many statements joins about as many items: their room is made
// once, not grown with every item moved at each doubling. The statements
// are in memory already, so the room is bounded by the program.
void reserveItems(EvalResults& list, std::size_t statements) {
  if (statements > list.values.capacity()) list.values.reserve(statements);
}

}  // namespace

// Counts one nested evaluation for as long as it runs, exceptions included,
// and refuses one beyond the limit, or one for which the thread's stack has
// too little room left: the host decides the stack size, and a level costs
// one to two KiB, so on a small stack the count alone comes too late. The
// stack is measured at every fourth level only: the few KiB that the levels
// in between may take are far below the reserve the measure keeps.
class Compiler::DepthGuard {
 public:
  explicit DepthGuard(std::uint64_t& depth) : depth(depth) {
    constexpr std::uint64_t levelsPerStackCheck = 4;
    ++depth;
    if (depth >= maxEvalDepth) {
      --depth;
      throw CompilerException("Internal compiler error: Recursion depth limit (" +
                              std::to_string(maxEvalDepth) +
                              ") exceeded during program evaluation");
    }
    // The limit was not reached: say that the host's stack was the bound,
    // so that nobody hunts for a recursion that is not there.
    if (depth % levelsPerStackCheck == 0 && StackGuard::exhausted()) {
      --depth;
      throw CompilerException("compilation stopped: the stack of the compiling thread is too small for "
                              "the program's nesting (" + std::to_string(depth + 1) +
                              " levels deep; the recursion depth limit is " +
                              std::to_string(maxEvalDepth) + ")");
    }
  }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::uint64_t& depth;
};


int Compiler::lineOf(const Expression& node) const { return node.line < 0 ? currentLine : node.line; }

// A literal's text is no name: nothing looks it up.
inline void Compiler::chargeName(const Expression& node) {
  if (node.name.size() >= EvaluationBudget::longName && node.kind != EOperationType::eVALUE) {
    budget.chargeName(node.name.size());
  }
}

Compiler::EvalPtr Compiler::evaluate(const ExprPtr& node, const ScopePtr& scope) {
  if (!node) return nullptr;
  budget.chargeNode();
  chargeName(*node);
  DepthGuard guard(evalDepth);
  if (isCancelled(cancelCallback)) return nullptr;
  setLineNr(node->line);
  return dispatchOnKind(nodeEvaluators, node, scope, " should never need to be evaluated.");
}

void Compiler::refuseKind(const Expression& node, const char* refusal) {
  throw CompilerException("Internal compiler error: type " + str(node.kind) + refusal);
}

// A missing result of the called evaluation stays missing.
Compiler::EvalPtr Compiler::evalCommand(const ExprPtr& node, const ScopePtr& scope) {
  NodeEvaluator evaluator = lookUp(commandEvaluators, node->command);
  if (evaluator == nullptr) {
    throw CompilerException("Internal compiler error: command " +
                            std::to_string(static_cast<int>(node->command)) + " has no evaluator.");
  }
  return (this->*evaluator)(node, scope);
}

// Neither counts depth nor polls cancellation: the evaluations below do. It
// charges the budget, though: a body of many plain statements evaluates
// little else.
Compiler::EvalPtr Compiler::evalStmt(const ExprPtr& node, const ScopePtr& scope) {
  if (!node) return nullptr;
  budget.chargeNode();
  chargeName(*node);
  setLineNr(node->line);
  return dispatchOnKind(statementEvaluators, node, scope, " should never appear in a statement list.");
}

// Blocks nest through evalStmt and evalStmtList alone; without this count
// the parser's few thousand levels would all recurse on the native stack.
Compiler::EvalPtr Compiler::evalNestedBlock(const ExprPtr& node, const ScopePtr& scope) {
  DepthGuard guard(evalDepth);
  return evalStmtList(node, scope);
}

Compiler::EvalPtr Compiler::evalStmtList(const ExprPtr& node, const ScopePtr& scope) {
  EvalPtr result;
  NodeChain chain;
  const auto& statements = node->children;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const ExprPtr& statement = statements[i];
    EvalPtr part = evalStmt(statement, scope);
    if (!result) {
      // Most blocks hold one statement: its result becomes the block's.
      if (part && !part->returned && EvalListBuilder::canStandForList(part)) {
        result = std::move(part);
        reserveItems(*result, statements.size());
        chain.append(std::move(result->chain));
        continue;
      }
      result = EvalResults::make();
      reserveItems(*result, statements.size());
    }
    if (!part) {
      warningMessage(ErrorMessages::format(ErrorMessageT::brokenOrEmptyList, "statement"), -1);
      break;
    }
    result->takeAsmOf(*part);
    if (part->returned) {
      const bool isReturn = statement->kind == EOperationType::eCOMMAND &&
                            statement->command == ECommandType::eRETURN;
      if (isReturn && i + 1 < statements.size() && statements[i + 1]) {
        warningMessage(errMsg[ErrorMessageT::unreachableCommand], statements[i + 1]->line);
      }
      scope->setReturnValue(part->values.empty() ? Value() : part->values.back().value);
      result->takeValuesOf(*part);
      result->returned = true;
      // Its code is kept, so its chain is too (an if-else whose branches
      // both return); a play in it would otherwise vanish.
      chain.append(std::move(part->chain));
      break;
    }
    result->takeValuesOf(*part);
    if (i > 0) result->text += ", ";
    budget.chargeTextCopy(part->text.size());
    result->text += part->text;
    chain.append(std::move(part->chain));
  }
  if (!result) return EvalResults::make();
  result->chain = std::move(chain);
  return result;
}

namespace {

// A text literal stands for its text without the quotes that enclose it.
std::string_view unquotedView(std::string_view literal) {
  const bool quoted = !literal.empty() && (literal.front() == '"' || literal.front() == '\'') &&
                      literal.back() == literal.front();
  if (!quoted) return literal;
  return literal.size() < 2 ? std::string_view() : literal.substr(1, literal.size() - 2);
}

// Whether %.5g writes the number as an integer: a whole number below 10^5,
// negative zero excepted. Tested through an int conversion, which the range
// makes exact, rather than through trunc, a library call.
bool isSmallWhole(double value) {
  if (!(std::fabs(value) < 1e5)) return false;
  const auto whole = static_cast<std::int32_t>(value);
  return static_cast<double>(whole) == value && !(whole == 0 && std::signbit(value));
}

// Five significant digits as a stream of precision 5 writes them (printf's
// %.5g); to_chars gives the same text without a stream per literal.
void writeNumberText(double value, std::string& text) {
  std::array<char, 32> digits;  // NOLINT: to_chars writes what is read
  char* const first = digits.data();
  char* const last = first + digits.size();
  const auto written = isSmallWhole(value)
                           ? std::to_chars(first, last, static_cast<std::int32_t>(value))
                           : std::to_chars(first, last, value, std::chars_format::general, 5);
  text.assign(first, written.ptr);
}

}  // namespace

Compiler::EvalPtr Compiler::evalLiteral(const ExprPtr& node, const ScopePtr&) {
  auto result = EvalResults::make();
  if (node->type == VarType::eSTRING) {
    result->setValue(VarType::eSTRING, VarSubType::eNONE, literalText(*node));
    // The description is a text of its own: one copy. A block of several
    // statements copies it again, and charges that itself.
    result->text = result->values.front().value.toString();
    budget.chargeTextCopy(result->text.size());
    return result;
  }
  // The result is new: its one item is made in its slot.
  result->values.emplace_back(VarType::eCONST, VarSubType::eNONE, Value(node->value), AsmRegister());
  writeNumberText(node->value, result->text);
  return result;
}

// A long literal is made into a value once a compilation, and every
// evaluation shares its text: in an unrolled loop it would otherwise be
// copied at every pass.
Value Compiler::literalText(const Expression& node) {
  const std::string_view literal = unquotedView(node.name);
  if (literal.size() <= shortLiteral) return Value(std::string(literal));
  auto [entry, made] = literalValues.try_emplace(&node);
  if (made) entry->second = Value(std::string(literal));
  return entry->second;
}

Compiler::EvalPtr Compiler::evalTypeNode(const ExprPtr&, const ScopePtr&) { return nullptr; }

Compiler::EvalPtr Compiler::evalLabel(const ExprPtr& node, const ScopePtr&) {
  // A label is named by its only child.
  const ExprPtr& nameNode = node->child(0);
  if (!nameNode) throw CompilerException("Internal compiler error: label without a name.");
  auto result = EvalResults::make();
  asmCommands->asmLabel(result->asmList, nameNode->name);
  return result;
}

Compiler::EvalPtr Compiler::evalCaseOutsideSwitch(const ExprPtr&, const ScopePtr&) {
  throw CompilerException(errMsg[ErrorMessageT::caseOutsideSwitch]);
}

Compiler::EvalPtr Compiler::unsupportedStatement(const ExprPtr& node, const char* statement) {
  errorMessage(ErrorMessages::format(ErrorMessageT::unsupportedStatement, statement), lineOf(*node));
  return EvalResults::make();
}

Compiler::EvalPtr Compiler::evalContinue(const ExprPtr& node, const ScopePtr&) {
  return unsupportedStatement(node, "continue");
}

Compiler::EvalPtr Compiler::evalBreak(const ExprPtr& node, const ScopePtr&) {
  return unsupportedStatement(node, "break");
}

Compiler::EvalPtr Compiler::evalNoCommand(const ExprPtr&, const ScopePtr&) {
  errorMessage(errMsg[ErrorMessageT::expectedCommand], currentLine);
  return EvalResults::make();
}

}  // namespace vexor
