// Load placement: the wave-memory limit, loads moved to the front when every
// wave fits, the sync or ready node behind them, and the passes that follow.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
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
    optimize(root);
  }
  if (met(static_cast<uint32_t>(NodeType::sync_doravi))) optimizeSync(root);
  root->currentCwvf = root->config;
  optimizeCwvf(root);
  // Without waves no load takes a slot and no play moves a slot's state.
  if (wavesMet()) allocate(root, cache);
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
  auto ready = std::make_shared<Node>(type, anchor->asmId, deviceCount());
  insertAfter(anchor, ready);
  return ready;
}

// Links `node` directly behind `anchor`, also when the anchor ends its chain.
void Prefetch::insertAfter(const NodePtr& anchor, const NodePtr& node) {
  if (anchor->next) {
    anchor->next->insertBefore(node);
  } else {
    anchor->next = node;
    node->parent = anchor;
  }
}

// One walk collects the loads of every wave in the order a walk per wave
// would meet them (taking a load out of the tree does not change the order
// in which the others are met), so the front loads take them over without
// walking the tree once per wave. The loads are keyed by the names they
// hold themselves: the lists keep them alive and no name changes here.
Prefetch::NodePtr Prefetch::moveLoadsToFront(const NodePtr& start) {
  if (!start || !start->next) return start;
  const std::vector<WavePtr> waves = getUsedWavesForDevice(static_cast<uint64_t>(config.deviceNumber));
  if (waves.empty()) return start;
  std::unordered_map<std::string_view, std::vector<NodePtr>> loadsOfWave;
  Node::walkUnchangedPreOrder(start->next, [&loadsOfWave](const NodePtr& node) {
    if (node->type != NodeType::load) return;
    if (const auto* name = ownWaveName(*node)) loadsOfWave[**name].push_back(node);
  });

  NodePtr last = start;
  const auto device = static_cast<std::size_t>(config.deviceNumber);
  for (const WavePtr& wave : waves) {
    if (!wave->hasLoad) continue;
    auto load = std::make_shared<Node>(NodeType::load, last->asmId, deviceCount());
    load->wavesPerDev.at(device) = wave->name;
    load->deviceIndex = config.deviceNumber;
    PrefetcherNodeState& loadState = state(load);
    sharedRegister(loadState) = AsmRegister(Resources::getRegisterNumber());
    if (fixedPlacement()) loadState.prefetchAtLoad = wave->cached;
    // A load taken out below may have ended the chain behind the front loads.
    insertAfter(last, load);
    last = load;

    auto found = loadsOfWave.find(wave->name);
    if (found == loadsOfWave.end()) continue;
    for (const NodePtr& former : found->second) {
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
