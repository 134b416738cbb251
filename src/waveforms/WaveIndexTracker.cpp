#include "waveforms/WaveIndexTracker.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

namespace vexor {

int WaveIndexTracker::assignAuto(int index) {
  if (usedIndices.count(index) != 0) {
    VX_THROW(WavetableException(errMsg[ErrorMessageT::waveIndexInUse]));
  }
  if (index >= maxIndex) {
    VX_THROW(WavetableException(errMsg[ErrorMessageT::waveIndexBeyondTable]));
  }
  usedIndices.insert(index);
  return index;
}

void WaveIndexTracker::assign(int index) {
  nextAutoIndex = 0;
  assignAuto(index);
}

int WaveIndexTracker::getNextAutoIndex() {
  while (usedIndices.count(nextAutoIndex) != 0) {
    ++nextAutoIndex;
  }
  return nextAutoIndex;
}

bool WaveIndexTracker::hasGaps() const {
  return !usedIndices.empty() && nextAutoIndex < *usedIndices.rbegin();
}

}  // namespace vexor
