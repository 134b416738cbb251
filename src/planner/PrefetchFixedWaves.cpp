// Resident waves in FIFO play mode, and the two wave-memory measures.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

// What a node met on the walk back from a play says about that play's wave.
enum class WalkBack { passOn, fix, keep };

}  // namespace

// A wave is fixed (stays resident and is never reloaded) when it is small,
// when it is the first one played, or when its play can follow a short play
// of a reloadable wave or starts a loop body or branch alternative. The walk
// runs in program order, so waves fixed earlier change what later plays see.
void Prefetch::determineFixedWaves() {
  if (!met(static_cast<uint32_t>(NodeType::play))) return;
  const uint32_t smallBytes = deviceConstants.cacheLinesPerLoad[1] * deviceConstants.cacheLineSize;
  bool firstPlay = true;
  std::map<NodePtr, NodePtr> skipToDecisive;
  // Only loop nodes hold a body and only branch nodes alternatives, so the
  // common walk takes the body of a loop, or the alternatives of a branch
  // from the last one back, before the successor.
  Node::walkUnchangedPreOrder(root, [&](const NodePtr& node) {
    WaveformIR* wave = node->type == NodeType::play ? ownWave(*node) : nullptr;
    if (!wave || wave->fixedAllocation) return;
    if (wave->allocationSize < smallBytes || firstPlay ||
        fixedAfterShortPlay(node, skipToDecisive)) {
      wave->fixedAllocation = true;
    }
    firstPlay = false;
  });
}

// Walks back from the play through its ancestors to the first node that
// decides: a short play of a reloadable wave, a loop or a branch fix the wave;
// a long play or the top of the tree keep it reloadable. Nodes that pass the
// walk on do so for good (waves only ever become fixed), so each is skipped
// through `skipToDecisive` after its first visit, which keeps long runs of
// such nodes from being walked once per play.
bool Prefetch::fixedAfterShortPlay(const NodePtr& play,
                                   std::map<NodePtr, NodePtr>& skipToDecisive) const {
  const int64_t shortBytes =
      int64_t{deviceConstants.fixedWaveLineLimit} * deviceConstants.cacheLineSize;
  auto judge = [&](const Node& n) {
    if (n.type == NodeType::loop || n.type == NodeType::branch) return WalkBack::fix;
    if (n.type != NodeType::play) return WalkBack::passOn;
    // In 64 bits: a long play must not wrap into a short one.
    const int64_t bytes = int64_t{deviceConstants.bitsPerSample} * n.length / 8;
    if (bytes > shortBytes) return WalkBack::keep;
    WaveformIR* wave = ownWave(n);
    return wave && !wave->fixedAllocation ? WalkBack::fix : WalkBack::passOn;
  };
  std::vector<NodePtr> passed;
  NodePtr at = play->parent.lock();
  WalkBack verdict = WalkBack::keep;
  while (at) {
    if (auto skip = skipToDecisive.find(at); skip != skipToDecisive.end()) {
      passed.push_back(at);
      at = skip->second;
      continue;
    }
    verdict = judge(*at);
    if (verdict != WalkBack::passOn) break;
    passed.push_back(at);
    at = at->parent.lock();
  }
  if (!at) verdict = WalkBack::keep;
  for (const NodePtr& n : passed) skipToDecisive[n] = at;
  return verdict == WalkBack::fix;
}

// The cores planned together: all cores of a kaltor group, else the one
// being compiled (none for a negative device number).
std::vector<uint64_t> Prefetch::plannedCores() const {
  std::vector<uint64_t> cores;
  if (config.channelGrouping >= 2 && config.deviceType == AwgDeviceType::Kaltor) {
    for (int32_t core = 0; core < config.channelGrouping; ++core) cores.push_back(static_cast<uint64_t>(core));
  } else if (config.deviceNumber >= 0) {
    cores.push_back(static_cast<uint64_t>(config.deviceNumber));
  }
  return cores;
}

uint32_t Prefetch::getRequiredMemory() const {
  uint32_t required = 0;
  for (uint64_t core : plannedCores()) {
    uint32_t sum = 0;
    for (const WavePtr& wave : getUsedWavesForDevice(core)) sum += wave->getSizePerDevice();
    required = std::max(required, sum);
  }
  return required;
}

uint32_t Prefetch::getMemoryHighWatermark() const {
  uint32_t highest = 0;
  for (uint64_t core : plannedCores()) {
    for (const WavePtr& wave : getUsedWavesForDevice(core)) {
      const uint32_t end = wave->globalAddress - config.memoryOffset + wave->getSizePerDevice();
      highest = std::max(highest, end);
    }
  }
  return highest;
}

}  // namespace vexor
