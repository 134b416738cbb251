#include "waveforms/WaveIndexTracker.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

namespace vexor {

// One search of the set for the test and the insertion both; an index at
// or past the maximum is refused as in use when a wave carries it already.
int WaveIndexTracker::assignAuto(int index) {
  if (index >= maxIndex) {
    if (usedIndices.count(index) != 0) {
      VX_THROW(WavetableException(errMsg[ErrorMessageT::waveIndexInUse]));
    }
    VX_THROW(WavetableException(errMsg[ErrorMessageT::waveIndexBeyondTable]));
  }
  if (!usedIndices.insert(index).second) {
    VX_THROW(WavetableException(errMsg[ErrorMessageT::waveIndexInUse]));
  }
  return index;
}

void WaveIndexTracker::assign(int index) {
  nextAutoIndex = 0;
  assignAuto(index);
}

// The used indices from the search start on are walked in order, found by
// one search rather than one per index passed.
int WaveIndexTracker::getNextAutoIndex() {
  for (auto used = usedIndices.lower_bound(nextAutoIndex);
       used != usedIndices.end() && *used == nextAutoIndex; ++used) {
    ++nextAutoIndex;
  }
  return nextAutoIndex;
}

bool WaveIndexTracker::hasGaps() const {
  return !usedIndices.empty() && nextAutoIndex < *usedIndices.rbegin();
}

}  // namespace vexor
