#include "ir/WaveSlots.h"

#include "ir/Node.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace vexor {

// The slots of a node are made and dropped with it, so blocks that fit are
// cut from the node slabs like the nodes themselves; only the larger counts
// a list read back from text may give take a heap block.
WaveSlots::Header* WaveSlots::allocate(std::size_t count) {
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    VX_THROW(std::length_error("too many wave slots"));
  }
  const std::size_t bytes = sizeof(Header) + count * sizeof(value_type);
  void* memory = bytes <= Node::Slabs::kLargestBlock ? Node::Slabs::take(bytes) : ::operator new(bytes);
  return new (memory) Header{static_cast<std::uint32_t>(count), 1};
}

void WaveSlots::deallocate(Header* block) noexcept {
  const std::size_t bytes = sizeof(Header) + block->size * sizeof(value_type);
  if (bytes <= Node::Slabs::kLargestBlock) {
    Node::Slabs::give(block);
  } else {
    ::operator delete(static_cast<void*>(block), bytes);
  }
}

void WaveSlots::releaseOwned(Header* block) noexcept {
  std::destroy_n(slotsOf(block), block->size);
  deallocate(block);
}

}  // namespace vexor
