#include "codegen/EvalListBuilder.h"

#include "ir/Node.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

std::shared_ptr<EvalResults> item(const std::string& text, int instructions, bool withNode,
                                  bool returned = false) {
  auto result = std::make_shared<EvalResults>();
  result->text = text;
  result->returned = returned;
  for (int i = 0; i < instructions; ++i) result->addAssembler(AsmList::Asm(i));
  result->setValue(Value(1.0));
  if (withNode) result->chain = std::make_shared<Node>(Node::NodeType::play, 0, 1);
  return result;
}

// An item's program-flow chain travels with its instructions: a play inside
// an initialiser or an argument stays reachable for the planner.
TEST(EvalListBuilderTest, JoinsInstructionsValuesTextsAndChains) {
  const auto first = item("a", 1, true);
  const auto second = item("b = 1", 2, false, true);
  const auto third = item("c", 0, true);
  const int secondId = second->asmList[0].id;
  EvalListBuilder builder;
  builder.append(*first);
  builder.append(*second);
  builder.append(*third);
  auto joined = builder.finish();
  EXPECT_EQ(joined->text, "a, b = 1, c");
  ASSERT_EQ(joined->asmList.size(), 3u);
  EXPECT_EQ(joined->asmList[1].id, secondId);
  EXPECT_EQ(joined->values.size(), 3u);
  EXPECT_TRUE(joined->returned);
  EXPECT_EQ(joined->chain.head(), first->chain.head());
  EXPECT_EQ(first->chain.head()->next, third->chain.head());
  // The items gave their entries and values up.
  EXPECT_TRUE(second->asmList.empty());
  EXPECT_TRUE(second->values.empty());

  auto empty = EvalListBuilder().finish();
  EXPECT_TRUE(empty->text.empty());
  EXPECT_FALSE(empty->chain.head());
}

// A first item taken over whole stands for the list when nothing else of it
// would show; one read from a variable keeps to itself.
TEST(EvalListBuilderTest, FirstPlainItemStandsForTheList) {
  auto plain = item("a", 1, true);
  EvalResults* const plainAddress = plain.get();
  EvalListBuilder adopting;
  adopting.append(std::move(plain));
  adopting.append(item("b", 2, false));
  auto joined = adopting.finish();
  EXPECT_EQ(joined.get(), plainAddress);
  EXPECT_EQ(joined->text, "a, b");
  EXPECT_EQ(joined->asmList.size(), 3u);
  EXPECT_EQ(joined->values.size(), 2u);

  auto named = item("x", 0, false);
  named->readFromVariable = true;
  EvalResults* const namedAddress = named.get();
  EvalListBuilder copying;
  copying.append(std::move(named));
  auto list = copying.finish();
  EXPECT_NE(list.get(), namedAddress);
  EXPECT_FALSE(list->readFromVariable);
  EXPECT_EQ(list->text, "x");
}

}  // namespace
}  // namespace vexor
