#include "frontend/Expression.h"

#include "foundation/HeapCounter.h"
#include "frontend/KadlParserContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace vexor;

namespace {

using Node = std::shared_ptr<Expression>;

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset();
    ctx.line = 7;
  }
  // The node as the root of its own tree: the nodes made since the last
  // adopt hang below it.
  Node adopt(Expression* node) { return adoptExpression(finishTree(ctx, node)); }
  Expression* var(const char* name) { return createVariable(ctx, name); }

  KadlParserContext ctx;
};

TEST_F(ExpressionTest, BuilderDefaultsAndLine) {
  Node value = adopt(createValue(ctx, 2.5));
  EXPECT_EQ(value->kind, EOperationType::eVALUE);
  EXPECT_EQ(value->category, EValueCategory::eRVALUE);
  EXPECT_EQ(value->type, VarType::eNOTYPE);
  EXPECT_EQ(value->op, EOperator::eNOOP);
  EXPECT_EQ(value->command, ECommandType::eNOCMD);
  EXPECT_EQ(value->direction, EDirection::eINOUT);
  EXPECT_EQ(value->line, 7);
  EXPECT_EQ(value->value, 2.5);

  Node text = adopt(createString(ctx, "\"hi\""));
  EXPECT_EQ(text->type, VarType::eSTRING);
  EXPECT_EQ(text->name, "\"hi\"");
}

TEST_F(ExpressionTest, NullChildrenKeepTheirPlace) {
  Node call = adopt(createFunctionCall(ctx, var("f"), nullptr));
  ASSERT_EQ(call->children.size(), 2u);
  EXPECT_EQ(call->children[1], nullptr);
  EXPECT_EQ(call->category, EValueCategory::eRVALUE);

  Node prefix = adopt(createOperator(ctx, nullptr, var("x"), EOperator::eINC));
  EXPECT_EQ(prefix->children[0], nullptr);
  EXPECT_EQ(prefix->children[1]->name, "x");
}

TEST_F(ExpressionTest, ListsWrapOnceAndExtendInPlace) {
  Node startedEmpty = adopt(createOrAppendStmtList(ctx, nullptr, var("s")));
  EXPECT_EQ(startedEmpty->kind, EOperationType::eSTMTLIST);
  EXPECT_EQ(startedEmpty->children.size(), 2u);
  EXPECT_EQ(startedEmpty->children[0], nullptr);

  Expression* list = createOrAppendStmtList(ctx, var("a"), var("b"));
  ctx.line = 9;
  EXPECT_EQ(createOrAppendStmtList(ctx, list, var("c")), list);
  Node owned = adopt(list);
  EXPECT_EQ(owned->children.size(), 3u);
  EXPECT_EQ(owned->line, 7);  // appending keeps the list's line

  // A list of another kind is an element, not extended.
  Node nested = adopt(createOrAppendArgList(ctx, createOrAppendStmtList(ctx, var("a"), var("b")),
                                            var("c")));
  EXPECT_EQ(nested->kind, EOperationType::eARGLIST);
  EXPECT_EQ(nested->children[0]->kind, EOperationType::eSTMTLIST);
}

// What a node holds that its destructor must release: a long name, a long
// child list, an owned child. Links within a tree and short names hold none.
// The tree's storage destroys only the nodes the builders tell it about: the
// sanitizer build reports a leak for any node that takes a block untold.
TEST_F(ExpressionTest, HeldResources) {
  EXPECT_FALSE(var("short")->holdsResources());
  EXPECT_TRUE(var("a name far too long to live inside the node")->holdsResources());
  Expression* pair = createOrAppendArgList(ctx, var("a"), var("b"));
  EXPECT_FALSE(pair->holdsResources());
  for (int i = 0; i < 4; ++i) createOrAppendArgList(ctx, pair, var("c"));
  EXPECT_TRUE(pair->holdsResources());
  // A compound assignment copies its target, long name and all.
  Node assigned = adopt(createAssignOperator(ctx, var("another name too long for the node"),
                                             createValue(ctx, 1), EOperator::eADD));
  EXPECT_TRUE(assigned->left()->holdsResources());
  EXPECT_EQ(assigned->left()->name, "another name too long for the node");
  Expression owner;
  owner.children.push_back(std::make_shared<Expression>());
  EXPECT_TRUE(owner.holdsResources());
}

// The root handed out owns its tree's storage; a copy of it is a plain node
// that owns nothing, and a deep copy outlives the tree.
TEST_F(ExpressionTest, OnlyTheRootOwnsTheTree) {
  Node root = adopt(createOrAppendArgList(ctx, var("a"), var("b")));
  EXPECT_TRUE(root->holdsResources());
  {
    Expression copy = *root;
    EXPECT_FALSE(copy.holdsResources());
    EXPECT_EQ(copy.children[1]->name, "b");
  }
  Node deep = copyExpression(root);
  root.reset();
  ASSERT_EQ(deep->children.size(), 2u);
  EXPECT_EQ(deep->kind, EOperationType::eARGLIST);
  EXPECT_EQ(deep->children[1]->name, "b");
}

