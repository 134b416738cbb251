/*
 * On destruction, each kept block goes back to the heap.
 */
#include "foundation/RecycledAllocator.h"

namespace vexor {

RecycledBlocks::~RecycledBlocks() {
  while (count > 0) ::operator delete(take(), size);
}

}  // namespace vexor
