// Node map of the kaltor core (kind 2). Every node is a virtual register; the
// sine generators' fast addresses alternate between two register sets.

#include "device/NodeMapBuild.h"

namespace vexor {

namespace {

using detail::FastRule;
using detail::VirtBlock;

constexpr auto I32 = NodeValueKind::Int32;
constexpr auto F32 = NodeValueKind::Float;
constexpr auto FREQ = NodeValueKind::Frequency;
constexpr auto PHASE = NodeValueKind::Phase;

VirtBlock sineMixerBlock() {
  return {"sines/<n>/", {.n = 8, .m = 2},
          {{"enables/<m>", "SINEENABLE"}, {"amplitudes/<m>", "SINEAMPL", F32}}};
}

VirtBlock awgOutputsBlock() {
  return {"awgs/<n>/outputs/<m>/", {.n = 4, .m = 2},
          {{"gains/<k>", "AWGOUTGAIN", F32, 2},
           {"modulation/carriers/<k>/harmonic", "AWGMODHARM", I32, 4},
           {"modulation/carriers/<k>/oscselect", "AWGMODOSCSEL", I32, 4},
           {"modulation/carriers/<k>/phaseshift", "AWGMODPHASE", F32, 4}}};
}

VirtBlock oscsBlock() {
  return {"oscs/<n>/", {.n = 16},
          {{"freq", "OSCFREQ", FREQ, FastRule{0x00, 0x8}}}};
}

// Even and odd sines share a fast register set each.
VirtBlock sineSettingsBlock() {
  return {"sines/<n>/", {.n = 8},
          {{"oscselect", "SINEOSCSEL", I32, FastRule{0x9C, 0xC, 2}},
           {"phaseshift", "SINEPHASE", PHASE, FastRule{0xA0, 0xC, 2}},
           {"harmonic", "SINEHARM", I32, FastRule{0xA4, 0xC, 2}}}};
}

NodeMap::Items buildKaltor() {
  NodeMap::Items items;
  detail::addVirtBlock(items, sineMixerBlock());
  detail::addVirtBlock(items, awgOutputsBlock());
  // The digital output word, reached through the setDIO built-in.
  detail::addVirt(items, "_/dios/0/output", "DIOOUTPUT", I32);
  detail::addVirtBlock(items, oscsBlock());
  detail::addVirt(items, "oscs/phasereset", "OSCPHASERST", I32, 0x88);
  detail::addVirtBlock(items, sineSettingsBlock());
  return items;
}

}  // namespace

std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::Kaltor>::get() {
  static const NodeMap::Items items = buildKaltor();
  return std::make_unique<NodeMap>(items);
}

}  // namespace vexor
