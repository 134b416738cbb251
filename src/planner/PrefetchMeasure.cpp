// The cache-use measure: net cache bytes of a subtree.

#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

namespace vexor {

using NodeType = Node::NodeType;

// What one load or play of the wave takes in the cache: its given length's
// samples, or the wave's size per core, over the chunks it is split into.
// The sum is kept modulo 2^32, so the divisions follow the emitted programs:
// signed for a given length, unsigned for the wave's size.
uint32_t Prefetch::cacheShare(const Node& node, const WaveformIR& wave,
                              const PrefetcherNodeState& nodeState) {
  const uint32_t split = nodeState.splitCount == 0 ? 1 : nodeState.splitCount;
  if (node.length != 0) {
    const auto samples = static_cast<int32_t>(static_cast<uint32_t>(node.length) * wave.signal.channels);
    return static_cast<uint32_t>(static_cast<int32_t>(int64_t{samples} / static_cast<int32_t>(split)));
  }
  return wave.getSizePerDevice() / split;
}

// The total is a sum modulo 2^32, so the order of the walk does not matter.
uint32_t Prefetch::getUsedCache(const NodePtr& node) const {
  uint32_t total = 0;
  Node::walkUnchangedPreOrder(node, [this, &total](const NodePtr& n) {
    if (n->type != NodeType::load && n->type != NodeType::play) return;
    if (WaveformIR* wave = ownWave(*n)) {
      const PrefetcherNodeState& s = existingState(n);
      if (n->type == NodeType::load) {
        total += cacheShare(*n, *wave, s);
      } else if (s.playState != 0) {
        total -= cacheShare(*n, *wave, s);
      }
    }
  });
  return total;
}

}  // namespace vexor