// Nodes made apart and owned through their child lists (as copies of a
// tree are) are released without taking memory, however deep and wide:
// a compile refused its memory releases its trees on the way out, where a
// block asked for would be refused again inside a destructor.
TEST_F(ExpressionTest, AnOwnedTreeIsReleasedWithoutTakingMemory) {
  const std::int64_t before = HeapCounter::bytesHeld();
  Node root = std::make_shared<Expression>();
  Node shared = std::make_shared<Expression>("shared");
  {
    Expression* tail = root.get();
    for (int i = 0; i < 100000; ++i) {
      Node next = std::make_shared<Expression>();
      Node wide = std::make_shared<Expression>();
      for (int j = 0; j < 6; ++j) wide->children.push_back(j == 5 ? shared : std::make_shared<Expression>());
      wide->children[0]->children.push_back(std::make_shared<Expression>());
      tail->children.push_back(wide);
      tail->children.push_back(nullptr);
      tail->children.push_back(next);
      tail = next.get();
    }
  }
  shared->children.push_back(std::make_shared<Expression>("below"));
  struct Refused {};
  HeapCounter::setCeiling({HeapCounter::bytesHeld(), [](void*, std::size_t) { throw Refused{}; }, nullptr});
  root.reset();
  HeapCounter::setCeiling({});
  EXPECT_EQ(shared.use_count(), 1);
  ASSERT_EQ(shared->children.size(), 1u);
  EXPECT_EQ(shared->children[0]->name, "below");
  shared.reset();
  EXPECT_EQ(HeapCounter::bytesHeld(), before);
}

TEST_F(ExpressionTest, CaseLine) {
  EXPECT_EQ(adopt(createCase(ctx, createValue(ctx, 1), var("s")))->line, 6);
  EXPECT_EQ(adopt(createCase(ctx, createValue(ctx, 1), nullptr))->line, 7);
}

TEST_F(ExpressionTest, CompoundAssignmentSharesTheTargetsChildren) {
  Expression* target = createArray(ctx, var("a"), var("i"));
  Node node = adopt(createAssignOperator(ctx, target, createValue(ctx, 1), EOperator::eLSHIFT));
  EXPECT_EQ(node->op, EOperator::eASSIGN);
  const Node& copy = node->children[0];
  const Node& operation = node->children[1];
  EXPECT_EQ(operation->op, EOperator::eLSHIFT);
  EXPECT_EQ(operation->children[0].get(), target);
  EXPECT_NE(copy.get(), target);
  EXPECT_EQ(copy->children[0], target->children[0]);  // shared, not copied
  EXPECT_EQ(copy->children[1], target->children[1]);
}

TEST_F(ExpressionTest, FunctionMovesParametersBesideTheHead) {
  Expression* head = createFunctionCall(ctx, var("f"), createOrAppendParamList(ctx, var("a"), var("b")));
  Node function = adopt(createFunction(ctx, head, nullptr, createVariableType(ctx, VarType::eVAR)));
  ASSERT_EQ(function->children.size(), 4u);
  EXPECT_EQ(function->children[0].get(), head);
  EXPECT_EQ(head->children.size(), 1u);
  EXPECT_EQ(function->children[1]->kind, EOperationType::ePARAMLIST);
  EXPECT_EQ(function->children[2], nullptr);
  EXPECT_EQ(function->children[3]->type, VarType::eVAR);
}

// The named parts read what each builder put there, whatever the position
// of that part in its shape; a part the node lacks reads as empty.
TEST_F(ExpressionTest, NamedPartsFollowEachShape) {
  Node forLoop = adopt(createFor(ctx, var("i"), var("c"), var("s"), var("b")));
  EXPECT_EQ(forLoop->loopInit()->name, "i");
  EXPECT_EQ(forLoop->condition()->name, "c");
  EXPECT_EQ(forLoop->loopStep()->name, "s");
  EXPECT_EQ(forLoop->body()->name, "b");

  Node ifElse = adopt(createIfElse(ctx, var("c"), var("t"), var("e")));
  EXPECT_EQ(ifElse->condition()->name, "c");
  EXPECT_EQ(ifElse->body()->name, "t");
  EXPECT_EQ(ifElse->elseBranch()->name, "e");
  Node onlyIf = adopt(createIf(ctx, var("c"), var("t")));
  EXPECT_EQ(onlyIf->elseBranch(), nullptr);
  EXPECT_EQ(onlyIf->child(7), nullptr);

  Node choice = adopt(createCondExpression(ctx, var("c"), var("t"), var("f")));
  EXPECT_EQ(choice->condition()->name, "c");
  EXPECT_EQ(choice->ifTrue()->name, "t");
  EXPECT_EQ(choice->elseBranch()->name, "f");

  Node repeat = adopt(createRepeat(ctx, var("n"), var("b")));
  EXPECT_EQ(repeat->repeatCount()->name, "n");
  EXPECT_EQ(repeat->body()->name, "b");

  Expression* head = createFunctionCall(ctx, var("f"), createOrAppendParamList(ctx, var("a"), var("b")));
  Node function = adopt(createFunction(ctx, head, var("body"), createVariableType(ctx, VarType::eVAR)));
  EXPECT_EQ(function->head().get(), head);
  EXPECT_EQ(function->parameters()->kind, EOperationType::ePARAMLIST);
  EXPECT_EQ(function->body()->name, "body");
  EXPECT_EQ(function->returnType()->type, VarType::eVAR);

  Node call = adopt(createFunctionCall(ctx, var("g"), nullptr));
  EXPECT_EQ(call->callee()->name, "g");
  EXPECT_EQ(call->arguments(), nullptr);
}

