#pragma once
// The wave indices in use in one wavetable, below the device's limit, with
// the search start of the next automatic index.

#include "waveforms/WavetableManager.h"

#include <set>

namespace vexor {

class WaveIndexTracker {
 public:
  explicit WaveIndexTracker(int maxIndex) : maxIndex(maxIndex) {}
  // Every index the manager's waves already carry (-1 is none).
  template <class W>
  WaveIndexTracker(int maxIndex, const detail::WavetableManager<W>& manager) : maxIndex(maxIndex) {
    for (const auto& wave : manager.waveforms) {
      if (wave->waveIndex != -1) usedIndices.insert(wave->waveIndex);
    }
  }

  // Marks index used; message 250 when it is, 251 when it is not below the
  // maximum. Returns index.
  int assignAuto(int index);
  // Restarts the automatic search at 0, then assignAuto(index).
  void assign(int index);
  // The first unused index from the search start on (stored).
  int getNextAutoIndex();
  // Whether the search start lies below the largest used index.
  bool hasGaps() const;
  const std::set<int>& usedWaveIndices() const { return usedIndices; }

 private:
  int maxIndex;
  std::set<int> usedIndices;
  int nextAutoIndex = 0;
};

}  // namespace vexor
