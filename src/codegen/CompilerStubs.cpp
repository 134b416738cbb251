// Evaluators of constructs still to be built. Each records a clear error at
// its node's line and yields an empty result, so that evaluation goes on and
// the compilation stops at its checkpoint after evaluation. Building one
// means removing its line here and defining it in its own file.
#include "codegen/Compiler.h"

#include "eval/EvalResults.h"

namespace vexor {

using EvalPtr = Compiler::EvalPtr;
using ExprPtr = Compiler::ExprPtr;
using ScopePtr = Compiler::ScopePtr;

EvalPtr Compiler::evalFunction(const ExprPtr& n, const ScopePtr&) { return notSupportedYet(n, "a function definition"); }
EvalPtr Compiler::evalIf(const ExprPtr& n, const ScopePtr&) { return notSupportedYet(n, "an if statement"); }
EvalPtr Compiler::evalIfElse(const ExprPtr& n, const ScopePtr&) { return notSupportedYet(n, "an if-else statement"); }
EvalPtr Compiler::evalSwitch(const ExprPtr& n, const ScopePtr&) { return notSupportedYet(n, "a switch statement"); }
EvalPtr Compiler::evalCondExpression(const ExprPtr& n, const ScopePtr&) { return notSupportedYet(n, "a conditional expression"); }
EvalPtr Compiler::evalReturn(const ExprPtr& n, const ScopePtr&) { return notSupportedYet(n, "a return statement"); }


}  // namespace vexor
