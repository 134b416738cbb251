/*
 * Tests the record that evaluation returns. make() hands a dropped result's memory to the next
 * request, and the element is held apart from the items. The tests also cover what each
 * constructor leaves, each setValue overload and addAssembler appending in order. Every setValue
 * case starts from a result that already holds three items, so a case passes only if the overload
 * replaces them rather than appending to them.
 */
#include "eval/EvalResults.h"

#include "ir/Assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vexor {
namespace {

// A dropped result's memory is what the next one gets.
TEST(EvalResultsTest, ResultMemoryIsReused) {
  // The result made here is a temporary released at the end of this statement, so only its address
  // is kept and compared.
  const EvalResults* first = EvalResults::make(VarType::eVOID).get();
  // Without a type, make() yields no items, even in memory that held an eVOID item a moment
  // before.
  auto second = EvalResults::make();
  EXPECT_EQ(second.get(), first);
  EXPECT_TRUE(second->values.empty());

}

// The element (as the wave) is held apart: a result without it reads an
// empty one, and one whose element is dropped holds nothing rare again.
TEST(EvalResultsTest, WaveAndElementAreHeldApart) {
  EvalResults result;
  EXPECT_FALSE(result.hasWaveOrElement());
  // Dropping an element that was never set is allowed and leaves the result empty.
  result.dropElement();
  EXPECT_FALSE(result.element());

  // An eWAVE result set as the element still leaves waveform() unset, so the two are kept in
  // separate slots.
  auto element = EvalResults::make(VarType::eWAVE);
  result.setElement(element);
  EXPECT_TRUE(result.hasWaveOrElement());
  EXPECT_EQ(result.element(), element);
  EXPECT_FALSE(result.waveform());
  result.dropElement();
  EXPECT_FALSE(result.element());
  EXPECT_FALSE(result.hasWaveOrElement());
}

TEST(EvalResultsTest, ConstructorsMakeNoOrOneItem) {
  // A default result has no items, no code, no element or waveform and no text, and none of its
  // flags is set.
  const EvalResults empty;
  EXPECT_TRUE(empty.values.empty());
  EXPECT_TRUE(empty.asmList.empty());
  EXPECT_FALSE(empty.returned);
  EXPECT_FALSE(empty.chain);
  EXPECT_FALSE(empty.waveform());
  EXPECT_FALSE(empty.element());
  EXPECT_FALSE(empty.readFromVariable);
  EXPECT_TRUE(empty.text.empty());

  // The typed constructor makes exactly one item, with no sub-type, an unset value and no
  // register.
  const EvalResults typed(VarType::eVOID);
  ASSERT_EQ(typed.values.size(), 1u);
  EXPECT_EQ(typed.values[0].varType, VarType::eVOID);
  EXPECT_EQ(typed.values[0].subType, VarSubType::eNONE);
  EXPECT_TRUE(typed.values[0].value.isUnset());
  EXPECT_FALSE(typed.values[0].reg.isValid());
}

// One row per overload: a label for the trace, a call that applies it, and the single item
// expected afterwards, in the order type, sub-type, value, register, where register -1 means none.
struct SetValueCase {
  const char* overload;
  std::function<void(EvalResults&)> set;
  EvalResultValue expected;
};

// Every overload replaces whatever the result held by exactly one item; a
// string literal stays a text wherever a value is taken.
TEST(EvalResultsTest, EverySetValueLeavesExactlyItsItem) {
  using VT = VarType;
  using ST = VarSubType;
  // The "negative register" row shows that -1 passed as a register gives the same invalid register
  // as passing none.
  const std::vector<SetValueCase> cases = {
      {"item", [](EvalResults& r) { r.setValue(EvalResultValue{VT::eCVAR, ST::eBOOL, Value(1.5), 4}); },
       {VT::eCVAR, ST::eBOOL, Value(1.5), 4}},
      {"type", [](EvalResults& r) { r.setValue(VT::eVOID); }, {VT::eVOID, ST::eNONE, Value(), -1}},
      {"type, register", [](EvalResults& r) { r.setValue(VT::eVAR, 7); }, {VT::eVAR, ST::eNONE, Value(), 7}},
      {"type, negative register", [](EvalResults& r) { r.setValue(VT::eVAR, -1); },
       {VT::eVAR, ST::eNONE, Value(), -1}},
      {"type, value", [](EvalResults& r) { r.setValue(VT::eCVAR, Value(2.5)); },
       {VT::eCVAR, ST::eNONE, Value(2.5), -1}},
      {"type, value, register", [](EvalResults& r) { r.setValue(VT::eVAR, Value(3), 5); },
       {VT::eVAR, ST::eNONE, Value(3), 5}},
      {"type, sub-type, value", [](EvalResults& r) { r.setValue(VT::eCONST, ST::eARG, Value(true)); },
       {VT::eCONST, ST::eARG, Value(true), -1}},
      {"type, sub-type, value, register",
       [](EvalResults& r) { r.setValue(VT::eVAR, ST::eBOOL, Value(1), 9); },
       {VT::eVAR, ST::eBOOL, Value(1), 9}},
      {"value", [](EvalResults& r) { r.setValue(Value(4)); }, {VT::eCONST, ST::eNONE, Value(4), -1}},
      {"type, text", [](EvalResults& r) { r.setValue(VT::eWAVE, std::string("w_1")); },
       {VT::eWAVE, ST::eNONE, Value("w_1"), -1}},
      {"double", [](EvalResults& r) { r.setValue(0.25); }, {VT::eCONST, ST::eNONE, Value(0.25), -1}},
      // String literals: never a bool.
      {"literal", [](EvalResults& r) { r.setValue("abc"); }, {VT::eCONST, ST::eNONE, Value("abc"), -1}},
      {"type, literal", [](EvalResults& r) { r.setValue(VT::eSTRING, "abc"); },
       {VT::eSTRING, ST::eNONE, Value("abc"), -1}},
      {"type, literal, register", [](EvalResults& r) { r.setValue(VT::eSTRING, "abc", 2); },
       {VT::eSTRING, ST::eNONE, Value("abc"), 2}},
      {"type, sub-type, literal", [](EvalResults& r) { r.setValue(VT::eSTRING, ST::eNONE, "abc"); },
       {VT::eSTRING, ST::eNONE, Value("abc"), -1}},
      {"type, sub-type, literal, register",
       [](EvalResults& r) { r.setValue(VT::eSTRING, ST::eARG, "abc", 3); },
       {VT::eSTRING, ST::eARG, Value("abc"), 3}},
  };
  for (const SetValueCase& c : cases) {
    SCOPED_TRACE(c.overload);
    EvalResults result;
    // Three prefilled items make a result of size 1 prove that the overload cleared what was
    // there.
    result.values.resize(3);
    c.set(result);
    ASSERT_EQ(result.values.size(), 1u);
    const EvalResultValue& item = result.values[0];
    EXPECT_EQ(item.varType, c.expected.varType);
    EXPECT_EQ(item.subType, c.expected.subType);
    // The value's type is always compared, and the value itself only when one is expected, so
    // unset values are checked by type alone.
    EXPECT_EQ(item.value.type(), c.expected.value.type());
    if (!c.expected.value.isUnset()) {
      EXPECT_EQ(item.value, c.expected.value);
    }
    EXPECT_EQ(item.reg, c.expected.reg);
  }
}

// The Asm constructor argument is its line, so the two entries can be told apart after they are
// copied in.
TEST(EvalResultsTest, AddAssemblerAppendsACopy) {
  EvalResults result;
  AsmList::Asm first(3);
  AsmList::Asm second(4);
  result.addAssembler(first);
  result.addAssembler(second);
  ASSERT_EQ(result.asmList.size(), 2u);
  // Matching id and line show the entries kept the order of the calls.
  EXPECT_EQ(result.asmList[0].id, first.id);
  EXPECT_EQ(result.asmList[1].line, 4);
}

}  // namespace
}  // namespace vexor
