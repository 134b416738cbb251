#include "eval/Resources.h"

#include "ScopeFixture.h"
#include "ir/CompileCounters.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vexor {
namespace {

using testing::resourcesError;
using Scope = testing::ScopeFixture;

TEST_F(Scope, LookupClimbsParentsAndEndsInTheStaticRoot) {
  global->addCvar("x", 1.0, VarSubType::eNONE);
  auto loop = global->createSubScope("for");
  auto body = loop->createSubScope("body");
  body->addCvar("x", 2.0, VarSubType::eNONE);

  EXPECT_EQ(loop->name(), "global:for");
  EXPECT_EQ(body->name(), "global:for:body");
  EXPECT_EQ(body->root, statics);
  EXPECT_EQ(body->getVariable("x")->value.toDouble(), 2.0);
  EXPECT_EQ(loop->getVariable("x")->value.toDouble(), 1.0);
  EXPECT_EQ(body->getVariable("PREDEF")->value.toDouble(), 7.0);
  EXPECT_EQ(body->getVariable("nosuch"), nullptr);
  EXPECT_TRUE(body->variableExists("PREDEF"));
  EXPECT_FALSE(body->variableExists("nosuch"));
  EXPECT_FALSE(loop->variableExistsInScope("x"));
  EXPECT_TRUE(loop->variableExistsInScope("PREDEF"));
}

TEST_F(Scope, DefinitionsRefuseDuplicatesAndPredefinedNames) {
  auto deep = global->createSubScope("a")->createSubScope("b");
  const std::string redefinedPredef = "tried to define 'PREDEF' but it is already defined";
  EXPECT_EQ(resourcesError([&] { deep->addConst("PREDEF", 1.0, VarSubType::eNONE); }),
            redefinedPredef);
  EXPECT_EQ(resourcesError([&] { global->addVar("PREDEF", VarSubType::eNONE); }), redefinedPredef);

  global->addVar("v", VarSubType::eNONE);
  EXPECT_EQ(resourcesError([&] { global->addString("v", "t"); }),
            "tried to define 'v' but it is already defined");
  // A child may hide an outer name; a var takes a fresh register.
  deep->addVar("v", VarSubType::eNONE);
  EXPECT_NE(deep->getRegister("v"), global->getRegister("v"));
}

TEST_F(Scope, DefinitionTable) {
  global->addVar("v", VarSubType::eARG);
  global->addString("s0", VarSubType::eNONE);
  global->addString("s1", "text");
  global->addWave("w0", VarSubType::eARG);
  global->addWave("w1", "wave1");
  global->addConst("c0", VarSubType::eNONE);
  global->addConst("c1", 2.5, VarSubType::eBOOL);
  global->addCvar("cv0", VarSubType::eARG);
  global->addCvar("cv1", -1.0, VarSubType::eNONE);

  struct Row {
    const char* name;
    VarType type;
    VarSubType subType;
    Value value;
    bool initialised;
  };
  const Row rows[] = {
      {"v", VarType::eVAR, VarSubType::eNONE, Value(0), true},
      {"s0", VarType::eSTRING, VarSubType::eNONE, Value(""), false},
      {"s1", VarType::eSTRING, VarSubType::eNONE, Value("text"), true},
      {"w0", VarType::eWAVE, VarSubType::eARG, Value(""), true},
      {"w1", VarType::eWAVE, VarSubType::eNONE, Value("wave1"), true},
      {"c0", VarType::eCONST, VarSubType::eNONE, Value(0), false},
      {"c1", VarType::eCONST, VarSubType::eBOOL, Value(2.5), true},
      {"cv0", VarType::eCVAR, VarSubType::eARG, Value(0), true},
      {"cv1", VarType::eCVAR, VarSubType::eNONE, Value(-1.0), true},
  };
  for (const auto& row : rows) {
    const auto* entry = global->getVariable(row.name);
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(entry->type, row.type) << row.name;
    EXPECT_EQ(entry->subType, row.subType) << row.name;
    EXPECT_TRUE(entry->value == row.value) << row.name;
    EXPECT_EQ(entry->initialised, row.initialised) << row.name;
    EXPECT_EQ(entry->reg.isValid(), row.type == VarType::eVAR) << row.name;
  }
}

// A scope with many names finds them through its index: each one, a hidden
// one from below, none that is not there, and after its list was replaced
// whole, the names of the new list only.
TEST_F(Scope, ManyNamesInOneScope) {
  for (int i = 0; i < 100; ++i) {
    global->addCvar("n" + std::to_string(i), i, VarSubType::eNONE);
  }
  auto inner = global->createSubScope("block");
  inner->addCvar("n7", -7.0, VarSubType::eNONE);
  for (int i = 0; i < 100; i += 9) {
    EXPECT_EQ(global->getVariable("n" + std::to_string(i))->value.toDouble(), i);
  }
  EXPECT_EQ(inner->getVariable("n7")->value.toDouble(), -7.0);
  EXPECT_EQ(inner->getVariable("n8")->value.toDouble(), 8.0);
  EXPECT_EQ(global->getVariable("n100"), nullptr);
  EXPECT_EQ(resourcesError([&] { global->addVar("n99", VarSubType::eNONE); }),
            "tried to define 'n99' but it is already defined");

  std::vector<Resources::Variable> replaced;
  for (int i = 0; i < 100; ++i) {
    replaced.emplace_back("m" + std::to_string(i), VarType::eCVAR);
  }
  global->variables = replaced;
  EXPECT_EQ(global->getVariable("n3"), nullptr);
  EXPECT_NE(global->getVariable("m3"), nullptr);
  global->variables.erase(global->variables.begin() + 20, global->variables.end());
  EXPECT_EQ(global->getVariable("m30"), nullptr);
  EXPECT_NE(global->getVariable("m19"), nullptr);
}

// Names found or defined last are found again without the index: each is
// still the entry of its name after more definitions moved the list, after
// the list was replaced whole by one in another order, and after it shrank
// below the position found before.
TEST_F(Scope, NamesFoundAgainFollowTheList) {
  for (int i = 0; i < 40; ++i) {
    global->addCvar("r" + std::to_string(i), i, VarSubType::eNONE);
  }
  for (const char* name : {"r3", "r39", "r3", "r17", "r39"}) {
    EXPECT_EQ(global->getVariable(name)->name, name);
  }
  for (int i = 40; i < 200; ++i) {
    global->addCvar("r" + std::to_string(i), i, VarSubType::eNONE);
    EXPECT_EQ(global->getVariable("r" + std::to_string(i))->value.toDouble(), i);
    EXPECT_EQ(global->getVariable("r17")->value.toDouble(), 17.0);
  }
  std::vector<Resources::Variable> reversed(global->variables.rbegin(), global->variables.rend());
  global->variables = reversed;
  for (const char* name : {"r17", "r199", "r3", "r17"}) {
    EXPECT_EQ(global->getVariable(name)->name, name);
  }
  global->variables.erase(global->variables.begin() + 20, global->variables.end());  // r199 to r180
  EXPECT_EQ(global->getVariable("r17"), nullptr);
  EXPECT_EQ(global->getVariable("r3"), nullptr);
  EXPECT_EQ(global->getVariable("r180")->value.toDouble(), 180.0);
}

// The index reads a name in words and samples short ones: names of every
// length up to three words, differing in one character at the start, middle
// or end, are each found, and a variant never defined is not.
TEST_F(Scope, IndexTellsApartNamesOfEveryLength) {
  std::vector<std::string> names;
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string base(length, 'a');
    names.push_back(base);
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      std::string variant = base;
      variant[at] = 'b';
      if (std::find(names.begin(), names.end(), variant) == names.end()) names.push_back(variant);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    global->addCvar(names[i], static_cast<double>(i), VarSubType::eNONE);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Resources::Variable* entry = global->getVariable(names[i]);
    ASSERT_NE(entry, nullptr) << names[i];
    EXPECT_EQ(entry->value.toDouble(), static_cast<double>(i)) << names[i];
    EXPECT_EQ(global->getVariable(std::string(names[i].size(), 'c')), nullptr);
  }
}

