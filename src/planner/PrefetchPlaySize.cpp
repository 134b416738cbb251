// Branch counting, wave padding and play splitting.

#include "device/DeviceConstants.h"
#include "eval/Resources.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>
#include <limits>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

// count + alternatives - 1, held at the int32 maximum rather than wrapping.
int32_t sharedCount(int32_t count, std::size_t alternatives) {
  const int64_t shared = int64_t{count} + static_cast<int64_t>(alternatives) - 1;
  return static_cast<int32_t>(std::min<int64_t>(shared, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Each alternative of a branch shares the cache with the others, so a node
// gets the number of alternatives that may hold cache beside it. An
// alternative is walked again only when its count rises.
void Prefetch::countBranches(const NodePtr& start) {
  // The walk only reads links, so it holds the links themselves, each with
  // its node's state: a node queued twice reads the count in force when it
  // is taken, as a fresh lookup would.
  struct Step {
    const NodePtr* link;
    PrefetcherNodeState* state;
  };
  std::vector<Step> stack;
  if (start) stack.push_back({&start, &state(start)});
  auto pass = [&](const NodePtr& to, int32_t count) {
    if (!to) return;
    PrefetcherNodeState& toState = state(to);
    toState.branchCount = count;
    stack.push_back({&to, &toState});
  };
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const Node& node = **step.link;
    const int32_t count = step.state->branchCount;
    switch (node.type) {
      case NodeType::branch: {
        const int32_t shared = sharedCount(count, node.branches.size());
        maxBranchCount = std::max(maxBranchCount, shared);
        pass(node.next, count);
        for (const NodePtr& alternative : node.branches) {
          if (alternative && state(alternative).branchCount < shared) pass(alternative, shared);
        }
        break;
      }
      case NodeType::play:
      case NodeType::table:
        pass(node.next, count == 0 ? 1 : count);
        break;
      default:
        pass(node.next, count);
        pass(node.loop, count);
        break;
    }
  }
}

void Prefetch::definePlaySize(const NodePtr& start) {
  Node::walkUnchangedPreOrder(start, [this](const NodePtr& node) {
    if (node->type != NodeType::play || node->config.dummy) return;
    if (WaveformIR* wave = ownWave(*node)) {
      padWave(*wave);
      defineSplit(node, *wave);
    }
  });
}

// Pads the wave to a multiple of the play granularity, and at least to its
// minimum length and to the shortest play, which it must fill: an indexed
// wave may be allowed fewer samples than a play covers. An empty wave stays
// empty.
void Prefetch::padWave(WaveformIR& wave) const {
  const uint64_t length = wave.signal.length;
  if (length == 0) return;
  const uint64_t granule = std::max<uint32_t>(deviceConstants.playGranularity, 1);
  const int64_t rounded = static_cast<int64_t>((length + granule - 1) / granule * granule);
  const int64_t target = std::max({rounded, int64_t{wave.minLengthSamples},
                                   int64_t{deviceConstants.minPlayLength}});
  if (static_cast<uint64_t>(target) != length) wave.signal.resizeSamples(static_cast<std::size_t>(target));
}

// A play that takes more than its branch's share of the cache is split into
// chunks. The sizes mix bytes and samples in unsigned 32-bit arithmetic, as
// the emitted programs always have.
void Prefetch::defineSplit(const NodePtr& play, WaveformIR& wave) {
  const uint32_t bytes = wave.getSizePerDevice();
  const uint32_t cacheSize = deviceConstants.waveMemorySize;
  const uint32_t branches = static_cast<uint32_t>(maxBranchCount);
  const uint32_t share = cacheSize / branches;
  const uint32_t half = cacheSize / 2;
  const uint32_t playSamples = static_cast<uint32_t>(play->length) * wave.signal.channels;
  uint32_t chunks = 1;
  if (share < bytes && play->length == 0) chunks = bytes * branches / half + 1;
  if (share < playSamples) chunks = playSamples * branches / half + 1;
  if (chunks <= 1) return;
  PrefetcherNodeState& playState = state(play);
  playState.splitCount = chunks;
  playState.waveAddressReg = AsmRegister(Resources::getRegisterNumber());
  if (NodePtr load = play->loadNode.lock()) state(load).splitCount = chunks;
}

}  // namespace vexor
