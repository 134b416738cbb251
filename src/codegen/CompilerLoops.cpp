// The loops: for, while, do-while and repeat. A loop whose control the
// compiler knows is run by the compiler itself, which emits the body once per
// iteration (unrolling); any other loop becomes sequencer code around a loop
// placeholder, whose node carries the chains of the loop's parts for the wave
// memory planner.
#include "codegen/Compiler.h"

#include "codegen/NodeChain.h"
#include "device/AWGCompilerConfig.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/NumericUtils.h"
#include "frontend/Expression.h"
#include "ir/Node.h"
#include "waveforms/WavetableFront.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace vexor {

namespace {

using EvalPtr = Compiler::EvalPtr;

// The child of `node` at `index`; empty when the node has fewer children.
const Compiler::ExprPtr& child(const Expression& node, std::size_t index) {
  static const Compiler::ExprPtr none;
  return index < node.children.size() ? node.children[index] : none;
}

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

EvalPtr orEmpty(EvalPtr result) { return result ? result : std::make_shared<EvalResults>(); }

// The part's code is moved: a loop reads its parts' items and chains
// afterwards, never their code.
void append(EvalResults& result, EvalResults& part) { result.takeAsmOf(part); }

// Sets a scope's dry-run mark for as long as it lives, exceptions included,
// and puts back the mark it found.
class DryRun {
 public:
  explicit DryRun(Resources& scope) : scope(scope), before(scope.dryRun) { scope.dryRun = true; }
  ~DryRun() { scope.dryRun = before; }
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

 private:
  Resources& scope;
  bool before;
};

// Doubles a count of evaluations (saturating) for as long as it lives.
class Multiplied {
 public:
  explicit Multiplied(std::uint64_t& count) : count(count), before(count) {
    count = before > std::numeric_limits<std::uint64_t>::max() / 2
                ? std::numeric_limits<std::uint64_t>::max()
                : before * 2;
  }
  ~Multiplied() { count = before; }
  Multiplied(const Multiplied&) = delete;
  Multiplied& operator=(const Multiplied&) = delete;

 private:
  std::uint64_t& count;
  std::uint64_t before;
};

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
  LoopUnroller(Compiler& compiler, EvalResults& result, ScopePtr loopScope)
      : compiler(compiler), result(result), loopScope(std::move(loopScope)) {}

  // Evaluates the body once more and takes it over; false when it returned,
  // which ends the loop normally, or when it recorded an error.
  bool iterate(const ExprPtr& body) {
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
    chain.append(bodyResult->node);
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
    result.node = chain.head();
    result.returned = lastReturned;
  }

 private:
  Compiler& compiler;
  EvalResults& result;
  ScopePtr loopScope;
  NodeChain chain;
  std::int64_t iterations = 0;
  std::uint64_t errorsBefore = 0;
  bool lastReturned = false;
};

void Compiler::loopArgNodeAppend(const std::shared_ptr<Node>& loop, const std::shared_ptr<Node>& chain) {
  if (!loop || !chain) return;
  if (!loop->loop) {
    loop->loop = chain;
    chain->asmId = loop->asmId;
    return;
  }
  std::shared_ptr<Node> last = Node::last(loop->loop);
  chain->asmId = last->asmId;
  last->next = chain;
}

void Compiler::loopBodyNodeAppend(const std::shared_ptr<Node>& loop, const std::shared_ptr<Node>& chain) {
  if (!loop || !chain) return;
  if (!loop->loop) {
    loop->loop = chain;
  } else {
    Node::last(loop->loop)->next = chain;
  }
}

