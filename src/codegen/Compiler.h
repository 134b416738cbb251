#pragma once
// The code generator of one compilation request. `compile` runs the whole
// pipeline: line endings and parsing, the static and global scopes,
// evaluation of the syntax tree into instruction records and a program-flow
// tree, the frame around the program, both optimiser passes around the wave
// memory planning, and the Doravi unsync prefix.
//
// The members are spread over files by topic: CompilerPipeline.cpp (the
// stages of compile), CompilerPlanning.cpp (wave memory planning),
// CompilerMessages.cpp (messages, line map, tree print), CompilerEval.cpp
// (the evaluation dispatch and its tables), CompilerDeclarations.cpp
// (declarations, variables, arrays, argument lists), CompilerOperators.cpp
// (the operator dispatch), CompilerAssign.cpp (assignments),
// CompilerBool.cpp (truth values and conditional branches),
// CompilerComparisons.cpp (relational operators), CompilerIncrement.cpp
// (++ and --), CompilerArithmetic.cpp and CompilerWaveArithmetic.cpp
// (arithmetic on numbers and waves), CompilerBitwise.cpp and
// CompilerShift.cpp (bitwise operators and shifts), CompilerFold.cpp (two
// compile-time numbers under a binary operator), CompilerCalls.cpp (calls of built-in functions),
// and CompilerLoops.cpp (for, while, do-while, repeat and the loop-node links).

#include "builtins/CustomFunctions.h"
#include "codegen/CompilerMessage.h"
#include "codegen/EvaluationBudget.h"
#include "codegen/FinalRecords.h"
#include "foundation/HostCallbacks.h"
#include "frontend/Expression.h"
#include "frontend/KadlParserContext.h"
#include "ir/AsmList.h"
#include "ir/NodeChain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vexor {

struct AWGCompilerConfig;
struct DeviceConstants;
struct Expression;
class AsmCommands;
class AsmOptimize;
class CustomFunctionsValueException;
enum class ErrorMessageT : int;
class EvalResults;
class GlobalResources;
class Operand;
class OperandPair;
class Prefetch;
class Node;
class Resources;
class StaticResources;
struct RegisterForms;
class Value;
class WaveformGenerator;
class WavetableFront;
class WavetableIR;

class Compiler {
 public:
  using ExprPtr = std::shared_ptr<Expression>;
  using ScopePtr = std::shared_ptr<Resources>;
  using EvalPtr = std::shared_ptr<EvalResults>;
  using CompileResult = std::pair<FinalRecords, std::shared_ptr<WavetableIR>>;

  Compiler(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
           std::shared_ptr<WavetableFront> wavetableFront);
  ~Compiler();
  // The callbacks handed to the components refer to this object.
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // Pipeline.

  // The instruction records of the program (placeholders dropped) and the
  // finished back wavetable. Throws CompilerException after recording the
  // reasons as messages.
  CompileResult compile(const std::string& source);
  // The same, with the work and memory that the request's own budget
  // counted before (its options, wave list and files) counted in.
  CompileResult compile(const std::string& source, const EvaluationBudget& earlier);
  // The listing row (labels counted) and source line of each instruction
  // word compile handed out: what the line map reads. The image writes its
  // line map straight from them, without the copy getLineMap makes.
  struct LineRow {
    int position;
    int line;
  };
  const std::vector<LineRow>& getLineRows() const { return lineRows; }
  // The syntax tree of the text; empty when the program holds nothing.
  ExprPtr parse(const std::string& text);
  // With any CR LF pair those become LF and a lone CR stays; otherwise each
  // CR becomes LF.
  std::string unifyLineEndings(const std::string& text) const;
  // Plans wave memory and fills the placeholders of `list` (taken over);
  // returns the new list and the finished wavetable.
  std::pair<AsmList, std::shared_ptr<WavetableIR>> runPrefetcher(
      std::shared_ptr<WavetableIR> wavetable, AsmList list,
      std::shared_ptr<AsmCommands> commands, AsmList::Asm loadPlaceholder,
      const DeviceConstants& constants, const AWGCompilerConfig& configuration);

  void reset();
  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  void setProgressCallback(std::weak_ptr<ProgressCallback> callback);

