#pragma once
// Free blocks of one size for the syntax tree's nodes and their ownership
// records: a parse makes tens of thousands of each, and the general-purpose
// heap was most of its cost.

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vexor {

// Blocks of Size bytes, kept per thread so that taking and giving back need
// no lock. Blocks are carved from slabs that live as long as the process; a
// block freed on another thread joins that thread's list, and a finishing
// thread leaves its free blocks to the next thread that runs dry.
template <std::size_t Size>
class BlockPool {
 public:
  static constexpr std::size_t kSlabBlocks = 512;

  // A block of Size bytes, aligned for any object; throws std::bad_alloc.
  static void* take() {
    if (head_ == nullptr) refill();
    Block* block = head_;
    head_ = block->next;
    return block;
  }

  // Gives a block from take() back, on any thread.
  static void give(void* memory) noexcept {
    auto* block = static_cast<Block*>(memory);
    // A thread that only frees must hand its blocks on too.
    if (head_ == nullptr) ensureLeaver();
    block->next = head_;
    head_ = block;
  }

  // How many slabs have been carved so far, by all threads.
  static std::size_t slabCount() {
    Shared& shared = sharedState();
    std::lock_guard lock(shared.mutex);
    return shared.slabs.size();
  }

 private:
  union Block {
    Block* next;
    alignas(std::max_align_t) unsigned char bytes[Size];
  };

  struct Shared {
    std::mutex mutex;
    Block* spare = nullptr;    // left by finished threads
    std::vector<void*> slabs;  // keeps every slab reachable
  };

  // Hands this thread's free blocks over when the thread ends.
  struct Leaver {
    ~Leaver() {
      if (head_ == nullptr) return;
      Block* tail = head_;
      while (tail->next != nullptr) tail = tail->next;
      Shared& shared = sharedState();
      std::lock_guard lock(shared.mutex);
      tail->next = shared.spare;
      shared.spare = head_;
      head_ = nullptr;
    }
  };

  // Never destroyed: nodes may still be freed while the process exits.
  static Shared& sharedState() {
    static Shared* shared = new Shared;
    return *shared;
  }

  static void ensureLeaver() noexcept {
    thread_local Leaver leaver;
    (void)leaver;
  }

  static void refill() {
    ensureLeaver();
    Shared& shared = sharedState();
    std::lock_guard lock(shared.mutex);
    if (shared.spare != nullptr) {
      head_ = std::exchange(shared.spare, nullptr);
      return;
    }
    if (shared.slabs.size() == shared.slabs.capacity())
      shared.slabs.reserve(2 * shared.slabs.size() + 16);  // so the push below cannot throw
    auto* slab = static_cast<Block*>(::operator new(sizeof(Block) * kSlabBlocks));
    shared.slabs.push_back(slab);
    for (std::size_t i = 0; i + 1 < kSlabBlocks; ++i) slab[i].next = &slab[i + 1];
    slab[kSlabBlocks - 1].next = nullptr;
    head_ = slab;
  }

  static thread_local Block* head_;
};

template <std::size_t Size>
thread_local typename BlockPool<Size>::Block* BlockPool<Size>::head_ = nullptr;

}  // namespace vexor