EvalPtr Compiler::evalFor(const ExprPtr& node, const ScopePtr& scope) {
  const ExprPtr& initNode = child(*node, 0);
  const ExprPtr& conditionNode = child(*node, 1);
  const ExprPtr& stepNode = child(*node, 2);
  const ExprPtr& bodyNode = child(*node, 3);
  auto result = std::make_shared<EvalResults>();

  ScopePtr forScope = scope->createSubScope("for");
  EvalPtr init = orEmpty(evaluate(initNode, forScope));
  append(*result, *init);
  const std::string forLabel = Resources::newLabel("for");
  result->addAssembler(asmCommands->asmLabel(forLabel));
  EvalPtr condition = evaluate(conditionNode, forScope);
  const bool conditionMissing = !condition;
  condition = orEmpty(condition);
  const bool unrolled = holdsSingle(*condition, VarType::eCVAR);
  // The step of an unrolled loop runs after each iteration, not here: a
  // lasting step now would skip the first iteration's value.
  EvalPtr step;
  if (unrolled) {
    DryRun dry(*forScope);
    step = orEmpty(evaluate(stepNode, forScope));
  } else {
    step = orEmpty(evaluate(stepNode, forScope));
  }
  result->text = "for (" + init->text + "; " + condition->text + "; " + step->text + ")";

  if (unrolled) {
    result->asmList = AsmList();
    forScope = scope->createSubScope("for");
    evaluate(initNode, forScope);
    LoopUnroller unroller(*this, *result, forScope);
    while (!doubleIsZero(*condition)) {
      if (!unroller.iterate(bodyNode)) break;
      evaluate(stepNode, forScope);
      if (!unroller.withinLimit()) return result;
      condition = evaluate(conditionNode, forScope);
      if (!condition) return result;
    }
    unroller.finish();
    return result;
  }

  const std::string bodyLabel = Resources::newLabel("body");
  const std::string endLabel = Resources::newLabel("end");
  append(*result, *condition);
  AsmList exit = jumpIfZero(condition, endLabel);
  const bool exits = !exit.empty();
  result->asmList.splice(std::move(exit));
  result->addAssembler(asmCommands->asmLabel(bodyLabel));
  forScope->setState(Resources::State::Loop);
  AsmList::Asm loop = asmCommands->asmLoopNode();
  loop.node->loopBodyRunsAtLeastOnce = !exits || conditionMissing;
  result->addAssembler(loop);
  result->node = loop.node;
  EvalPtr body = evaluate(bodyNode, forScope->createSubScope("for-body"));
  if (body) append(*result, *body);
  append(*result, *step);
  result->addAssembler(asmCommands->br(forLabel));
  result->addAssembler(asmCommands->asmLabel(endLabel));
  loopArgNodeAppend(loop.node, init->node);
  loopArgNodeAppend(loop.node, condition->node);
  loopArgNodeAppend(loop.node, step->node);
  if (body) {
    loopBodyNodeAppend(loop.node, body->node);
    result->returned = body->returned;
  }
  return result;
}

EvalPtr Compiler::evalWhile(const ExprPtr& node, const ScopePtr& scope) {
  const ExprPtr& conditionNode = child(*node, 0);
  const ExprPtr& bodyNode = child(*node, 1);
  auto result = std::make_shared<EvalResults>();

  ScopePtr whileScope = scope->createSubScope("while");
  EvalPtr condition = evaluate(conditionNode, whileScope);
  if (!condition) {
    errorMessage(ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, "while"), currentLine);
    return result;
  }
  const std::string whileLabel = Resources::newLabel("while");
  result->addAssembler(asmCommands->asmLabel(whileLabel));
  append(*result, *condition);
  result->text = "while (" + condition->text + ")";

  if (holdsSingle(*condition, VarType::eCVAR)) {
    LoopUnroller unroller(*this, *result, whileScope);
    while (!intIsZero(*condition)) {
      if (!unroller.iterate(bodyNode)) break;
      condition = evaluate(conditionNode, whileScope);
      if (!condition) {
        errorMessage(ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, "while"),
                     lineOf(*conditionNode));
        return result;
      }
      if (!unroller.withinLimit()) return result;
    }
    unroller.finish();
    return result;
  }

  const std::string loopLabel = Resources::newLabel("loop");
  const std::string endLabel = Resources::newLabel("end");
  AsmList exit = jumpIfZero(condition, endLabel);
  const bool exits = !exit.empty();
  result->asmList.splice(std::move(exit));
  AsmList::Asm loop = asmCommands->asmLoopNode();
  loop.node->loopBodyRunsAtLeastOnce = !exits;
  result->addAssembler(loop);
  result->node = loop.node;
  result->addAssembler(asmCommands->asmLabel(loopLabel));
  whileScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(bodyNode, whileScope->createSubScope("while-body"));
  if (body) append(*result, *body);
  result->addAssembler(asmCommands->br(whileLabel));
  result->addAssembler(asmCommands->asmLabel(endLabel));
  loopArgNodeAppend(loop.node, condition->node);
  if (body) {
    loopBodyNodeAppend(loop.node, body->node);
    result->returned = body->returned;
  }
  return result;
}

EvalPtr Compiler::evalDoWhile(const ExprPtr& node, const ScopePtr& scope) {
  // The condition comes first in the tree, though it follows the body in
  // the text.
  const ExprPtr& conditionNode = child(*node, 0);
  const ExprPtr& bodyNode = child(*node, 1);
  auto result = std::make_shared<EvalResults>();

  const std::string doLabel = Resources::newLabel("do");
  const std::string whileLabel = Resources::newLabel("while");
  const std::string endLabel = Resources::newLabel("end");
  result->addAssembler(asmCommands->asmLabel(doLabel));
  ScopePtr doScope = scope->createSubScope("dowhile");
  // The first condition only tells the loop's kind; its compile-time writes
  // take effect from the second evaluation on.
  EvalPtr condition;
  {
    DryRun dry(*doScope);
    condition = evaluate(conditionNode, doScope);
  }
  const std::string refusal = ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, "do/while");
  if (!condition) {
    errorMessage(refusal, currentLine);
    return result;
  }
  const bool unrolled = holdsSingle(*condition, VarType::eCVAR);
  if (!unrolled) doScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(bodyNode, doScope->createSubScope("dowhile-body"));
  if (body) append(*result, *body);
  EvalPtr again = evaluate(conditionNode, doScope);
  result->addAssembler(asmCommands->asmLabel(whileLabel));

  if (unrolled) {
    LoopUnroller unroller(*this, *result, doScope);
    if (unroller.startWith(body)) {
      if (!again) {
        errorMessage(refusal, currentLine);
        return result;
      }
      while (!doubleIsZero(*again)) {
        if (!unroller.iterate(bodyNode)) break;
        again = evaluate(conditionNode, doScope);
        if (!again) {
          errorMessage(refusal, currentLine);
          return result;
        }
        if (!unroller.withinLimit()) return result;
      }
    }
    unroller.finish();
    result->text = "while (" + condition->text + ")";
    return result;
  }

  append(*result, *condition);
  AsmList::Asm loop = asmCommands->asmLoopNode();
  loop.node->loopBodyRunsAtLeastOnce = true;
  result->addAssembler(loop);
  result->node = loop.node;
  result->asmList.splice(jumpIfNotZero(condition, doLabel));
  result->addAssembler(asmCommands->asmLabel(endLabel));
  loopArgNodeAppend(loop.node, condition->node);
  if (body) {
    loopBodyNodeAppend(loop.node, body->node);
    result->returned = body->returned;
  }
  result->text = "while (" + condition->text + ")";
  return result;
}