TEST_F(ExpressionTest, DeclaredTypeLandsOnEachDeclarator) {
  Expression* list = createOrAppendDeclList(ctx, createOrAppendDeclList(ctx, var("a"), var("b")),
                                            var("c"));
  ctx.line = 8;
  Node typed = adopt(addVariableType(ctx, list, createVariableType(ctx, VarType::eCVAR)));
  EXPECT_EQ(typed->type, VarType::eNOTYPE);
  EXPECT_EQ(typed->line, 7);
  for (const Node& child : typed->children) {
    EXPECT_EQ(child->type, VarType::eCVAR);
    EXPECT_EQ(child->line, 8);
  }
  // Missing pieces are stood in for by an untyped node.
  Node standIn = adopt(addVariableType(ctx, nullptr, nullptr));
  EXPECT_EQ(standIn->kind, EOperationType::eVARIABLETYPE);
  EXPECT_EQ(standIn->type, VarType::eNOTYPE);
}

TEST_F(ExpressionTest, CopyIsDeepAndKeepsEmptyChildren) {
  Node source = adopt(createIf(ctx, var("a"), createOperator(ctx, var("x"), nullptr, EOperator::eINC)));
  Node copy = copyExpression(source);
  ASSERT_NE(copy, source);
  EXPECT_EQ(copy->command, ECommandType::eIF);
  EXPECT_EQ(copy->children[1]->children[1], nullptr);
  copy->children[1]->children[0]->name = "y";
  EXPECT_EQ(source->children[1]->children[0]->name, "x");
  EXPECT_EQ(copyExpression(nullptr), nullptr);
}

TEST_F(ExpressionTest, PrintedNames) {
  EXPECT_EQ(str(EOperator::eLSHIFT), "<<");
  EXPECT_EQ(str(EOperator::eRSHIFT), ">>");
  EXPECT_EQ(str(EOperator::eNOOP), "");
  EXPECT_EQ(str(static_cast<EOperator>(22)), "");
  EXPECT_EQ(str(EOperationType::eVALUE), "eVALUE");
  EXPECT_EQ(str(static_cast<EOperationType>(-1)), "");
  EXPECT_EQ(str(ECommandType::eNOCMD), "eNOCMD");
  EXPECT_EQ(str(EValueCategory::eLVALUE), "eLVALUE");
  EXPECT_EQ(str(EDirection::eINOUT), "eINOUT");
}

// A tree built on one thread and released on another (or on a third) takes
// only its own storage along and leaves every other tree intact.
TEST_F(ExpressionTest, TreesCrossThreads) {
  auto chain = [](int length, double base) {
    KadlParserContext local;
    local.reset();
    Expression* sum = createValue(local, base);
    for (int i = 1; i < length; ++i)
      sum = createOperator(local, sum, createValue(local, base + i), EOperator::eADD);
    return adoptExpression(finishTree(local, sum));
  };
  auto total = [](const Node& root) {
    double sum = 0;
    for (const Expression* node = root.get(); node != nullptr;
         node = node->children.empty() ? nullptr : node->children[0].get()) {
      if (node->kind == EOperationType::eVALUE) sum += node->value;
      else sum += node->children[1]->value;
    }
    return sum;
  };
  std::vector<Node> trees(4);
  for (int t = 0; t < 4; ++t) std::thread([&, t] { trees[t] = chain(3000, 1000.0 * t); }).join();
  trees[1].reset();  // released here, built there
  std::thread([&] { trees[2].reset(); }).join();  // released on a third thread
  Node fresh = chain(3000, 0.0);
  const double expected = 3000.0 * 2999 / 2;
  EXPECT_EQ(total(fresh), expected);
  EXPECT_EQ(total(trees[0]), expected);
  EXPECT_EQ(total(trees[3]), expected + 3000 * 3000.0);
}

}  // namespace
