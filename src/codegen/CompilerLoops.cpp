// The loops: for, while, do-while and repeat. A loop whose control the
// compiler knows is run by the compiler itself, which emits the body once per
// iteration (unrolling); any other loop becomes sequencer code around a loop
// placeholder, whose node carries the chains of the loop's parts for the wave
// memory planner.
#include "codegen/Compiler.h"

#include "codegen/DryRunMark.h"
#include "ir/NodeChain.h"
#include "device/AWGCompilerConfig.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/NumericUtils.h"
#include "foundation/ScopedValue.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "ir/Node.h"
#include "waveforms/WavetableFront.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace vexor {

namespace {

using EvalPtr = Compiler::EvalPtr;

bool holdsSingle(const EvalResults& result, VarType type) {
  return result.values.size() == 1 && result.values.front().varType == type;
}

// The value a loop test reads: the last one, unset when there is none.
Value lastValue(const EvalResults& result) {
  return result.values.empty() ? Value() : result.values.back().value;
}

// for and do-while test their compile-time condition as a double, exactly:
// 0.5 and NaN are true.
bool doubleIsZero(const EvalResults& condition) {
  return floatEqual(lastValue(condition).toDouble(), 0.0);
}

// while and repeat truncate: 0.5 is false.
bool intIsZero(const EvalResults& condition) { return lastValue(condition).toInt() == 0; }

// Detaches a scope made for one evaluation (an unrolled iteration, a trial)
// once it is done: nothing outside it can name what it declared, and kept,
// the scopes of long or nested unrolled loops would fill the memory.
void releaseScope(Resources& parent, const Compiler::ScopePtr& scope) {
  auto& subScopes = parent.subScopes;
  if (!subScopes.empty() && subScopes.back() == scope) subScopes.pop_back();
}

EvalPtr orEmpty(EvalPtr result) { return result ? result : EvalResults::make(); }

// The part's code is moved: a loop reads its parts' items and chains
// afterwards, never their code.
void append(EvalResults& result, EvalResults& part) { result.takeAsmOf(part); }

// The refusal of a loop argument that is neither a var nor a compile-time
// value.
std::string wrongArgument(const char* loop) {
  return ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, loop);
}

// A repeat count the compiler knows (a const or a cvar), truncated; none for
// any other count.
std::optional<std::int32_t> knownCount(const EvalResults& count) {
  if (!holdsSingle(count, VarType::eCONST) && !holdsSingle(count, VarType::eCVAR)) return std::nullopt;
  return count.values.front().value.toInt();
}

// Why a repeat count is refused; empty when it is accepted.
std::string countRefusal(const EvalPtr& count) {
  if (!count) return wrongArgument("repeat");
  if (const std::optional<std::int32_t> times = knownCount(*count)) {
    return *times < 0 ? errMsg[ErrorMessageT::negativeRepeatCount] : std::string();
  }
  return holdsSingle(*count, VarType::eVAR) ? std::string() : wrongArgument("repeat");
}

// Twice a count of evaluations, saturating.
std::uint64_t doubled(std::uint64_t count) {
  return count > std::numeric_limits<std::uint64_t>::max() / 2 ? std::numeric_limits<std::uint64_t>::max()
                                                               : count * 2;
}

}  // namespace

// The unrolled iterations of one loop: each body evaluated in a fresh scope
// "unroll" of the loop's scope, its code appended to the loop's result and
// its chain joined behind the chains before it (through the remembered tail,
// so that a long loop of plays stays linear).
//
// Unrolling stops after the first iteration that records an error: the
// compilation fails anyway, and a loop that cannot advance (a misspelt step
// or condition variable) would otherwise repeat the same errors up to the
// unroll limit, which takes seconds.
class Compiler::LoopUnroller {
 public:
  LoopUnroller(Compiler& compiler, EvalResults& result, ScopePtr loopScope, bool repeat = false)
      : compiler(compiler),
        result(result),
        loopScope(std::move(loopScope)),
        repeat(repeat),
        unrolling(compiler.unrolling, repeat ? Unrolling::repeats : Unrolling::loops) {}

