#include "foundation/HeapTuning.h"

#include <malloc.h>

namespace vexor {

bool HeapTuning::keepFreedMemoryForReuse() {
  static const bool applied = mallopt(M_MMAP_THRESHOLD, kMapThreshold) == 1 &&
                              mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
  return applied;
}

}  // namespace vexor