  // What the driver reads after compile.
  const CustomFunctions::NodeAccessList& getNodeAccessList() const;
  const CustomFunctions::NodeAccessModes& getNodeToModeMap() const;
  ExternalTriggerKind getExternalTriggerKind() const;
  const std::set<std::string>& getUsedOptions() const;
  // The mask of the channels played on, then 1 or 0 for four-channel mode.
  std::vector<int> getChannelInfo() const;
  bool usedDeviceSampleRate() const { return deviceSampleRateUsed; }
  const std::vector<CompilerMessage>& getCompileMessages() const { return messages; }
  // Hands the messages over, leaving none: a report of long messages is
  // moved to the driver, not copied.
  std::vector<CompilerMessage> takeCompileMessages();
  // The copies of a message's text that may be alive at once on its way to
  // the caller: the report is made as the messages are released, and is
  // then held beside one copy more (its JSON text, the Python string, or
  // the failure's text beside the exception carrying it), never two. Each
  // stored message is counted this many times.
  static constexpr std::uint64_t messageCopiesAlive = 2;

  // Messages. The three typed recorders read a negative line as the line
  // being evaluated; compilerMessage keeps the line as given. A message with
  // the line and text of one already stored is dropped.
  void compilerMessage(CompilerMessage::CompilerMessageType type, int line, const std::string& text);
  void errorMessage(const std::string& text, int line);
  void warningMessage(const std::string& text, int line);
  void infoMessage(const std::string& text, int line);
  // A syntax error: recorded, and the parse marked as failed, without
  // setting the error flag.
  void parserMessage(int line, const std::string& text);
  void setLineNr(int line);
  // Four ints per emitted instruction: base + index, index, listing
  // position (labels counted), source line.
  std::vector<int> getLineMap(int base) const;
  // The tree below `node`, to `out`.
  void printAST(std::ostream& out, const ExprPtr& node, const std::string& prefix) const;

  bool hasError() const { return hadError; }
  // Whether the last parse met a syntax error.
  bool hadSyntaxError() const { return parserContext.hadSyntaxError(); }
  int getCurrentLine() const { return currentLine; }