  // Evaluates the body once more and takes it over; false when it returned,
  // which ends the loop normally, or when it recorded an error.
  bool iterate(const ExprPtr& body) {
    // A pass costs its scope and its bookkeeping even where the body is
    // empty: nested loops of empty passes would otherwise run for minutes
    // uncharged.
    if (repeat) {
      compiler.budget.chargeEvaluation(workPrices::repeatPass);
    } else {
      compiler.budget.chargeNodes(workPrices::nodesPerPass);
    }
    ++iterations;
    errorsBefore = compiler.errorCount;
    ScopePtr iterationScope = loopScope->createSubScope("unroll");
    EvalPtr bodyResult = compiler.evaluate(body, iterationScope);
    release(iterationScope);
    if (bodyResult) result.takeAsmOf(*bodyResult);
    return startWith(bodyResult) && !failed();
  }

  // Whether the current iteration, with its step and condition, recorded an
  // error.
  bool failed() const { return compiler.errorCount != errorsBefore; }

  // Takes over a body result whose code the loop's result holds already
  // (do-while's first pass): its chain and its return.
  bool startWith(const EvalPtr& bodyResult) {
    lastReturned = bodyResult && bodyResult->returned;
    if (!bodyResult) return true;
    chain.append(bodyResult->chain);
    if (bodyResult->returned) result.setValue(lastValue(*bodyResult));
    return !bodyResult->returned;
  }

  // After the evaluations that follow a numbered iteration: false when they
  // recorded an error, and with message 123 once more iterations ran than
  // the limit admits (the last one complete).
  bool withinLimit() {
    if (failed()) return false;
    if (iterations - 1 <= static_cast<std::int64_t>(compiler.config.unrollLimit)) return true;
    compiler.errorMessage(errMsg[ErrorMessageT::tooManyUnrollIterations], compiler.currentLine);
    return false;
  }

  void release(const ScopePtr& iterationScope) { releaseScope(*loopScope, iterationScope); }

  void finish() {
    result.chain = std::move(chain);
    result.returned = lastReturned;
  }

 private:
  Compiler& compiler;
  EvalResults& result;
  ScopePtr loopScope;
  bool repeat;
  NodeChain chain;
  std::int64_t iterations = 0;
  std::uint64_t errorsBefore = 0;
  bool lastReturned = false;
  ScopedValue<Unrolling> unrolling;
};

// The sequencer code of a loop the compiler does not run itself, in the
// layout all four kinds share:
//
//   entry, [pass label], placeholder, [pass label], body, back, [end label]
//
// `entry` holds what comes before the first pass (a condition tested first
// and its jump to the end, a counter's set-up and guard), `back` what ends
// each pass (a for loop's step, the counter's decrement, a condition tested
// last) and its jump to the next. The placeholder's node takes the chains of
// the loop's parts, then the body's.
//
// Each instruction is made where it stands in the code, since entries are
// numbered as they are made: the caller evaluates the body between enter()
// and leave(), and makes `back` after the body.
class Compiler::RunTimeLoop {
 public:
  // Where the label each pass starts at stands, relative to the placeholder.
  enum class PassLabel { none, ahead, behind };

  RunTimeLoop(Compiler& compiler, EvalResults& result) : compiler(compiler), result(result) {}

  void enter(AsmList entry, bool runsAtLeastOnce, PassLabel where = PassLabel::none,
             const std::string& passLabel = std::string()) {
    result.asmList.splice(std::move(entry));
    if (where == PassLabel::ahead) compiler.asmCommands->asmLabel(result.asmList, passLabel);
    AsmList::Asm loop = compiler.asmCommands->asmLoopNode();
    loop.node->loopBodyRunsAtLeastOnce = runsAtLeastOnce;
    placeholder = loop.node;
    result.addAssembler(std::move(loop));
    result.chain = placeholder;
    if (where == PassLabel::behind) compiler.asmCommands->asmLabel(result.asmList, passLabel);
  }

