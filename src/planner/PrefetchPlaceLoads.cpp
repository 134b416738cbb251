// Load placement: the wave-memory limit, loads moved to the front when every
// wave fits, the sync or ready node behind them, and the passes that follow.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveNameIndex.h"
#include "waveforms/WaveformIR.h"

#include <string_view>
#include <unordered_map>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

bool isMusaroSg(AwgDeviceType type) {
  return type == AwgDeviceType::MusaroSg || type == AwgDeviceType::MusaroSgNx;
}

bool isSecondGeneration(AwgDeviceType type) {
  return type == AwgDeviceType::Kaltor || type == AwgDeviceType::MusaroQa || isMusaroSg(type);
}

}  // namespace

void Prefetch::placeLoads() {
  if (isMusaroSg(config.deviceType) && getMemoryHighWatermark() > deviceConstants.waveMemorySize) {
    VX_THROW(VXAWGCompilerException(errMsg[ErrorMessageT::waveMemoryOverflow]));
  }
  NodePtr anchor = root;
  if (getRequiredMemory() <= deviceConstants.waveMemorySize || fixedPlacement()) {
    allFit = true;
    anchor = moveLoadsToFront(root);
  }
  if (anchor) addReadyNode(anchor);
  if (!allFit) {
    const bool kaltorGroup = deviceCount() >= 2 && config.deviceType == AwgDeviceType::Kaltor;
    const ErrorMessageT warning = kaltorGroup ? ErrorMessageT::cacheOverflowSyncPrepended
                                              : ErrorMessageT::cacheOverflowGapsPossible;
    if (messageCallback) messageCallback(errMsg[warning]);
    chargeKeptLoads();
    optimize(root);
  }
  if (met(static_cast<uint32_t>(NodeType::sync_doravi))) optimizeSync(root);
  root->currentCwvf = root->config;
  if (configsMayChange()) optimizeCwvf(root);
  // Without waves no load takes a slot and no play moves a slot's state.
  if (wavesMet()) allocate(root, cache);
}

bool Prefetch::configsMayChange() const {
  return !configsAtRest || met(static_cast<uint32_t>(NodeType::play) |
                               static_cast<uint32_t>(NodeType::table) |
                               static_cast<uint32_t>(NodeType::rate) |
                               static_cast<uint32_t>(NodeType::setprecomp));
}

// Loads that cannot all move to the front stay where their plays are: the
// load optimisation passes over each, the cache allocation gives each a
// slot, and each is written and passed over by the later passes, beyond
// the work and memory its play was charged.
void Prefetch::chargeKeptLoads() {
  chargeAhead(WorkMeter::times(loadsMade, workPrices::planningPrice(loadsMade, &workPrices::PlanningPrice::keptLoad)),
              WorkMeter::times(loadsMade, bytesPerKeptLoad));
}

// Behind the initial loads the cores of a kaltor group synchronise; a single
// core of the second generation signals that it is ready. The first
// generation gets neither.
Prefetch::NodePtr Prefetch::addReadyNode(const NodePtr& anchor) {
  NodeType type;
  if (deviceCount() >= 2 && config.deviceType == AwgDeviceType::Kaltor) {
    type = NodeType::sync_kaltor;
  } else if (isSecondGeneration(config.deviceType)) {
    type = NodeType::awg_ready;
  } else {
    return nullptr;
  }
  auto ready = Node::make(type, anchor->asmId, deviceCount());
  insertAfter(anchor, ready);
  return ready;
}

// Links `node` directly behind `anchor`, also when the anchor ends its chain.
void Prefetch::insertAfter(const NodePtr& anchor, const NodePtr& node) {
  if (anchor->next) {
    Node::insertBefore(anchor->next, node);
  } else {
    anchor->next = node;
    node->parent = anchor;
  }
}

// One walk collects the loads of every wave in the order a walk per wave
// would meet them (taking a load out of the tree does not change the order
// in which the others are met), so the front loads take them over without
// walking the tree once per wave. The loads are sorted by wave into one
// array, each wave's loads a run of it, rather than into a list per wave:
// a program may use thousands of waves.
Prefetch::NodePtr Prefetch::moveLoadsToFront(const NodePtr& start) {
  if (!start || !start->next) return start;
  const std::vector<WavePtr>& waves =
      getUsedWavesForDevice(static_cast<uint64_t>(config.deviceNumber));
  if (waves.empty()) return start;
  // A run per wave name, in a flat index rather than a node per name.
  WaveNameIndex runOf;
  runOf.reserve(waves.size());
  std::vector<std::size_t> runOfWave;
  runOfWave.reserve(waves.size());
  for (const WavePtr& wave : waves) {
    const std::size_t run = runOf.size();
    runOfWave.push_back(runOf.emplace(wave->name, run) ? run : runOf.find(wave->name));
  }
  std::vector<std::pair<std::size_t, NodePtr>> met;
  Node::walkUnchangedPreOrder(start->next, [&runOf, &met](const NodePtr& node) {
    if (node->type != NodeType::load) return;
    const auto* name = ownWaveName(*node);
    if (!name) return;
    if (const std::size_t run = runOf.find(**name); run != WaveNameIndex::none) {
      met.emplace_back(run, node);
    }
  });
  // Counting sort: stable, so each run keeps the walk's order.
  std::vector<std::size_t> runStart(runOf.size() + 1, 0);
  for (const auto& [run, node] : met) ++runStart[run + 1];
  for (std::size_t run = 1; run < runStart.size(); ++run) runStart[run] += runStart[run - 1];
  std::vector<NodePtr> loads(met.size());
  std::vector<std::size_t> filled(runStart.begin(), runStart.end() - 1);
  for (auto& [run, node] : met) loads[filled[run]++] = std::move(node);

  NodePtr last = start;
  const auto device = static_cast<std::size_t>(config.deviceNumber);
  for (std::size_t w = 0; w < waves.size(); ++w) {
    const WavePtr& wave = waves[w];
    if (!wave->hasLoad) continue;
    auto load = Node::make(NodeType::load, last->asmId, deviceCount());
    load->wavesPerDev.setAt(device, wave->name);
    load->deviceIndex = config.deviceNumber;
    PrefetcherNodeState& loadState = state(load);
    loadState.ownWave = wave;
    sharedRegister(loadState) = AsmRegister(Resources::getRegisterNumber());
    if (fixedPlacement()) loadState.prefetchAtLoad = wave->cached;
    // A load taken out below may have ended the chain behind the front loads.
    insertAfter(last, load);
    last = load;

    const std::size_t run = runOfWave[w];
    for (std::size_t i = runStart[run]; i < runStart[run + 1]; ++i) {
      const NodePtr& former = loads[i];
      for (const std::weak_ptr<Node>& entry : former->play) {
        load->play.push_back(entry);
        if (NodePtr play = entry.lock()) {
          play->loadNode = load;
          sharedRegister(state(play)) = sharedRegister(loadState);
        }
      }
      Node::updateParent(former->parent.lock(), former, former->next);
    }
  }
  return last;
}

}  // namespace vexor
