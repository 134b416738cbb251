/*
 * Tests the function records a scope keeps. It checks how overloads are told apart and chosen by
 * argument kinds, what argument checks reject, and how a function's scope relates to the scope
 * that defines it. It also covers how resetScope readies a scope for each call, reusing the old
 * one only when nothing else holds it, how parameter registers are bound, and the order in which
 * possible overloads are listed. Each test starts from the fixture's global and statics scopes.
 */
#include "eval/Resources.h"

#include "ScopeFixture.h"

namespace vexor {
namespace {

using testing::resourcesError;
using FunctionRecord = testing::ScopeFixture;

// Builds a bare eVARIABLE node, the form addArguments reads a parameter's name and type from.
std::shared_ptr<Expression> parameter(const std::string& name, VarType type) {
  auto node = std::make_shared<Expression>();
  node->kind = EOperationType::eVARIABLE;
  node->name = name;
  node->type = type;
  return node;
}

TEST_F(FunctionRecord, OverloadsByParameterKinds) {
  global->addFunction("f", "(const)", VarType::eVOID);
  // A "(var)" overload counts as a duplicate of "(const)", while "(string)" and a two-parameter
  // list are new overloads.
  EXPECT_EQ(resourcesError([&] { global->addFunction("f", "(var)", VarType::eVOID); }),
            "tried to define 'f' but it is already defined");
  EXPECT_NO_THROW(global->addFunction("f", "(string)", VarType::eVOID));
  EXPECT_NO_THROW(global->addFunction("f", "(const, wave)", VarType::eVOID));
  EXPECT_EQ(global->functions.size(), 3u);

  struct Call {
    const char* argString;
    const char* found;  // argString of the chosen record, or nullptr
  };
  // Calls that pass cvar or var meet the const parameter, and a wave argument does not. The number
  // of arguments must match, and an unknown kind such as "wav" matches nothing. Lookups run from a
  // sub-scope, so functions defined in the enclosing scope are found.
  const Call calls[] = {
      {"(cvar)", "(const)"},       {"(var)", "(const)"},   {"(string)", "(string)"},
      {"(cvar, wave)", "(const, wave)"}, {"(wave)", nullptr}, {"(const, const)", nullptr},
      {"()", nullptr},             {"(var, wave)", "(const, wave)"},
      {"(const, wave, var)", nullptr}, {"(var, wav)", nullptr},
  };
  auto inner = global->createSubScope("for");
  // Twice: a record remembers the last argument string that matched it, and
  // the second round meets each string again after others have matched.
  for (int round = 0; round < 2; ++round) {
    for (const auto& call : calls) {
      auto record = inner->getFunction("f", call.argString);
      if (call.found == nullptr) {
        EXPECT_EQ(record, nullptr) << call.argString;
        // functionExists agrees with getFunction for every call string.
        EXPECT_FALSE(inner->functionExists("f", call.argString)) << call.argString;
      } else {
        ASSERT_NE(record, nullptr) << call.argString;
        EXPECT_EQ(record->argString, call.found) << call.argString;
        EXPECT_TRUE(inner->functionExists("f", call.argString)) << call.argString;
      }
    }
  }
  // With an empty argument string only the name counts.
  EXPECT_TRUE(inner->functionExists("f", ""));
  EXPECT_FALSE(inner->functionExists("g", ""));
}

TEST_F(FunctionRecord, ParameterlessFunctionAcceptsEveryCall) {
  global->addFunction("p", "()", VarType::eVOID);
  // Once "()" exists, any later overload of the name is taken as a duplicate.
  EXPECT_EQ(resourcesError([&] { global->addFunction("p", "(var)", VarType::eVOID); }),
            "tried to define 'p' but it is already defined");

  // Defined after an overload with parameters it coexists with it.
  global->addFunction("q", "(var)", VarType::eVOID);
  global->addFunction("q", "()", VarType::eVOID);
  // A call whose arguments fit the parameter list still picks "(var)". The "()" record takes its
  // own empty call and also calls that fit no other overload.
  EXPECT_EQ(global->getFunction("q", "(const)")->argString, "(var)");
  EXPECT_EQ(global->getFunction("q", "()")->argString, "()");
  EXPECT_EQ(global->getFunction("q", "(string, wave)")->argString, "()");
}

TEST_F(FunctionRecord, ParameterChecks) {
  auto f = global->addFunction("f", "(var)", VarType::eCONST);
  // A function returning const may take no var argument, and void is never an argument type. Both
  // checks run before the name is checked for duplicates.
  EXPECT_EQ(resourcesError([&] { f->addArgument("a", VarType::eVAR); }),
            "function 'f' can't have a var argument with a const return value");
  EXPECT_EQ(resourcesError([&] { f->addArgument("a", VarType::eVOID); }),
            "invalid argument type void in function 'f'; expects argument 'a' to be const, cvar, "
            "string, wave or var");
  f->addArgument("a", VarType::eCONST);
  // A repeated argument name is refused even when its type differs.
  EXPECT_EQ(resourcesError([&] { f->addArgument("a", VarType::eWAVE); }),
            "tried to define 'a' but it is already defined");
  ASSERT_EQ(f->arguments.size(), 1u);
  EXPECT_TRUE(f->arguments[0].initialised);

  auto g = global->addFunction("g", "(var, string, const, wave, cvar)", VarType::eVOID);
  auto list = std::make_shared<Expression>();
  list->kind = EOperationType::ePARAMLIST;
  list->children = {parameter("v", VarType::eVAR), parameter("s", VarType::eSTRING),
                    parameter("c", VarType::eCONST), parameter("w", VarType::eWAVE),
                    parameter("cv", VarType::eCVAR)};
  // A ePARAMLIST node adds one argument per child, in order.
  g->addArguments(list);
  ASSERT_EQ(g->arguments.size(), 5u);
  for (const auto& argument : g->arguments) {
    const auto* entry = g->scope->getVariable(argument.name);
    ASSERT_NE(entry, nullptr) << argument.name;
    EXPECT_EQ(entry->type, argument.type);
    EXPECT_TRUE(entry->initialised) << argument.name;
    // Var parameters get a register and no sub-type. Every other kind is marked eARG and gets no
    // register.
    EXPECT_EQ(entry->subType, argument.type == VarType::eVAR ? VarSubType::eNONE : VarSubType::eARG);
    EXPECT_EQ(entry->reg.isValid(), argument.type == VarType::eVAR) << argument.name;
  }
  // A single parameter that is no list.
  auto h = global->addFunction("h", "(wave)", VarType::eVOID);
  // A parameter node that is no list is added as one argument. A null node adds none.
  h->addArguments(parameter("x", VarType::eWAVE));
  h->addArguments(nullptr);
  EXPECT_EQ(h->arguments.size(), 1u);
}

TEST_F(FunctionRecord, ScopeAndBody) {
  auto f = global->addFunction("main", "(const)", VarType::eCONST);
  // Defining "main" marks the defining scope as having a main, but not the function's own scope.
  EXPECT_TRUE(global->hasMain());
  EXPECT_FALSE(f->scope->hasMain());
  // Before any reset, the function's scope is named by the function name alone.
  EXPECT_EQ(f->scope->name(), "main");
  EXPECT_EQ(f->scope->root, statics);
  EXPECT_EQ(f->scope->parent.lock(), global);
  // The function scope points to global as its parent without being listed among global's
  // sub-scopes.
  EXPECT_TRUE(global->subScopes.empty());

  auto body = std::make_shared<Expression>();
  body->name = "original";
  // The body is stored as a copy, so later edits to the caller's node do not reach it, and a null
  // body clears it.
  f->addBody(body);
  body->name = "changed";
  ASSERT_NE(f->body, nullptr);
  EXPECT_EQ(f->body->name, "original");
  f->addBody(nullptr);
  EXPECT_EQ(f->body, nullptr);
}

TEST_F(FunctionRecord, ResetScopeKeepsOnlyTheParameters) {
  auto f = global->addFunction("f", "(const)", VarType::eCONST);
  f->addArgument("a", VarType::eCONST);
  f->scope->addCvar("local", 1.0, VarSubType::eNONE);
  f->scope->setReturnValue(4.0);
  f->scope->setReturnReg(6);
  auto old = f->scope;

  // The old scope is still held here, so resetScope builds a new one.
  f->resetScope();
  EXPECT_NE(f->scope, old);
  // After a reset the scope is named by the function name with its argument string.
  EXPECT_EQ(f->scope->name(), "f(const)");
  EXPECT_EQ(f->scope->parent.lock(), global);
  EXPECT_EQ(f->scope->root, statics);
  // Only the parameter survives the reset, with its value and register cleared. The return type,
  // value and register carry over.
  ASSERT_EQ(f->scope->variables.size(), 1u);
  const auto& a = f->scope->variables[0];
  EXPECT_EQ(a.name, "a");
  EXPECT_TRUE(a.initialised);
  EXPECT_TRUE(a.value.isUnset());
  EXPECT_FALSE(a.reg.isValid());
  EXPECT_EQ(f->scope->getVariable("local"), nullptr);
  EXPECT_EQ(f->scope->getReturnType(), VarType::eCONST);
  EXPECT_TRUE(f->scope->getReturnValue() == Value(4.0));
  EXPECT_EQ(f->scope->getReturnReg(), 6);
  EXPECT_TRUE(global->subScopes.empty());
}

// A scope that only the record holds serves the next call, as a new one
// would be; one that a sub-scope kept from the last call still names is
// left to it, and the call gets a new scope.
TEST_F(FunctionRecord, ResetScopeReusesOnlyAScopeNothingElseHolds) {
  auto f = global->addFunction("f", "(const)", VarType::eCONST);
  f->addArgument("a", VarType::eCONST);
  f->resetScope();
  Resources* first = f->scope.get();
  f->scope->addCvar("local", 1.0, VarSubType::eNONE);
  // The sub-scope's only outside owner is a temporary, so nothing but the scope refers to it after
  // this line.
  f->scope->createSubScope("if")->setState(Resources::State::Branch);
  f->scope->setState(Resources::State::Loop);
  f->scope->dryRun = true;

  // Reuse clears the scope as a new one would be: no sub-scopes, state None, dry-run off and no
  // locals.
  f->resetScope();
  EXPECT_EQ(f->scope.get(), first);
  EXPECT_EQ(f->scope->name(), "f(const)");
  EXPECT_TRUE(f->scope->subScopes.empty());
  EXPECT_EQ(f->scope->state, Resources::State::None);
  EXPECT_FALSE(f->scope->dryRun);
  EXPECT_EQ(f->scope->getVariable("local"), nullptr);
  ASSERT_EQ(f->scope->variables.size(), 1u);
  EXPECT_EQ(f->scope->variables[0].name, "a");

  auto kept = f->scope->createSubScope("body");
  f->resetScope();
  EXPECT_NE(f->scope.get(), first);
  EXPECT_EQ(kept->parent.get(), nullptr);  // its scope went with the last call
  // The kept sub-scope keeps the name it was given under its parent, which is the parent's name, a
  // colon and its own name.
  EXPECT_EQ(kept->name(), "f(const):body");

  // A scope held by another owner too, as by a caller still expanding it.
  const std::shared_ptr<Resources> held = f->scope;
  // A second owner of the scope forces a new one, and the held scope keeps its contents.
  f->resetScope();
  EXPECT_NE(f->scope, held);
  EXPECT_EQ(held->variables.size(), 1u);
}

// A parameter's register by its place in the call's scope is the one its
// name would give, bound once, and the scope's dry-run mode is noted on it.
TEST_F(FunctionRecord, ParameterRegisterIsTheRegisterOfItsName) {
  auto f = global->addFunction("f", "(var, var)", VarType::eVOID);
  f->addArgument("a", VarType::eVAR);
  f->addArgument("b", VarType::eVAR);
  f->resetScope();
  Resources& scope = *f->scope;
  scope.dryRun = true;

  // Binding is lazy and per parameter: asking for b gives only b a register, and in dry-run mode
  // marks b's entry as read during the dry run.
  const int b = scope.parameterRegister(1);
  EXPECT_TRUE(scope.variables[1].dryRunAccess);
  EXPECT_FALSE(scope.variables[0].reg.isValid());
  EXPECT_EQ(scope.getRegister("b"), b);
  // Asking again returns the bound register. Index 2 is past the two parameters and throws.
  EXPECT_EQ(scope.parameterRegister(1), b);
  EXPECT_EQ(scope.parameterRegister(0), scope.getRegister("a"));
  EXPECT_NE(scope.parameterRegister(0), b);
  EXPECT_ANY_THROW(scope.parameterRegister(2));
}

TEST_F(FunctionRecord, PossibleFunctionsListsOverloadsInOrder) {
  global->addFunction("f", "(var)", VarType::eVOID);
  global->addFunction("g", "()", VarType::eVOID);
  global->addFunction("f", "(string, wave)", VarType::eVOID);
  auto inner = global->createSubScope("block");
  inner->addFunction("f", "(wave)", VarType::eVOID);
  // Overloads in the inner scope come first, then those of the enclosing scope in the order
  // defined. Each entry is the name followed by its argument string, and functions of other names
  // are left out.
  EXPECT_EQ(inner->getPossibleFunctions("f"),
            (std::vector<std::string>{"f(wave)", "f(var)", "f(string, wave)"}));
  EXPECT_TRUE(inner->getPossibleFunctions("nosuch").empty());
}

}  // namespace
}  // namespace vexor
