#include "foundation/HeapCounter.h"

#include "foundation/RecycledAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vexor::testing {
namespace {

// What the thread holds rises by at least what each form of operator new
// was asked for, by no more than the C library's rounding, and falls back
// exactly when the block is freed, whichever form of delete frees it.
TEST(HeapCounterTest, EveryFormOfNewAndDeleteCountsItsBlock) {
  struct Form {
    const char* name;
    std::size_t size;
    void* (*make)(std::size_t);
    void (*free)(void*, std::size_t);
  };
  const Form forms[] = {
      {"plain, sized delete", 1000, [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t n) { ::operator delete(p, n); }},
      {"plain, unsized delete", 1000, [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t) { ::operator delete(p); }},
      {"array", 24, [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t) { ::operator delete[](p); }},
      {"nothrow", 0, [](std::size_t n) { return ::operator new(n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }},
      {"aligned", 3000, [](std::size_t n) { return ::operator new(n, std::align_val_t{256}); },
       [](void* p, std::size_t n) { ::operator delete(p, n, std::align_val_t{256}); }},
      {"large", std::size_t{3} << 20, [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t n) { ::operator delete(p, n); }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::int64_t before = HeapCounter::bytesHeld();
    void* block = form.make(form.size);
    const std::int64_t rise = HeapCounter::bytesHeld() - before;
    EXPECT_GE(rise, static_cast<std::int64_t>(form.size));
    EXPECT_LE(rise, static_cast<std::int64_t>(form.size) + 4096 + 256);
    form.free(block, form.size);
    EXPECT_EQ(HeapCounter::bytesHeld(), before);
  }
}

// Containers and strings count through the same operators; what another
// thread takes counts on that thread only.
TEST(HeapCounterTest, EachThreadCountsWhatItHolds) {
  const std::int64_t before = HeapCounter::bytesHeld();
  {
    std::vector<double> samples(100000);
    const std::string text(50000, 'x');
    EXPECT_GE(HeapCounter::bytesHeld() - before, 850000);
    EXPECT_LT(HeapCounter::bytesHeld() - before, 860000);
  }
  EXPECT_EQ(HeapCounter::bytesHeld(), before);
  std::int64_t otherRise = 0;
  std::thread other([&otherRise] {
    const std::int64_t start = HeapCounter::bytesHeld();
    std::vector<char> block(300000);
    otherRise = HeapCounter::bytesHeld() - start;
  });
  other.join();
  EXPECT_GE(otherRise, 300000);
  // The thread's own state, made here and freed by the thread, is all that
  // moved here.
  EXPECT_LT(HeapCounter::bytesHeld() - before, 1024);
}

// A block a thread's cache keeps between uses is set aside: the cache's
// blocks count only while they are handed out.
TEST(HeapCounterTest, BlocksACacheKeepsDoNotCount) {
  RecycledBlocks cache(200);
  const std::int64_t before = HeapCounter::bytesHeld();
  void* first = cache.take();
  void* second = cache.take();
  const std::int64_t two = HeapCounter::bytesHeld() - before;
  EXPECT_GE(two, 400);
  cache.give(first);
  cache.give(second);
  EXPECT_EQ(HeapCounter::bytesHeld(), before);
  void* again = cache.take();
  EXPECT_EQ(HeapCounter::bytesHeld() - before, two / 2);
  cache.give(again);
  EXPECT_EQ(HeapCounter::bytesHeld(), before);
}

// A block that would carry the count past the ceiling goes to the handler
// before it is taken: a throwing handler refuses it, and nothing is counted;
// a nothrow form gets no block, without the handler; blocks within the
// ceiling are taken as before. Without a handler there is no ceiling.
TEST(HeapCounterTest, ABlockPastTheCeilingIsRefusedBeforeItIsTaken) {
  struct Refused {
    std::size_t size;
  };
  static std::size_t handled = 0;
  handled = 0;
  const HeapCounter::OverCeiling refuse = [](void*, std::size_t size) {
    ++handled;
    throw Refused{size};
  };
  const std::int64_t before = HeapCounter::bytesHeld();
  HeapCounter::setCeiling({before + 100000, refuse, nullptr});
  std::size_t refusedSize = 0;
  try {
    std::vector<char> block(200000);
  } catch (const Refused& refused) {
    refusedSize = refused.size;
  }
  EXPECT_EQ(refusedSize, 200000u);
  EXPECT_EQ(HeapCounter::bytesHeld(), before);
  EXPECT_EQ(::operator new(200000, std::nothrow), nullptr);
  EXPECT_EQ(handled, 1u);
  {
    const std::vector<char> fits(50000);
    EXPECT_GE(HeapCounter::bytesHeld() - before, 50000);
  }
  HeapCounter::setCeiling({before + 100000, nullptr, nullptr});
  EXPECT_EQ(HeapCounter::ceiling().bytes, HeapCounter::noCeiling);
  const std::vector<char> noCeiling(200000);
  EXPECT_EQ(handled, 1u);
  HeapCounter::setCeiling({});
}

// A trial counts the blocks asked for while it runs and refuses the one it
// names as the ceiling refuses: by the handler, with std::bad_alloc where
// there is none, with no block for a nothrow form. It ends at its refusal;
// every other block is taken as without it, and the ceiling set meanwhile
// holds once it is over.
TEST(HeapCounterTest, AFailureTrialRefusesTheBlockItNames) {
  struct Refused {};
  const HeapCounter::OverCeiling refuse = [](void*, std::size_t) { throw Refused{}; };
  const auto askFor = [](int blocks) {
    std::vector<std::unique_ptr<int>> taken;
    taken.reserve(blocks);
    for (int i = 0; i < blocks; ++i) taken.push_back(std::make_unique<int>(i));
  };
  {
    const HeapCounter::FailureTrial counting(0);
    askFor(5);
    EXPECT_EQ(HeapCounter::FailureTrial::blocksAsked(), 6u);  // the room, then five
    EXPECT_FALSE(HeapCounter::FailureTrial::refused());
  }
  for (const HeapCounter::OverCeiling handler : {refuse, HeapCounter::OverCeiling{}}) {
    SCOPED_TRACE(handler ? "the ceiling's handler" : "no handler: the system's refusal");
    HeapCounter::setCeiling({HeapCounter::noCeiling - 1, handler, nullptr});
    const std::uint64_t systemRefusals = HeapCounter::systemRefusals();
    bool refusedByHandler = false;
    bool refusedBySystem = false;
    {
      const HeapCounter::FailureTrial trial(4);
      try {
        askFor(5);
      } catch (const Refused&) {
        refusedByHandler = true;
      } catch (const std::bad_alloc&) {
        refusedBySystem = true;
      }
      EXPECT_EQ(HeapCounter::FailureTrial::blocksAsked(), 4u);
      EXPECT_TRUE(HeapCounter::FailureTrial::refused());
      askFor(5);  // over: nothing more is refused
    }
    EXPECT_EQ(refusedByHandler, handler != nullptr);
    EXPECT_EQ(refusedBySystem, handler == nullptr);
    EXPECT_EQ(HeapCounter::systemRefusals() - systemRefusals, handler ? 0u : 1u);
    EXPECT_EQ(HeapCounter::ceiling().bytes, handler ? HeapCounter::noCeiling - 1 : HeapCounter::noCeiling);
  }
  HeapCounter::setCeiling({});
  {
    const HeapCounter::FailureTrial trial(1);
    EXPECT_EQ(::operator new(64, std::nothrow), nullptr);
    EXPECT_TRUE(HeapCounter::FailureTrial::refusedWithoutThrowing());
  }
}

// In the Python module the operators serve the module's code alone: a
// shared library's blocks come from the system. A trial refuses a block a
// library asked for (here the C++ library's stream, which grows its text in
// its compiled code) as the system would, with std::bad_alloc, even where
// the ceiling has a handler; the stream takes the refusal for a bad write.
TEST(HeapCounterTest, AFailureTrialRefusesALibrarysBlockAsTheSystemDoes) {
  struct Refused {};
  HeapCounter::setCeiling({HeapCounter::noCeiling - 1, [](void*, std::size_t) { throw Refused{}; }, nullptr});
  const std::string text(100000, 'x');
  std::uint64_t blocks = 0;
  {
    const HeapCounter::FailureTrial counting(0);
    std::ostringstream out;
    out << text;
    blocks = HeapCounter::FailureTrial::blocksAsked();
  }
  ASSERT_GT(blocks, 0u);
  const std::uint64_t systemRefusals = HeapCounter::systemRefusals();
  std::ostringstream out;
  {
    const HeapCounter::FailureTrial trial(blocks);
    EXPECT_NO_THROW(out << text);
    EXPECT_TRUE(HeapCounter::FailureTrial::refused());
  }
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(HeapCounter::systemRefusals() - systemRefusals, 1u);
  HeapCounter::setCeiling({});
}

}  // namespace
}  // namespace vexor::testing
