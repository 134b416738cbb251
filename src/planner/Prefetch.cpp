/*
 * Sets up the planner's cache model and per-node state table, and looks up and records the waves
 * plays use. The constructor sizes the cache from the device's wave memory and makes one used-wave
 * record per planned core. Node state lives in a NodeTable: `state` creates an entry, while
 * `existingState` throws for a missing one. A node's wave is found by the name for its device
 * index and kept in that node's state. Used-wave names are gathered per core as plays are visited
 * and turned into waves only when a core's list is asked for.
 */
#include "planner/Prefetch.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "foundation/Exception.h"
#include "ir/Node.h"
#include "waveforms/WaveformIR.h"
#include "waveforms/WavetableIR.h"

#include <stdexcept>

namespace vexor {

// A negative channelGrouping gives no planned cores, so every getUsedWavesForDevice call throws.
Prefetch::Prefetch(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                   std::shared_ptr<AsmCommands> asmCommands, NodePtr root,
                   std::shared_ptr<WavetableIR> wavetable, const MessageCallback& messageCallback,
                   std::weak_ptr<CancelCallback> cancelCallback)
    : config(config),
      deviceConstants(deviceConstants),
      root(std::move(root)),
      asmCommands(std::move(asmCommands)),
      cache(std::make_shared<Cache>(deviceConstants.waveMemorySize,
                                    static_cast<int32_t>(deviceConstants.cachePageSize),
                                    config.fifoAllocation)),
      usedWaves(static_cast<std::size_t>(std::max(config.channelGrouping, 0))),
      wavetable(std::move(wavetable)),
      messageCallback(messageCallback),
      cancelCallback(std::move(cancelCallback)) {
  // The nodes of this compilation are numbered from where its emitter began
  // up to the next number.
  if (this->asmCommands) {
    nodeState.setFirstNumber(this->asmCommands->firstNodeId());
    // Node::idCounter_ is the number the next node will get, so every number from the first up to
    // it may be held flat.
    nodeState.setNumbered(Node::idCounter_);
  }
  // The root's free memory is the whole cache; later passes derive the rest from it.
  state(this->root).freeMemory = cache->getSize();
}

Prefetch::~Prefetch() = default;

Prefetch::PrefetcherNodeState& Prefetch::state(const NodePtr& node) { return nodeState[node]; }

const Prefetch::PrefetcherNodeState& Prefetch::existingState(const NodePtr& node) const {
  const PrefetcherNodeState* found = nodeState.find(node.get());
  if (found == nullptr) {
    // Throws std::out_of_range, the same exception a map's at() gives for a missing key.
    VX_THROW(std::out_of_range("unordered_map::at: key not found"));
  }
  return *found;
}

Prefetch::PrefetcherNodeState& Prefetch::existingState(const NodePtr& node) {
  return const_cast<PrefetcherNodeState&>(std::as_const(*this).existingState(node));
}

bool Prefetch::fixedPlacement() const { return config.fifoAllocation; }

int32_t Prefetch::deviceCount() const { return config.channelGrouping; }

// A play and its load share the wave-address register when the cache is
// fixed, else the cache-address register.
AsmRegister& Prefetch::sharedRegister(PrefetcherNodeState& s) const {
  return fixedPlacement() ? s.waveAddressReg : s.cacheAddressReg;
}

Prefetch::WavePtr Prefetch::waveNamed(const std::optional<std::string>& name) const {
  if (!name || !wavetable) return nullptr;
  return wavetable->getWaveformByName(name);
}

// The node's own wave as the wavetable holds it: its entry at deviceIndex.
// Looked up by name once for a node with state, which keeps what it found.
WaveformIR* Prefetch::ownWave(const Node& node) const {
  const PrefetcherNodeState* s = nodeState.find(&node);
  // Only a node with state keeps what it found; a null result is not kept, so a missing wave is
  // looked up again on each call.
  if (s != nullptr && s->ownWave) return s->ownWave.get();
  WavePtr wave = sharedOwnWave(node);
  WaveformIR* found = wave.get();
  if (s != nullptr) s->ownWave = std::move(wave);
  return found;
}

Prefetch::WavePtr Prefetch::sharedOwnWave(const Node& node) const {
  const PrefetcherNodeState* s = nodeState.find(&node);
  if (s != nullptr && s->ownWave) return s->ownWave;
  // A device index outside the node's per-device names yields no wave.
  if (node.deviceIndex < 0 || static_cast<std::size_t>(node.deviceIndex) >= node.wavesPerDev.size()) {
    return nullptr;
  }
  return waveNamed(node.wavesPerDev[static_cast<std::size_t>(node.deviceIndex)]);
}

const std::vector<Prefetch::WavePtr>& Prefetch::getUsedWavesForDevice(uint64_t core) const {
  if (core >= usedWaves.size()) {
    VX_THROW(std::out_of_range("vector"));
  }
  const UsedWaveNames& names = usedWaves[core];
  // Resolves only names recorded since the last call; a name the wavetable lacks is passed over
  // for good, as resolvedNames moves beyond it.
  for (; names.resolvedNames < names.inOrder.size(); ++names.resolvedNames) {
    if (WavePtr wave = waveNamed(names.inOrder[names.resolvedNames])) {
      names.resolved.push_back(std::move(wave));
    }
  }
  return names.resolved;
}

void Prefetch::collectUsedWaves(const NodePtr& node) {
  // Cores beyond either the planned ones or the node's per-device names are skipped.
  const std::size_t cores = std::min(usedWaves.size(), node->wavesPerDev.size());
  for (std::size_t core = 0; core < cores; ++core) {
    const auto& name = node->wavesPerDev[core];
    if (!name || name->empty()) continue;
    UsedWaveNames& names = usedWaves[core];
    // Most plays name a wave met before: that costs a search and no copy.
    if (!names.sequence.contains(*name)) {
      // `sequence` maps each name to its position in `inOrder`, which keeps the order of first
      // use.
      names.sequence.emplace(*name, names.inOrder.size());
      names.inOrder.push_back(*name);
    }
  }
}

}  // namespace vexor