  // Evaluation. Every node evaluates into a shared result; an empty pointer
  // is a missing result (absent node, type node, cancelled compilation).
  EvalPtr evaluate(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalCommand(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalStmt(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalStmtList(const ExprPtr& node, const ScopePtr& scope);

  // Declarations, names, indexed wave access and argument lists.
  EvalPtr evalDeclList(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalVariable(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalArray(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalArgList(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalArg(const ExprPtr& node, const ScopePtr& scope);

  // An operator node: both operands, the type check, then the operator's
  // evaluator.
  EvalPtr evalOperation(const ExprPtr& node, const ScopePtr& scope);

  // A call: a user function visible in the scope, else a built-in.
  EvalPtr evalFunctionCall(const ExprPtr& node, const ScopePtr& scope);
  // The variable name passed at each position of an argument list; the empty
  // text where an argument is no plain variable.
  static std::vector<std::string> getListElements(const ExprPtr& node, const ScopePtr& scope);

  // Operator evaluators: each takes the two operand results (for ++ and --
  // one of them is empty) and returns a new result, never a missing one.
  EvalPtr evalPlus(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope);
  EvalPtr evalMinus(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope);
  EvalPtr evalMult(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope);
  EvalPtr evalDiv(const EvalPtr& left, const EvalPtr& right);
  EvalPtr evalMod(const EvalPtr& left, const EvalPtr& right);
  EvalPtr evalShift(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope, bool toRight);
  // > (eGT), < (eLT) or == (eEQ).
  EvalPtr evalComparison(EOperator op, const EvalPtr& left, const EvalPtr& right);
  // ++ (step 1) or -- (step -1).
  EvalPtr evalStep(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope, int step);
  // & (isAnd) or |.
  EvalPtr evalBitwise(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope, bool isAnd);
  EvalPtr evalLogAnd(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope);
  EvalPtr evalLogOr(const EvalPtr& left, const EvalPtr& right, const ScopePtr& scope);
  EvalPtr evalAssign(const EvalPtr& left, const EvalPtr& right, const ExprPtr& node,
                     const ScopePtr& scope);
  // The logical negation of the result's single value.
  EvalPtr invertBool(const EvalPtr& result, const ScopePtr& scope);
  // The value as the number 1 or 0: folded at compile time, or computed
  // into a fresh register; a boolean comes back as the same object.
  EvalPtr valueToBool(const EvalPtr& value, const ScopePtr& scope);
  // A branch to `label` when the condition is zero (jumpIfZero) or not
  // zero (jumpIfNotZero): one brz/brnz for a var, one br or nothing for a
  // compile-time value, nothing for a condition without value.
  AsmList jumpIfZero(const EvalPtr& condition, const std::string& label);
  AsmList jumpIfNotZero(const EvalPtr& condition, const std::string& label);

  // Evaluators that later work fills in; until then each records an error
  // at its node's line and yields an empty result.
  EvalPtr evalFunction(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalIf(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalIfElse(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalSwitch(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalFor(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalWhile(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalDoWhile(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalRepeat(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalCondExpression(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalReturn(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalNeg(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalPos(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalInv(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalNot(const ExprPtr& node, const ScopePtr& scope);

  // Deepest nesting of evaluations; one more fails the compilation.
  static constexpr std::uint64_t maxEvalDepth = 500;

  // Loop nodes: the parts' chains go under `loop`, then the body's; a
  // part's first node takes over the entry id of the loop node or of the
  // node it follows. Empty chains are skipped.
  static void linkUnderLoop(Node& loop, std::initializer_list<NodeChain> parts, const NodeChain& body);

  // The work one compilation may spend; by default sized from the unroll
  // limit. Evaluation refuses everything beyond it.
  const EvaluationBudget::Limits& getEvaluationLimits() const { return budget.getLimits(); }
  void setEvaluationLimits(const EvaluationBudget::Limits& limits) { budget.setLimits(limits); }
  const EvaluationBudget& getEvaluationBudget() const { return budget; }

 private:
  using NodeEvaluator = EvalPtr (Compiler::*)(const ExprPtr&, const ScopePtr&);
  // Indexed by EOperationType and ECommandType; null: not to be evaluated.
  // Each is defined from exactly one entry per enumerator (std::to_array), so
  // a table that misses one does not compile.
  using KindTable = std::array<NodeEvaluator, kOperationTypeCount>;
  static const KindTable nodeEvaluators;
  static const KindTable statementEvaluators;
  static const std::array<NodeEvaluator, kCommandTypeCount> commandEvaluators;
  static const KindTable argumentEvaluators;

  // One operator node on its way through its evaluator.
  struct Operation {
    const ExprPtr& node;
    const ScopePtr& scope;
    const EvalPtr& left;
    const EvalPtr& right;
    VarType typed;  // what the type check found: the combined type
  };
  // A result of one item of the operation's combined type. Made only when an
  // evaluator falls back to it: most operators build their own result.
  static EvalPtr typedResult(const Operation& operation);
  // The text of an evaluated operator is left text, `infix`, right text,
  // `suffix`; a null `infix` leaves the result as the evaluator gives it.
  // Views, not C strings: their lengths are known when the text is built.
  struct OperatorEntry {
    std::string_view infix;
    std::string_view suffix;
    EvalPtr (*evaluate)(Compiler& compiler, const Operation& operation);
  };
  // Indexed by EOperator.
  static const std::array<OperatorEntry, kOperatorCount> operatorTable;

  // A message's key for finding repeats: the hash of its line and text,
  // whose matches are compared with the stored messages.
  static std::size_t messageKey(int line, std::string_view text);
  bool chargeMessage(std::uint64_t picoseconds);

  class DepthGuard;
  // The unrolled iterations that for, while, do-while and repeat share.
  class LoopUnroller;
  // The sequencer code that the four share when the loop runs at run time.
  class RunTimeLoop;
  // The unrolled forms, each given the condition that found the loop known;
  // unrollDoWhile is false when an error stopped the loop.
  void unrollFor(const Expression& loop, const ScopePtr& scope, EvalResults& result, EvalPtr condition);
  void unrollWhile(const Expression& loop, const ScopePtr& whileScope, EvalResults& result,
                   EvalPtr condition);
  bool unrollDoWhile(const Expression& loop, const ScopePtr& doScope, EvalResults& result,
                     const EvalPtr& firstBody, EvalPtr condition);
  // repeat: whether a count the compiler knows is unrolled (below two always,
  // up to the unroll limit when a trial of the body emits nothing), the
  // unrolled passes, and the counted loop at run time.
  bool repeatUnrolls(std::int32_t times, const ExprPtr& body, const ScopePtr& repeatScope);
  void unrollRepeat(EvalResults& result, std::int32_t times, const ExprPtr& body,
                    const ScopePtr& repeatScope);
  void repeatAtRunTime(EvalResults& result, const EvalResults& count, AsmRegister counter,
                       const ExprPtr& bodyNode, const ScopePtr& repeatScope);

  // Pipeline stages.
  CompileResult compileCounting(const std::string& source, const EvaluationBudget* earlier);
  // The stages of a compilation, once its budget is the thread's meter.
  CompileResult compileMetered(const std::string& source);
  void reportRefusal();
  void clearMessages();
  CompileResult emptyResult();
  std::shared_ptr<GlobalResources> createScopes();
  EvalPtr evaluateProgram(const ExprPtr& root, const ScopePtr& global);
  AsmList::Asm buildFrame(EvalResults& program);
  void optimizeAfterPlanning(AsmOptimize& optimizer);
  FinalRecords takeFinalRecords();
  std::shared_ptr<WavetableIR> makeWavetable() const;
  void followRenamedWaves(const std::shared_ptr<Node>& root) const;
  void warnAboutTextAfterNul(const std::string& text);
  void splitSourceLines(const std::string& text);
  static void setParentLinks(const std::shared_ptr<Node>& root);
  void checkSerialization(AsmList::Asm& loadPlaceholder);
  void recordPlannerError(const std::function<void()>& step);
  void placeUsedWaves(Prefetch& planner, WavetableIR& wavetable,
                      const AWGCompilerConfig& configuration, const DeviceConstants& constants);
  // Writes a diagnostic dump; VXAWGCompilerException (message 148) when the
  // file cannot be opened.
  static void writeFile(const std::string& path, const std::string& text);

  // Evaluation helpers.
  // The table's evaluator of the node's kind; a kind without one is refused
  // with "Internal compiler error: type <kind>" and `refusal`.
  // Inline: every node passes through it.
  EvalPtr dispatchOnKind(const KindTable& table, const ExprPtr& node, const ScopePtr& scope,
                         const char* refusal) {
    const auto index = static_cast<std::size_t>(node->kind);
    const NodeEvaluator evaluator = index < table.size() ? table[index] : nullptr;
    if (evaluator == nullptr) refuseKind(*node, refusal);
    return (this->*evaluator)(node, scope);
  }
  [[noreturn]] static void refuseKind(const Expression& node, const char* refusal);
  // The name a node looks up, charged by its length.
  void chargeName(const Expression& node);
  // The value of a string literal, shared by its evaluations where long.
  Value literalText(const Expression& node);
  EvalPtr evalLabel(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalLiteral(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalTypeNode(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalNestedBlock(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalCaseOutsideSwitch(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalContinue(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalBreak(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr evalNoCommand(const ExprPtr& node, const ScopePtr& scope);
  EvalPtr unsupportedStatement(const ExprPtr& node, const char* statement);
  // Operand evaluation for evalOperation: an absent operand is an empty
  // result, the kept one below for the step operators.
  EvalPtr evalOperand(const ExprPtr& operand, const ScopePtr& scope, const Expression& operation);
  // Refused operators (xor, none) record their error and keep the typed result.
  static EvalPtr refuseXor(Compiler& compiler, const Operation& operation);
  static EvalPtr refuseMissingOperator(Compiler& compiler, const Operation& operation);
  // Assignment (CompilerAssign.cpp): the row of the target's kind; `v` is
  // how `value` reads as an operand.
  void assignTo(EvalResults& result, const std::string& name, const Operand& target,
                const EvalResults& targetResult, const Operand& v, const EvalPtr& value,
                const ScopePtr& scope);
  // `v` is how `value` reads as an operand.
  void assignVar(EvalResults& result, const std::string& name, const Operand& target, const Operand& v,
                 const EvalPtr& value, const ScopePtr& scope);
  void assignWave(EvalResults& result, const std::string& name, const Operand& target,
                  const EvalResults& targetResult, const Operand& value, const ScopePtr& scope);
  void writeWaveElement(const std::string& name, const Operand& index,
                        const EvalResults& element, const Operand& value, const ScopePtr& scope);
  void refuseAssignment(const Operand& target, const Operand& value);
  // Folding (CompilerFold.cpp): the operator's value of two compile-time
  // numbers, set on `result`.
  void foldNumbers(EvalResults& result, EOperator op, const Operand& left, const Operand& right);
  void foldBitwise(EvalResults& result, bool isAnd, const Operand& left, const Operand& right);
  // Two numbers fold; any other pair is refused with `refusal` naming both
  // kinds.
  EvalPtr foldOrRefuse(EOperator op, const OperandPair& pair, ErrorMessageT refusal, EvalPtr into = nullptr);
  // Arithmetic (CompilerArithmetic.cpp): a pair with a var computed in a
  // fresh register by the operator's forms, an item of type var and
  // `subType`; the sum or difference of waves; a var times a natural number.
  EvalPtr computeInRegister(const RegisterForms& forms, const OperandPair& pair, const EvalPtr& left,
                            const EvalPtr& right, VarSubType subType = VarSubType::eNONE);
  EvalPtr addWaves(const OperandPair& pair, const EvalPtr& left, const EvalPtr& right, bool negateRight);
  EvalPtr computeMult(const EvalPtr& var, const EvalPtr& factor, const ScopePtr& scope);
  // Waveform arithmetic (CompilerWaveArithmetic.cpp): the waveform
  // functions on the operands' waves; a refusal becomes an error and an
  // empty result.
  EvalPtr combineWaveforms(const std::string& name, const EvalPtr& first, const EvalPtr& second);
  EvalPtr constWaveform(int length, double level);
  EvalPtr scaleWaveform(int factor, const EvalPtr& wave);
  EvalPtr scaleWaveform(const EvalPtr& factor, const EvalPtr& wave);
  int waveLength(const Operand& wave) const;
  EvalPtr runWaveformFunction(const std::string& name, const std::vector<Value>& arguments);
  // Bitwise operators (CompilerBitwise.cpp) and shifts (CompilerShift.cpp).
  // A var beside a boolean constant: the constant when it is `deciding`,
  // else the var's truth value.
  EvalPtr decidedByBoolean(const EvalPtr& var, const Operand& constant, const ScopePtr& scope, bool deciding);
  // value shifted by count positions, as the core's shifts leave it.
  static int32_t shifted(int32_t value, int32_t count, bool toRight);
  void shiftByConstant(EvalResults& result, AsmRegister n, AsmRegister source, int32_t count,
                       bool toRight);
  void shiftByRegister(EvalResults& result, AsmRegister n, AsmRegister source, AsmRegister count,
                       bool toRight);
  EvalPtr refuseShift(const EvalPtr& result, const Operand& value, const Operand& count);
  // Increment and decrement (CompilerIncrement.cpp), by `step`.
  void stepCvar(const EvalResults& operand, double value, const ScopePtr& scope, int step);
  void refuseStep(const EvalPtr& operand, int step);
  // Calls.
  EvalPtr evalBuiltinCall(const ExprPtr& node, const std::string& name, const ScopePtr& scope);
  EvalPtr callBuiltin(const ExprPtr& node, const std::string& name,
                      CustomFunctions::Arguments arguments, const ScopePtr& argumentScope,
                      const ScopePtr& scope);
  EvalPtr evalUserFunctionCall(const ExprPtr& node, const ScopePtr& scope);
  // "name(arguments)" as a call's result holds it, replacing `text`.
  static void writeCallText(std::string& text, std::string_view name, std::string_view arguments);
  // Control flow (CompilerIf.cpp, CompilerSwitch.cpp,
  // CompilerCondExpression.cpp) and user functions (CompilerFunctions.cpp,
  // CompilerReturn.cpp).
  struct CaseWalk;
  static bool isCompileTimeNumber(const EvalResults& result);
  void takeOverBody(EvalResults& result, EvalResults& body);
  void reportConditionType(const char* construct, const ExprPtr& conditionNode);
  EvalPtr evalCondition(const ExprPtr& conditionNode, const ScopePtr& scope);
  // The node's reference holds until the result's list changes; the node
  // itself lives as long as the chain.
  const std::shared_ptr<Node>& addBranchNode(EvalResults& result, NodeChain& chain);
  void evalIfAtRunTime(const ExprPtr& bodyNode, const EvalPtr& conditionResult, const ScopePtr& ifScope,
                       const std::string& endLabel, EvalResults& result);
  void evalIfElseAtRunTime(const ExprPtr& node, const EvalPtr& conditionResult, const ScopePtr& scope,
                           EvalResults& result);
  void evalIfElseAtCompileTime(const ExprPtr& node, const EvalPtr& conditionResult,
                               const ScopePtr& scope, EvalResults& result);
  void evalSwitchAtRunTime(const ExprPtr& caseList, const EvalPtr& value,
                           const ScopePtr& switchScope, const ScopePtr& scope, EvalResults& result);
  void evalSwitchAtCompileTime(const ExprPtr& caseList, const EvalPtr& value,
                               const ScopePtr& switchScope, EvalResults& result);
  std::vector<EvalPtr> evalCases(const ExprPtr& body, const ScopePtr& scope, const EvalPtr& value);
  void evalCaseBody(const ExprPtr& caseNode, CaseWalk& walk, bool laterLabelMatches);
  void evalCaseStatement(const ExprPtr& statement, CaseWalk& walk);
  bool laterLabelMatches(const ChildList& statements, std::size_t from, const CaseWalk& walk);
  EvalPtr evalCase(const ExprPtr& caseNode, const ScopePtr& scope);
  void takeOverArm(EvalResults& result, EvalResults& arm);
  EvalPtr condExpressionAtRunTime(const ExprPtr& node, const EvalPtr& conditionResult,
                                  const ScopePtr& scope, EvalPtr result);
  EvalPtr evalReturnValue(const ExprPtr& valueNode, const ScopePtr& scope);
  bool returnWave(const EvalResultValue& item, Resources& scope, EvalResults& result);
  bool bindArguments(const std::string& name, const EvalResults& arguments, Resources& functionScope,
                     EvalResults& result);
  void relayRefusedArgument(CustomFunctionsValueException& refusal,
                            const std::vector<std::string>& parameters, const ExprPtr& argumentList,
                            const ScopePtr& scope, bool outerCall, int callLine);
  // Indexed access: the sample of the wave at the index, checked.
  EvalPtr readWaveSample(const EvalResultValue& wave, const EvalResultValue& index);
  EvalPtr parameterSample(const EvalResultValue& index);
  // The node's line, or the current line when the node's is negative.
  int lineOf(const Expression& node) const;

  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  int currentLine = 0;
  bool hadError = false;
  // Every error recorded, duplicates included: an unrolled loop watches it.
  std::uint64_t errorCount = 0;
  bool inFunctionCall = false;
  bool checkingFunctionDefinition = false;
  std::uint64_t evalDepth = 0;
  // How often, at the least, the node being evaluated is evaluated in all:
  // each repeat around it that tries its body before running it evaluates
  // that body twice or more.
  std::uint64_t leastEvaluations = 1;
  // Which kind of loop the innermost one unrolled around the node being
  // evaluated is: a repeat (whose body emits nothing), or a for, while or
  // do-while. With user function calls, what a refusal of the budget blames:
  // the passes of the innermost loop are the ones that multiply the most.
  enum class Unrolling { none, repeats, loops };
  Unrolling unrolling = Unrolling::none;
  EvaluationBudget budget;
  bool budgetRefusalRecorded = false;
  // The long string literals of this compilation, each made once; a text
  // this short is held in place, and copying it costs no more.
  static constexpr std::size_t shortLiteral = 16;
  std::unordered_map<const Expression*, Value> literalValues;
  int usedChannels = 0;
  bool fourChannelMode = false;
  bool deviceSampleRateUsed = false;
  std::shared_ptr<Node> mainNodes;
  std::vector<CompilerMessage> messages;
  // The stored messages by key, as indices into `messages`.
  std::unordered_multimap<std::size_t, std::size_t> messageKeys;
  std::vector<std::string> returnLabels;
  std::vector<std::string> sourceLines;
  // The absent operand of the step operators, which only read it: one empty
  // result kept for every step. From the heap, not the thread's recycled
  // blocks, as it lives as long as the compiler.
  const EvalPtr absentStepOperand;
  // The list between the pipeline's stages; empty once compile has handed
  // out the records.
  AsmList asmList;
  std::vector<LineRow> lineRows;
  std::shared_ptr<WavetableFront> wavetableFront;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<CustomFunctions> customFunctions;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::weak_ptr<ProgressCallback> progressCallback;
  KadlParserContext parserContext;
  // Every name the program defines a function under, whatever the scope.
  std::unordered_set<std::string> userFunctionNames;
  // The scopes of the compilation being run.
  std::shared_ptr<StaticResources> staticScope;
};

}  // namespace vexor