EvalPtr Compiler::evalRepeat(const ExprPtr& node, const ScopePtr& scope) {
  const ExprPtr& countNode = child(*node, 0);
  const ExprPtr& bodyNode = child(*node, 1);
  auto result = std::make_shared<EvalResults>();
  const std::string refusal = ErrorMessages::format(ErrorMessageT::expectsVarOrConstArgument, "repeat");

  ScopePtr repeatScope = scope->createSubScope("repeat");
  EvalPtr count = evaluate(countNode, repeatScope);
  if (!count) {
    errorMessage(refusal, currentLine);
    return result;
  }
  const bool known = holdsSingle(*count, VarType::eCONST) || holdsSingle(*count, VarType::eCVAR);
  if (known && count->values.front().value.toInt() < 0) {
    errorMessage(errMsg[ErrorMessageT::negativeRepeatCount], currentLine);
    return result;
  }
  if (!known && !holdsSingle(*count, VarType::eVAR)) {
    errorMessage(refusal, currentLine);
    return result;
  }
  append(*result, *count);
  result->text = "repeat(" + count->text + ")";
  const AsmRegister counter(Resources::getRegisterNumber());

  bool unroll = false;
  const std::int32_t n = known ? count->values.front().value.toInt() : 0;
  // Restores the count of the repeats around, exceptions included.
  std::optional<Multiplied> twice;
  if (known) {
    if (n < 2) {
      unroll = true;
    } else if (n <= config.unrollLimit) {
      // The body is tried and then run once or unrolled n times: nested
      // repeats double the evaluations per level, and a deep nest is
      // refused before the first of its many evaluations.
      twice.emplace(leastEvaluations);
      budget.expectEvaluations(leastEvaluations);
      // A trial run decides: a body that emits nothing is unrolled. It must
      // leave no compile-time value behind, and the lines where it stood.
      const int line = currentLine;
      EvalPtr trial;
      ScopePtr trialScope = repeatScope->createSubScope("maybe_unroll");
      {
        DryRun dry(*repeatScope);
        trial = evaluate(bodyNode, trialScope);
      }
      releaseScope(*repeatScope, trialScope);
      setLineNr(line);
      unroll = !trial || trial->asmList.empty();
    }
  }

  if (unroll) {
    LoopUnroller unroller(*this, *result, repeatScope);
    for (std::int32_t i = 0; i < n; ++i) {
      if (!unroller.iterate(bodyNode)) break;
    }
    unroller.finish();
    return result;
  }

  const bool guarded = !known;
  if (known) {
    result->asmList.splice(asmCommands->addi(counter, AsmRegister(0), Immediate(n)));
  } else {
    result->asmList.splice(asmCommands->addi(counter, count->values.front().reg, Immediate(0)));
  }
  const std::string loopLabel = Resources::newLabel("loop");
  std::string endLabel;
  if (guarded) {
    endLabel = Resources::newLabel("end");
    result->addAssembler(asmCommands->brz(counter, endLabel));
  }
  result->addAssembler(asmCommands->asmLabel(loopLabel));
  AsmList::Asm loop = asmCommands->asmLoopNode();
  loop.node->loopBodyRunsAtLeastOnce = !guarded;
  result->addAssembler(loop);
  result->node = loop.node;
  repeatScope->setState(Resources::State::Loop);
  EvalPtr body = evaluate(bodyNode, repeatScope);
  if (body) {
    append(*result, *body);
    result->setValue(lastValue(*body));
  }
  result->asmList.splice(asmCommands->addi(counter, counter, Immediate(-1)));
  result->addAssembler(asmCommands->brgz(counter, loopLabel));
  if (guarded) result->addAssembler(asmCommands->asmLabel(endLabel));
  loopArgNodeAppend(loop.node, count->node);
  if (body) {
    loopBodyNodeAppend(loop.node, body->node);
    result->returned = body->returned;
  }
  return result;
}

}  // namespace vexor
