#include "foundation/RecycledAllocator.h"

namespace vexor {

RecycledBlocks::~RecycledBlocks() {
  while (count > 0) ::operator delete(kept[--count], size);
}

}  // namespace vexor
