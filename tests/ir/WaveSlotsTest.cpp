#include "ir/WaveSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vexor {
namespace {

using Names = std::vector<std::optional<std::string>>;

Names numbered(std::size_t count) {
  Names names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(i % 2 ? std::nullopt : std::optional<std::string>("w" + std::to_string(i)));
  }
  return names;
}

// Counts up to the shared ones and past them keep their names through
// every way of making, copying, moving and reassigning the slots; a slot past
// the end is refused with the text a vector gives.
TEST(WaveSlotsTest, SlotsKeepTheirNamesAtEveryCount) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, WaveSlots::kShared,
                            WaveSlots::kShared + 1, std::size_t{9}}) {
    SCOPED_TRACE(count);
    const Names names = numbered(count);
    const WaveSlots empty(count);
    EXPECT_EQ(empty.size(), count);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](const auto& n) { return !n; }));

    WaveSlots fromCopy(names);
    WaveSlots fromMove{Names(names)};
    EXPECT_EQ(fromCopy, names);
    EXPECT_EQ(fromMove, names);
    WaveSlots copied = fromCopy;
    WaveSlots moved = std::move(fromMove);
    EXPECT_EQ(copied, names);
    EXPECT_EQ(moved, names);
    // A copy shares the names until either side writes.
    if (count > 0) {
      copied.set(0, "changed");
      EXPECT_EQ(*fromCopy.at(0), "w0");
      EXPECT_NE(copied, fromCopy);
      WaveSlots second = fromCopy;
      fromCopy.set(count - 1, "source");
      EXPECT_EQ(second, names);
      EXPECT_EQ(*fromCopy[count - 1], "source");
    }

    // Reassigning a short list over a long one and back leaves only the new
    // names.
    WaveSlots reassigned(numbered(9));
    reassigned = names;
    EXPECT_EQ(reassigned, names);
    reassigned = {std::nullopt, "x"};
    EXPECT_EQ(reassigned, (Names{std::nullopt, "x"}));

    try {
      (void)copied.at(count);
      ADD_FAILURE() << "slot past the end accepted";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "vector::_M_range_check: __n (which is " +
                                           std::to_string(count) + ") >= this->size() (which is " +
                                           std::to_string(count) + ")");
    }
  }
}

// Assigning a set of any size over one of any other, shared or owned, by
// copy or by move, leaves exactly the new names, and the address sanitizer
// sees no name lost or released twice.
TEST(WaveSlotsTest, AssignmentAcrossSizesKeepsOnlyTheNewNames) {
  const std::size_t counts[] = {0, 2, WaveSlots::kShared, WaveSlots::kShared + 1, 9};
  for (std::size_t before : counts) {
    for (std::size_t after : counts) {
      SCOPED_TRACE(std::to_string(before) + " -> " + std::to_string(after));
      const WaveSlots source(numbered(after));
      WaveSlots copied(numbered(before));
      copied = source;
      EXPECT_EQ(copied, numbered(after));
      WaveSlots moved(numbered(before));
      WaveSlots donor(source);
      moved = std::move(donor);
      EXPECT_EQ(moved, numbered(after));
    }
  }
  WaveSlots self(numbered(3));
  const WaveSlots& alias = self;
  self = alias;
  EXPECT_EQ(self, numbered(3));
}

// Empty slots share a block until one is written: naming a slot of one set,
// or of a copy, leaves every other set of that count empty, and the checked
// write refuses a slot past the end as the checked read does.
TEST(WaveSlotsTest, WritingASlotLeavesOtherEmptySetsEmpty) {
  for (std::size_t count = 1; count <= WaveSlots::kShared; ++count) {
    SCOPED_TRACE(count);
    const WaveSlots untouched(count);
    WaveSlots named(count);
    WaveSlots copy = named;
    named.set(count - 1, "w");
    copy.setAt(0, "c");
    EXPECT_EQ(*named[count - 1], "w");
    EXPECT_EQ(*copy[0], "c");
    EXPECT_EQ(untouched, Names(count));
    EXPECT_EQ(WaveSlots(count), Names(count));
    if (count > 1) {
      EXPECT_FALSE(named[0]);
    }
    named.clear(count - 1);
    EXPECT_EQ(named, Names(count));
    WaveSlots cleared = untouched;
    cleared.clear(0);
    EXPECT_EQ(cleared, Names(count));
    EXPECT_THROW(named.setAt(count, "x"), std::out_of_range);
    EXPECT_EQ(named, Names(count));
  }
}

}  // namespace
}  // namespace vexor
