// Node maps of the musaro cores: the QA core (kind 8) and the SG core (kind
// 16, also used for kind 32). Only oscillator frequencies and sine phases are
// writable; every node is a virtual register without a fast address.

#include "device/NodeMapBuild.h"

namespace vexor {

namespace {

using detail::VirtBlock;

constexpr auto FREQ = NodeValueKind::Frequency;
constexpr auto PHASE = NodeValueKind::Phase;

NodeMap::Items buildMusaroQa() {
  NodeMap::Items items;
  detail::addVirtBlock(items, VirtBlock{"qachannels/<n>/", {.n = 4},
                                        {{"oscs/0/freq", "QAOSCFREQ", FREQ}}});
  return items;
}

NodeMap::Items buildMusaroSg() {
  NodeMap::Items items;
  detail::addVirtBlock(items, VirtBlock{"sgchannels/<n>/", {.n = 8, .m = 8},
                                        {{"oscs/<m>/freq", "SGOSCFREQ", FREQ},
                                         {"sines/0/phaseshift", "SGSINEPHASE", PHASE}}});
  return items;
}

}  // namespace

std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::MusaroQa>::get() {
  static const NodeMap::Items items = buildMusaroQa();
  return std::make_unique<NodeMap>(items);
}

std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::MusaroSg>::get() {
  static const NodeMap::Items items = buildMusaroSg();
  return std::make_unique<NodeMap>(items);
}

}  // namespace vexor