  // Takes over the body's code (a body that stands ahead of the loop's
  // condition, as do-while's, has handed it over already), appends `back`
  // and, when one is named, the end label, and links the chains of the parts
  // and of the body under the placeholder.
  void leave(const EvalPtr& body, AsmList back, const std::string& endLabel,
             std::initializer_list<NodeChain> partChains) {
    if (body) append(result, *body);
    result.asmList.splice(std::move(back));
    if (!endLabel.empty()) compiler.asmCommands->asmLabel(result.asmList, endLabel);
    linkUnderLoop(*placeholder, partChains, body ? body->chain : NodeChain());
    if (body) result.returned = body->returned;
  }

 private:
  Compiler& compiler;
  EvalResults& result;
  std::shared_ptr<Node> placeholder;
};

void Compiler::linkUnderLoop(Node& loop, std::initializer_list<NodeChain> parts, const NodeChain& body) {
  NodeChain under(std::move(loop.loop));
  for (const NodeChain& part : parts) {
    if (!part) continue;
    part.head()->asmId = under ? under.last()->asmId : loop.asmId;
    under.append(part);
  }
  under.append(body);
  loop.loop = under.takeHead();
}

EvalPtr Compiler::evalFor(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  ScopePtr forScope = scope->createSubScope("for");
  EvalPtr init = orEmpty(evaluate(node->loopInit(), forScope));
  append(*result, *init);
  const std::string forLabel = Resources::newLabel("for");
  asmCommands->asmLabel(result->asmList, forLabel);
  EvalPtr condition = evaluate(node->condition(), forScope);
  const bool conditionMissing = !condition;
  condition = orEmpty(condition);
  const bool unrolled = holdsSingle(*condition, VarType::eCVAR);
  // The step of an unrolled loop runs after each iteration, not here: a
  // lasting step now would skip the first iteration's value.
  EvalPtr step;
  if (unrolled) {
    DryRunMark dry(*forScope, true);
    step = orEmpty(evaluate(node->loopStep(), forScope));
  } else {
    step = orEmpty(evaluate(node->loopStep(), forScope));
  }
  result->text = "for (" + init->text + "; " + condition->text + "; " + step->text + ")";
  if (unrolled) {
    unrollFor(*node, scope, *result, std::move(condition));
    return result;
  }

  const std::string bodyLabel = Resources::newLabel("body");
  const std::string endLabel = Resources::newLabel("end");
  AsmList entry = std::move(condition->asmList);
  AsmList exit = jumpIfZero(condition, endLabel);
  const bool exits = !exit.empty();
  entry.splice(std::move(exit));
  RunTimeLoop loop(*this, *result);
  loop.enter(std::move(entry), !exits || conditionMissing, RunTimeLoop::PassLabel::ahead, bodyLabel);
  forScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(node->body(), forScope->createSubScope("for-body"));
  AsmList back = std::move(step->asmList);
  asmCommands->br(back, forLabel);
  loop.leave(body, std::move(back), endLabel, {init->chain, condition->chain, step->chain});
  return result;
}

void Compiler::unrollFor(const Expression& loop, const ScopePtr& scope, EvalResults& result,
                         EvalPtr condition) {
  // The evaluation that found the condition known is not kept: unrolling
  // starts again from the init, in a scope of its own.
  result.asmList = AsmList();
  ScopePtr forScope = scope->createSubScope("for");
  evaluate(loop.loopInit(), forScope);
  LoopUnroller unroller(*this, result, forScope);
  while (!doubleIsZero(*condition)) {
    if (!unroller.iterate(loop.body())) break;
    evaluate(loop.loopStep(), forScope);
    if (!unroller.withinLimit()) return;
    condition = evaluate(loop.condition(), forScope);
    if (!condition) return;
  }
  unroller.finish();
}