// A scope of a few names compares each name it holds with the wanted one,
// several bytes at a time: a name that differs from a defined one in any
// single byte, at any length, is not taken for it.
TEST_F(Scope, ScanTellsApartNamesDifferingInAnyByte) {
  for (std::size_t length = 1; length <= 20; ++length) {
    auto block = global->createSubScope("block");
    const std::string defined(length, 'a');
    block->addCvar(defined, static_cast<double>(length), VarSubType::eNONE);
    ASSERT_NE(block->getVariable(defined), nullptr) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = defined;
      other[at] = 'b';
      EXPECT_EQ(block->getVariable(other), nullptr) << other;
    }
    EXPECT_EQ(block->getVariable(defined + "a"), nullptr) << length;
  }
}

// Every write and read runs its checks in a fixed order; each row hits the
// first check that fails.
TEST_F(Scope, EntryChecksInOrder) {
  global->addVar("v", VarSubType::eNONE);
  global->addString("s", VarSubType::eNONE);
  global->addWave("w", VarSubType::eNONE);
  global->addConst("c", VarSubType::eNONE);
  global->addConst("cset", 1.0, VarSubType::eNONE);
  global->addCvar("cv", VarSubType::eNONE);
  auto branch = global->createSubScope("if-true");
  branch->setState(Resources::State::Branch);
  auto& g = *global;
  auto& b = *branch;
  const auto in = EDirection::eIN;
  const auto out = EDirection::eOUT;
  const auto none = VarSubType::eNONE;

  struct Row {
    std::function<void()> op;
    const char* message;
  };
  const Row rows[] = {
      {[&] { g.updateVar("nosuch"); }, "tried to access uninitialized variable 'nosuch'"},
      {[&] { g.updateVar("c"); }, "type mismatch, can't write var to const"},
      {[&] { b.updateString("nosuch", "t", none); }, "tried to access uninitialized variable 'nosuch'"},
      {[&] { b.updateString("v", "t", none); }, "type mismatch, can't write string to var"},
      {[&] { b.updateString("s", "t", none); },
       "can't modify a string variable depending on a var or inside of a repeat loop"},
      {[&] { b.updateWave("s", "t", none); }, "type mismatch, can't write wave to string"},
      {[&] { b.updateWave("w", "t", none); },
       "can't modify a wave variable depending on a var or inside of a repeat loop"},
      {[&] { b.updateConst("cv", 1, none, false); }, "type mismatch, can't write const to cvar"},
      {[&] { b.updateConst("cset", 1, none, false); },
       "can't modify a const variable depending on a var or inside of a repeat loop"},
      {[&] { g.updateConst("cset", 1, none, false); }, "tried to modify const value"},
      {[&] { b.updateCvar("c", 1, none); }, "type mismatch, can't write cvar to const"},
      {[&] { b.updateCvar("cv", 1, none); },
       "can't modify a cvar variable depending on a var or inside of a repeat loop"},
      {[&] { g.readString("nosuch", in); }, "tried to access uninitialized variable 'nosuch'"},
      {[&] { g.readString("s", out); }, "tried to access uninitialized variable 's'"},
      {[&] { g.readString("c", in); }, "type mismatch, can't read const as string"},
      {[&] { g.readWave("cset", out); }, "type mismatch, can't read const as wave"},
      {[&] { g.readConst("c", out); }, "tried to access uninitialized variable 'c'"},
      {[&] { g.readConst("w", out); }, "type mismatch, can't write const to wave"},
      {[&] { g.readCvar("cset", out); }, "type mismatch, can't write CVAR to const"},
      {[&] { g.checkVar("nosuch"); }, "tried to access uninitialized variable 'nosuch'"},
      {[&] { g.checkVar("c"); }, "tried to access uninitialized variable 'c'"},
      {[&] { g.checkVar("s"); }, "tried to access uninitialized variable 's'"},
      {[&] { g.getVariableType("nosuch"); }, "tried to access unknown variable 'nosuch'"},
      {[&] { g.getVariableSubType("nosuch"); }, "tried to access unknown variable 'nosuch'"},
      {[&] { g.constIsSet("nosuch"); }, "tried to access uninitialized variable 'nosuch'"},
      {[&] { g.getRegister("nosuch"); }, "tried to access uninitialized variable 'nosuch'"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(resourcesError(row.op), row.message);
  }
  global->addString("s2", "t");
  EXPECT_EQ(resourcesError([&] { g.checkVar("s2"); }), "type mismatch, can't read string as var");
  // A refused write stores nothing and leaves the entry unset.
  EXPECT_FALSE(global->constIsSet("c"));
  EXPECT_EQ(global->getVariable("cset")->value.toDouble(), 1.0);
}

TEST_F(Scope, SuccessfulWritesAndReads) {
  global->addString("s", VarSubType::eNONE);
  global->addWave("w", VarSubType::eNONE);
  global->addConst("c", VarSubType::eNONE);
  global->addCvar("cv", VarSubType::eNONE);

  // The target of an assignment may be read before it holds a value.
  EXPECT_NO_THROW(global->readConst("c", EDirection::eIN));
  EXPECT_EQ(global->readWave("w", EDirection::eOUT).value.toString(), "");

  global->updateConst("c", 3.0, VarSubType::eBOOL, false);
  global->updateConst("c", 4.0, VarSubType::eNONE, true);
  global->updateString("s", "hello", VarSubType::eNONE);
  global->updateWave("w", "sine1", VarSubType::eNONE);
  auto child = global->createSubScope("for-body");
  for (double x : {1.0, 2.0, 3.0}) {
    child->updateCvar("cv", x, VarSubType::eNONE);
  }

  const auto c = global->readConst("c", EDirection::eOUT);
  EXPECT_EQ(c.varType, VarType::eCONST);
  EXPECT_TRUE(c.value == Value(4.0));
  EXPECT_FALSE(c.reg.isValid());
  EXPECT_EQ(global->readString("s", EDirection::eOUT).value.toString(), "hello");
  EXPECT_EQ(global->readWave("w", EDirection::eOUT).value.toString(), "sine1");
  EXPECT_EQ(child->readCvar("cv", EDirection::eOUT).value.toDouble(), 3.0);
}

TEST_F(Scope, CompileTimeWritesInsideRunTimeScopes) {
  global->addConst("outer", VarSubType::eNONE);
  auto branch = global->createSubScope("if");
  branch->setState(Resources::State::Branch);
  auto body = branch->createSubScope("if-true");
  body->addConst("inner", VarSubType::eNONE);

  EXPECT_EQ(resourcesError([&] { body->updateConst("outer", 1, VarSubType::eNONE, false); }),
            "can't modify a const variable depending on a var or inside of a repeat loop");
  EXPECT_NO_THROW(body->updateConst("inner", 1, VarSubType::eNONE, false));
  // var entries live in registers and may be written anywhere.
  global->addVar("v", VarSubType::eNONE);
  EXPECT_NO_THROW(body->updateVar("v"));
  EXPECT_TRUE(global->constIsSet("v"));
}

TEST_F(Scope, DryRunWritesLeaveNoLastingValue) {
  global->addCvar("x", 1.0, VarSubType::eNONE);
  global->addConst("c", VarSubType::eNONE);
  auto skipped = global->createSubScope("if-false");
  auto nested = skipped->createSubScope("for");
  skipped->dryRun = true;

  nested->updateCvar("x", 5.0, VarSubType::eBOOL);
  nested->updateConst("c", 9.0, VarSubType::eNONE, false);
  EXPECT_TRUE(nested->getVariable("x")->dryRunAccess);
  const auto* x = global->getVariable("x");
  EXPECT_FALSE(x->dryRunAccess);
  EXPECT_EQ(x->value.toDouble(), 1.0);
  EXPECT_EQ(x->subType, VarSubType::eNONE);
  // Still counted as defined: a second write without reassignment is refused.
  EXPECT_TRUE(global->constIsSet("c"));
  EXPECT_TRUE(global->readConst("c", EDirection::eOUT).value == Value(0));
  EXPECT_EQ(resourcesError([&] { global->updateConst("c", 1, VarSubType::eNONE, false); }),
            "tried to modify const value");
  // Checks still run below a dry-run scope, so its messages are reported.
  EXPECT_EQ(resourcesError([&] { nested->updateConst("c", 1, VarSubType::eNONE, false); }),
            "tried to modify const value");
  EXPECT_EQ(resourcesError([&] { nested->updateString("x", "t", VarSubType::eNONE); }),
            "type mismatch, can't write string to cvar");

  // Only the flags between the looking scope and the owner count.
  global->dryRun = true;
  auto sibling = global->createSubScope("other");
  sibling->addCvar("y", 1.0, VarSubType::eNONE);
  auto below = sibling->createSubScope("below");
  EXPECT_FALSE(below->getVariable("y")->dryRunAccess);
  EXPECT_TRUE(below->getVariable("x")->dryRunAccess);
}

// An operand read gives each kind's item from one lookup, with the checks of
// the kind's own read; a var may be read unset only where the caller says so.
TEST_F(Scope, OperandReads) {
  global->addCvar("cv", 2.0, VarSubType::eBOOL);
  global->addString("s", "text");
  global->addWave("w", VarSubType::eNONE);
  global->addConst("unset", VarSubType::eNONE);
  const int v = global->addVar("v", VarSubType::eNONE);
  EXPECT_EQ(global->getRegister("v"), v);
  auto body = global->createSubScope("if-true");
  const auto in = EDirection::eIN;
  const auto out = EDirection::eOUT;

  const auto var = body->readOperand("v", in, false);
  EXPECT_EQ(var.varType, VarType::eVAR);
  EXPECT_EQ(var.reg, AsmRegister(v));
  EXPECT_EQ(body->readOperand("v", out, true).reg, AsmRegister(v));
  const auto cvar = body->readOperand("cv", out, false);
  EXPECT_EQ(cvar.varType, VarType::eCVAR);
  EXPECT_EQ(cvar.subType, VarSubType::eBOOL);
  EXPECT_EQ(cvar.value.toDouble(), 2.0);
  EXPECT_FALSE(cvar.reg.isValid());
  EXPECT_EQ(body->readOperand("s", out, false).value.toString(), "text");
  EXPECT_EQ(body->readOperand("w", out, false).varType, VarType::eWAVE);
  EXPECT_EQ(body->readOperand("PREDEF", out, false).value.toDouble(), 7.0);
  EXPECT_EQ(body->readOperand("unset", in, false).varType, VarType::eCONST);

  EXPECT_EQ(resourcesError([&] { body->readOperand("nosuch", in, true); }),
            "tried to access unknown variable 'nosuch'");
  EXPECT_EQ(resourcesError([&] { body->readOperand("v", out, false); }),
            "tried to access uninitialized variable 'v'");
  EXPECT_EQ(resourcesError([&] { body->readOperand("unset", out, true); }),
            "tried to access uninitialized variable 'unset'");
}

TEST_F(Scope, GetRegisterBindsOnFirstUse) {
  global->addConst("c", 1.0, VarSubType::eNONE);
  global->addVar("v", VarSubType::eNONE);
  const int c = global->getRegister("c");
  EXPECT_EQ(global->getRegister("c"), c);
  global->getVariable("v")->reg = AsmRegister(0);
  const int v = global->getRegister("v");
  EXPECT_NE(v, 0);
  EXPECT_NE(v, c);
}

TEST_F(Scope, StateOnlyGrows) {
  auto scope = global->createSubScope("loop");
  scope->setState(Resources::State::Loop);
  EXPECT_EQ(scope->state, Resources::State::Loop);
  scope->setState(Resources::State::Loop);
  EXPECT_EQ(scope->state, Resources::State::LoopedBranch);
  auto other = global->createSubScope("branch");
  other->setState(Resources::State::Branch);
  other->setState(Resources::State::Loop);
  EXPECT_EQ(other->state, Resources::State::LoopedBranch);
}

TEST_F(Scope, CountersSharedAcrossScopesAndPrefixes) {
  EXPECT_EQ(Resources::getRegisterNumber(), 1);
  global->addVar("v", VarSubType::eNONE);
  EXPECT_EQ(Resources::getRegisterNumber(), 3);
  EXPECT_EQ(Resources::newLabel(""), "label0");
  EXPECT_EQ(Resources::newLabel("ret"), "ret1");
  EXPECT_EQ(Resources::newLabel("end"), "end2");
  // A refused definition consumes no register.
  EXPECT_ANY_THROW(global->addVar("v", VarSubType::eNONE));
  EXPECT_EQ(Resources::getRegisterNumber(), 4);
}

// Prefixes of any length keep every character, up to the highest number.
TEST_F(Scope, LabelsKeepLongPrefixesAndLargeNumbers) {
  for (const std::size_t length : {1, 35, 36, 37, 200}) {
    SCOPED_TRACE(length);
    const std::string prefix(length, 'p');
    CompileCounters::labelIndex = 7;
    EXPECT_EQ(Resources::newLabel(prefix), prefix + "7");
    CompileCounters::labelIndex = std::numeric_limits<int>::max() - 1;
    EXPECT_EQ(Resources::newLabel(prefix), prefix + "2147483646");
  }
  CompileCounters::reset();
}

TEST_F(Scope, ReturnBookkeepingClimbsToTheFunctionScope) {
  EXPECT_EQ(resourcesError([&] { global->getReturnValue(); }), "return statement not in a function");
  EXPECT_EQ(resourcesError([&] { global->getReturnType(); }), "return statement not in a function");
  EXPECT_EQ(resourcesError([&] { global->setReturnValue(1.0); }),
            "return statement not in a function");
  EXPECT_EQ(resourcesError([&] { global->setReturnReg(3); }), "return statement not in a function");

  auto function = global->addFunction("f", "()", VarType::eCONST);
  auto block = function->scope->createSubScope("if");
  auto inner = block->createSubScope("body");
  EXPECT_EQ(inner->getReturnType(), VarType::eCONST);
  EXPECT_TRUE(inner->getReturnValue() == Value(0));
  EXPECT_EQ(inner->getReturnReg(), 0);

  inner->setReturnValue(2.0);
  inner->setReturnReg(5);
  for (const auto& scope : {inner, block, function->scope}) {
    EXPECT_TRUE(scope->returnValue == Value(2.0));
    EXPECT_EQ(static_cast<int>(scope->returnRegister), 5);
  }
  // A dry-run scope on the way stops the climb; the function keeps its value.
  block->dryRun = true;
  inner->setReturnValue(7.0);
  EXPECT_TRUE(inner->returnValue == Value(7.0));
  EXPECT_TRUE(function->scope->getReturnValue() == Value(2.0));
  inner->dryRun = true;
  inner->setReturnValue(8.0);
  EXPECT_TRUE(inner->returnValue == Value(7.0));
}

TEST_F(Scope, TextForm) {
  auto scope = global->createSubScope("x");
  const std::string text = scope->toString();
  const std::string firstLine = text.substr(0, text.find('\n'));
  EXPECT_EQ(firstLine.rfind("scope global:x (", 0), 0u);
  EXPECT_EQ(firstLine.substr(firstLine.size() - 3), ", )");
  EXPECT_NE(text.find("\n" + std::string(36, '-') + "\n"), std::string::npos);

  scope->setState(Resources::State::Loop);
  scope->dryRun = true;
  global->addFunction("g", "(var)", VarType::eVOID);
  EXPECT_NE(scope->toString().find(", Loop L)\n"), std::string::npos);
  EXPECT_EQ(global->toString().substr(global->toString().find("f: ")), "f: g(var)\n\n");
}

TEST(ResourcesTest, ScopeWithoutSharedOwnerCannotMakeChildren) {
  Resources scope("alone", std::weak_ptr<Resources>());
  EXPECT_THROW(scope.createSubScope("x"), std::bad_weak_ptr);
  EXPECT_THROW(scope.addFunction("f", "()", VarType::eVOID), std::bad_weak_ptr);
  EXPECT_STREQ(ResourcesException().what(), "Resource Exception");
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

using Scope = testing::ScopeFixture;

// The write of an assignment's target takes the entry its read found, but
// not past a change of what a lookup would find: a nearer definition of the
// name, a new parent, another scope's read.
TEST_F(Scope, TargetWriteFollowsChangesSinceItsRead) {
  global->addVar("v", VarSubType::eNONE);
  auto body = global->createSubScope("body");
  body->readOperand("v", EDirection::eIN, false);
  body->addVar("v", VarSubType::eNONE);
  body->updateVar("v");
  EXPECT_TRUE(body->getVariable("v")->initialised);
  EXPECT_FALSE(global->getVariable("v")->initialised);

  auto other = global->createSubScope("other");
  other->addVar("w", VarSubType::eNONE);
  auto inner = other->createSubScope("inner");
  inner->readOperand("w", EDirection::eIN, false);
  inner->updateParent(body);
  inner->updateVar("v");
  EXPECT_FALSE(global->getVariable("v")->initialised);
  EXPECT_FALSE(other->getVariable("w")->initialised);
  EXPECT_EQ(resourcesError([&] { inner->updateVar("w"); }), resourcesError([&] { inner->checkVar("w"); }));

  global->readOperand("v", EDirection::eIN, false);
  body->updateVar("v");
  EXPECT_FALSE(global->getVariable("v")->initialised);
  global->updateVar("v");
  EXPECT_TRUE(global->getVariable("v")->initialised);
}

// A var's declaration leaves its entry for the write of its initial value:
// only a write of that name from that scope takes it, and only until the
// next definition.
TEST_F(Scope, DeclaredVarWriteTakesItsOwnEntry) {
  global->addVar("a", VarSubType::eNONE);
  auto body = global->createSubScope("body");
  body->addVar("a", VarSubType::eNONE);
  body->updateVar("a");
  EXPECT_TRUE(body->getVariable("a")->initialised);
  EXPECT_FALSE(global->getVariable("a")->initialised);

  body->addVar("b", VarSubType::eNONE);
  EXPECT_EQ(resourcesError([&] { global->updateVar("b"); }), resourcesError([&] { global->checkVar("b"); }));
  global->updateVar("a");
  EXPECT_TRUE(global->getVariable("a")->initialised);

  // Enough entries that the list moves: the first is still found by name.
  for (int i = 0; i < 40; ++i) body->addVar("c" + std::to_string(i), VarSubType::eNONE);
  body->updateVar("c0");
  EXPECT_TRUE(body->getVariable("c0")->initialised);
  EXPECT_FALSE(body->getVariable("c39")->initialised);
}

// A body scope made under an outer marked scope that is not made reads as
// one made under a real one: its name, the writes its lookups allow, and
// the marks a call from it sees.
TEST_F(Scope, ScopeUnderAnOuterScopeNotMadeKeepsItsMark) {
  global->addCvar("outer", 1.0, VarSubType::eNONE);
  auto function = global->addFunction("f", "()", VarType::eVOID);
  for (const bool outerMade : {true, false}) {
    SCOPED_TRACE(outerMade);
    std::shared_ptr<Resources> body;
    if (outerMade) {
      auto branch = global->createSubScope("if-true");
      branch->setState(Resources::State::Branch);
      body = branch->createSubScope("if-true-body");
    } else {
      body = global->createSubScopeUnder("if-true", Resources::State::Branch, "if-true-body");
    }
    EXPECT_EQ(body->name(), global->name() + ":if-true:if-true-body");
    EXPECT_EQ(body->createSubScope("nested")->name(), body->name() + ":nested");
    EXPECT_EQ(body->state, Resources::State::None);
    body->addCvar("inner", 0.0, VarSubType::eNONE);
    EXPECT_NO_THROW(body->createSubScope("inside")->updateCvar("inner", 2.0, VarSubType::eNONE));
    EXPECT_FALSE(body->variableDependsOnVar("inner"));
    EXPECT_TRUE(body->variableDependsOnVar("outer"));
    EXPECT_EQ(resourcesError([&] { body->updateCvar("outer", 5.0, VarSubType::eNONE); }),
              "can't modify a cvar variable depending on a var or inside of a repeat loop");
    function->scope->setCaller(body);
    EXPECT_EQ(resourcesError([&] { function->scope->updateCvar("outer", 5.0, VarSubType::eNONE); }),
              "can't modify a cvar variable depending on a var or inside of a repeat loop");
    function->scope->setCaller(nullptr);
  }
  EXPECT_EQ(global->getVariable("outer")->value.toDouble(), 1.0);
}

// The last body scope serves the next branch of its parent, renamed and
// still marked, only while it is as it was made, marked alike and held by
// the parent's list alone.
TEST_F(Scope, LastBodyScopeServesTheNextBranchOnlyWhenUntouched) {
  global->addCvar("outer", 1.0, VarSubType::eNONE);
  const std::string refused = "can't modify a cvar variable depending on a var or inside of a repeat loop";
  struct Case {
    const char* what;
    std::function<std::shared_ptr<Resources>(const std::shared_ptr<Resources>& parent)> make;
    bool serves;
  };
  std::shared_ptr<Resources> otherHolder;
  auto body = [](const std::shared_ptr<Resources>& parent) {
    return parent->createSubScopeUnder("if-false", Resources::State::Branch, "if-false-body");
  };
  const Case cases[] = {
      {"untouched", [&](const auto& parent) { return body(parent); }, true},
      {"read only",
       [&](const auto& parent) {
         auto made = body(parent);
         made->getVariable("outer");
         return made;
       },
       true},
      {"declared",
       [&](const auto& parent) {
         auto made = body(parent);
         made->addVar("own", VarSubType::eNONE);
         return made;
       },
       false},
      {"sub-scope",
       [&](const auto& parent) {
         auto made = body(parent);
         made->createSubScope("inside");
         return made;
       },
       false},
      {"held", [&](const auto& parent) { return otherHolder = body(parent); }, false},
      {"other mark",
       [](const auto& parent) { return parent->createSubScopeUnder("loop", Resources::State::Loop, "loop-body"); },
       false},
      {"plain sub-scope", [](const auto& parent) { return parent->createSubScope("if-false-body"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parent = global->createSubScope("block");
    const Resources* made = c.make(parent).get();
    auto served = parent->serveLastBodyAgain("if-true", Resources::State::Branch, "if-true-body");
    EXPECT_EQ(served != nullptr, c.serves);
    if (!served) served = parent->createSubScopeUnder("if-true", Resources::State::Branch, "if-true-body");
    EXPECT_EQ(served.get() == made, c.serves);
    EXPECT_EQ(served->name(), parent->name() + ":if-true:if-true-body");
    EXPECT_FALSE(served->variableExistsInScope("own"));
    EXPECT_EQ(resourcesError([&] { served->updateCvar("outer", 5.0, VarSubType::eNONE); }), refused);
    otherHolder.reset();
  }
  EXPECT_EQ(global->getVariable("outer")->value.toDouble(), 1.0);
}

// An expanded call reaches global names through its defining scope, but
// writes them under the marks of the scope it was called from: a dry run
// keeps the value, a run-time branch refuses the write; its own names are
// not affected.
TEST_F(Scope, CallsWriteOutsideNamesUnderTheCallersMarks) {
  global->addCvar("c", 1.0, VarSubType::eNONE);
  auto function = global->addFunction("f", "()", VarType::eVOID);
  auto callSite = global->createSubScope("if-false");
  auto expansion = function->scope;
  expansion->addCvar("own", 0.0, VarSubType::eNONE);
  expansion->setCaller(callSite);

  callSite->dryRun = true;
  expansion->createSubScope("body")->updateCvar("c", 5.0, VarSubType::eNONE);
  EXPECT_EQ(global->getVariable("c")->value.toDouble(), 1.0);
  expansion->updateCvar("own", 3.0, VarSubType::eNONE);
  EXPECT_EQ(expansion->getVariable("own")->value.toDouble(), 3.0);

  callSite->dryRun = false;
  callSite->setState(Resources::State::Branch);
  EXPECT_EQ(testing::resourcesError([&] { expansion->updateCvar("c", 5.0, VarSubType::eNONE); }),
            "can't modify a cvar variable depending on a var or inside of a repeat loop");
  EXPECT_NO_THROW(expansion->updateCvar("own", 4.0, VarSubType::eNONE));

  expansion->setCaller(nullptr);
  expansion->updateCvar("c", 6.0, VarSubType::eNONE);
  EXPECT_EQ(global->getVariable("c")->value.toDouble(), 6.0);
}

// The walks up the scopes follow parents and callers to the root: a link
// that would make a scope its own ancestor is refused, any other is taken.
TEST_F(Scope, LinksThatWouldLoopAreRefused) {
  auto function = global->addFunction("f", "()", VarType::eVOID);
  auto expansion = function->scope;
  auto body = expansion->createSubScope("body");
  const auto refusal = [](const Resources& scope) {
    return "Internal compiler error: scope '" + scope.name() + "' cannot become its own ancestor";
  };
  EXPECT_EQ(testing::resourcesError([&] { expansion->setCaller(expansion); }), refusal(*expansion));
  EXPECT_EQ(testing::resourcesError([&] { expansion->setCaller(body); }), refusal(*expansion));
  EXPECT_EQ(testing::resourcesError([&] { expansion->updateParent(body); }), refusal(*expansion));
  EXPECT_EQ(testing::resourcesError([&] { global->updateParent(global); }), refusal(*global));

  // A call expanded inside the body of an expansion of the same function:
  // through the callers it sees the marks of the first call's site.
  function->resetScope();
  auto inner = function->scope;
  auto site = global->createSubScope("if");
  EXPECT_NO_THROW(expansion->setCaller(site));
  EXPECT_NO_THROW(inner->setCaller(body));
  EXPECT_EQ(testing::resourcesError([&] { expansion->setCaller(inner); }), refusal(*expansion));
  global->addCvar("c", 1.0, VarSubType::eNONE);
  EXPECT_NO_THROW(inner->updateCvar("c", 2.0, VarSubType::eNONE));
  site->setState(Resources::State::Branch);
  EXPECT_EQ(testing::resourcesError([&] { inner->updateCvar("c", 2.0, VarSubType::eNONE); }),
            "can't modify a cvar variable depending on a var or inside of a repeat loop");
}

}  // namespace
}  // namespace vexor