EvalPtr Compiler::evalWhile(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  ScopePtr whileScope = scope->createSubScope("while");
  EvalPtr condition = evaluate(node->condition(), whileScope);
  if (!condition) {
    errorMessage(wrongArgument("while"), currentLine);
    return result;
  }
  const std::string whileLabel = Resources::newLabel("while");
  asmCommands->asmLabel(result->asmList, whileLabel);
  append(*result, *condition);
  result->text = "while (" + condition->text + ")";
  if (holdsSingle(*condition, VarType::eCVAR)) {
    unrollWhile(*node, whileScope, *result, std::move(condition));
    return result;
  }

  const std::string loopLabel = Resources::newLabel("loop");
  const std::string endLabel = Resources::newLabel("end");
  AsmList exit = jumpIfZero(condition, endLabel);
  const bool exits = !exit.empty();
  RunTimeLoop loop(*this, *result);
  loop.enter(std::move(exit), !exits, RunTimeLoop::PassLabel::behind, loopLabel);
  whileScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(node->body(), whileScope->createSubScope("while-body"));
  loop.leave(body, asmCommands->br(whileLabel), endLabel, {condition->chain});
  return result;
}

void Compiler::unrollWhile(const Expression& loop, const ScopePtr& whileScope, EvalResults& result,
                           EvalPtr condition) {
  LoopUnroller unroller(*this, result, whileScope);
  while (!intIsZero(*condition)) {
    if (!unroller.iterate(loop.body())) break;
    condition = evaluate(loop.condition(), whileScope);
    if (!condition) {
      errorMessage(wrongArgument("while"), lineOf(*loop.condition()));
      return;
    }
    if (!unroller.withinLimit()) return;
  }
  unroller.finish();
}

EvalPtr Compiler::evalDoWhile(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  const std::string doLabel = Resources::newLabel("do");
  const std::string whileLabel = Resources::newLabel("while");
  const std::string endLabel = Resources::newLabel("end");
  asmCommands->asmLabel(result->asmList, doLabel);
  ScopePtr doScope = scope->createSubScope("dowhile");
  // The first condition only tells the loop's kind; its compile-time writes
  // take effect from the second evaluation on.
  EvalPtr condition;
  {
    DryRunMark dry(*doScope, true);
    condition = evaluate(node->condition(), doScope);
  }
  if (!condition) {
    errorMessage(wrongArgument("do/while"), currentLine);
    return result;
  }
  const bool unrolled = holdsSingle(*condition, VarType::eCVAR);
  if (!unrolled) doScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(node->body(), doScope->createSubScope("dowhile-body"));
  if (body) append(*result, *body);
  EvalPtr again = evaluate(node->condition(), doScope);
  asmCommands->asmLabel(result->asmList, whileLabel);
  const std::string text = "while (" + condition->text + ")";
  if (unrolled) {
    // A loop that an error stopped is left without its text.
    if (unrollDoWhile(*node, doScope, *result, body, std::move(again))) result->text = text;
    return result;
  }

  RunTimeLoop loop(*this, *result);
  loop.enter(std::move(condition->asmList), true);
  loop.leave(body, jumpIfNotZero(condition, doLabel), endLabel, {condition->chain});
  result->text = text;
  return result;
}

bool Compiler::unrollDoWhile(const Expression& loop, const ScopePtr& doScope, EvalResults& result,
                             const EvalPtr& firstBody, EvalPtr condition) {
  LoopUnroller unroller(*this, result, doScope);
  if (unroller.startWith(firstBody)) {
    if (!condition) {
      errorMessage(wrongArgument("do/while"), currentLine);
      return false;
    }
    while (!doubleIsZero(*condition)) {
      if (!unroller.iterate(loop.body())) break;
      condition = evaluate(loop.condition(), doScope);
      if (!condition) {
        errorMessage(wrongArgument("do/while"), currentLine);
        return false;
      }
      if (!unroller.withinLimit()) return false;
    }
  }
  unroller.finish();
  return true;
}

EvalPtr Compiler::evalRepeat(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  ScopePtr repeatScope = scope->createSubScope("repeat");
  EvalPtr count = evaluate(node->repeatCount(), repeatScope);
  if (const std::string refusal = countRefusal(count); !refusal.empty()) {
    errorMessage(refusal, currentLine);
    return result;
  }
  // Its scope, its counter and its text.
  budget.chargeEvaluation(workPrices::repeatPass);
  append(*result, *count);
  result->text = "repeat(" + count->text + ")";
  // Drawn whether the loop runs at run time or not: the registers drawn
  // later are numbered after it.
  const AsmRegister counter(Resources::getRegisterNumber());
  const std::optional<std::int32_t> times = knownCount(*count);
  // A body that may be tried and then run once or unrolled is evaluated at
  // least twice: nested repeats double the evaluations per level, and a
  // deep nest is refused before the first of its many evaluations. The
  // guard restores the count of the repeats around, exceptions included.
  std::optional<ScopedValue<std::uint64_t>> twice;
  if (times && *times >= 2 && *times <= config.unrollLimit) {
    twice.emplace(leastEvaluations, doubled(leastEvaluations));
    budget.expectEvaluations(leastEvaluations);
  }
  if (times && repeatUnrolls(*times, node->body(), repeatScope)) {
    unrollRepeat(*result, *times, node->body(), repeatScope);
  } else {
    repeatAtRunTime(*result, *count, counter, node->body(), repeatScope);
  }
  return result;
}

bool Compiler::repeatUnrolls(std::int32_t times, const ExprPtr& body, const ScopePtr& repeatScope) {
  if (times < 2) return true;
  if (times > config.unrollLimit) return false;
  // A trial run decides: a body that emits nothing is unrolled. It must
  // leave no compile-time value behind, and the line where it stood.
  const int line = currentLine;
  budget.chargeEvaluation(workPrices::repeatPass);
  EvalPtr trial;
  ScopePtr trialScope = repeatScope->createSubScope("maybe_unroll");
  {
    DryRunMark dry(*repeatScope, true);
    trial = evaluate(body, trialScope);
  }
  releaseScope(*repeatScope, trialScope);
  setLineNr(line);
  return !trial || trial->asmList.empty();
}

void Compiler::unrollRepeat(EvalResults& result, std::int32_t times, const ExprPtr& body,
                            const ScopePtr& repeatScope) {
  LoopUnroller unroller(*this, result, repeatScope, true);
  for (std::int32_t i = 0; i < times; ++i) {
    if (!unroller.iterate(body)) break;
  }
  unroller.finish();
}

void Compiler::repeatAtRunTime(EvalResults& result, const EvalResults& count, AsmRegister counter,
                               const ExprPtr& bodyNode, const ScopePtr& repeatScope) {
  // A count known only at run time may be zero: a guard skips the loop.
  const std::optional<std::int32_t> times = knownCount(count);
  const bool guarded = !times;
  AsmList entry = times ? asmCommands->addi(counter, AsmRegister(0), Immediate(*times))
                        : asmCommands->addi(counter, count.values.front().reg, Immediate(0));
  const std::string loopLabel = Resources::newLabel("loop");
  const std::string endLabel = guarded ? Resources::newLabel("end") : std::string();
  if (guarded) asmCommands->brz(entry, counter, endLabel);
  RunTimeLoop loop(*this, result);
  loop.enter(std::move(entry), !guarded, RunTimeLoop::PassLabel::ahead, loopLabel);
  repeatScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(bodyNode, repeatScope);
  AsmList back = asmCommands->addi(counter, counter, Immediate(-1));
  asmCommands->brgz(back, counter, loopLabel);
  loop.leave(body, std::move(back), endLabel, {count.chain});
  if (body) result.setValue(lastValue(*body));
}

}  // namespace vexor
