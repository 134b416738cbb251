// Node maps of the doravi core (kind 1) and of the pinvel core (kind 4). The
// pinvel core has a subset of the doravi core's register blocks at the same
// addresses, so both maps are built from the blocks defined here.

#include "device/NodeMapBuild.h"

namespace vexor {

namespace {

using detail::DirectBlock;
using detail::FastRule;

constexpr auto I32 = NodeValueKind::Int32;
constexpr auto I64 = NodeValueKind::Int64;
constexpr auto F32 = NodeValueKind::Float;
constexpr auto F64 = NodeValueKind::Double;
constexpr auto FREQ = NodeValueKind::Frequency;

// The count is a parameter because doravi lists 8 oscillators and pinvel 1. Each frequency is a
// Frequency value, which NodeMapItem::size counts as two 32-bit words, and the 0x8 spacing leaves
// room for both.
DirectBlock oscsBlock(int oscillators) {
  return {"oscs/<n>/", {.n = oscillators}, 0x1400, 0x8,
          {{"freq", 0x00, FREQ, FastRule{0x0, 0x8}}}};
}

// Eight demodulators, 0x80 apart from 0x1500. Only oscselect and phaseshift carry a fast rule,
// each with its own base and step.
DirectBlock demodsBlock() {
  return {"demods/<n>/", {.n = 8}, 0x1500, 0x80,
          {{"adcselect", 0x00},
           {"order", 0x04},
           {"rate", 0x0C, F32},
           {"oscselect", 0x10, I32, FastRule{0x30000040, 0x4}},
           {"harmonic", 0x14},
           {"phaseshift", 0x18, I32, FastRule{0x3000008C, 0x40}},
           {"sinc", 0x1C},
           {"bypass", 0x20},
           {"timeconstant", 0x24, F32},
           {"enable", 0x28}}};
}

// scopes/0/ names a single scope, so the block counts only <m>, the 2 channels, and its spacing is
// 0. A leaf with a stride repeats per channel: inputselect and bwlimit sit at 0x28 and 0x2C for
// channel 0 and at 0x30 and 0x34 for channel 1, which is why segments/count follows at 0x38. The
// limits, with stride 0xC, put channel 1 at 0xAC and 0xB0.
DirectBlock scopesBlock() {
  return {"scopes/0/", {.m = 2}, 0x1A00, 0,
          {{"enable", 0x00},
           {"time", 0x04},
           {"trigenable", 0x08},
           {"trigrising", 0x0C},
           {"trigfalling", 0x10},
           {"triglevel", 0x14, F32},
           {"length", 0x18},
           {"trigholdoff", 0x1C, F32},
           {"trigchannel", 0x24},
           {"channels/<m>/inputselect", 0x28, I32, 0x8},
           {"channels/<m>/bwlimit", 0x2C, I32, 0x8},
           {"segments/count", 0x38},
           {"channel", 0x3C},
           {"single", 0x40},
           {"trighysteresis/absolute", 0x50, F32},
           {"cont", 0x54},
           {"trighysteresis/relative", 0x5C, F32},
           {"trighysteresis/mode", 0x60},
           {"trigforce", 0x64},
           {"segments/counts/enable", 0x6C},
           {"trigstate", 0x78},
           {"triggate/enable", 0x80},
           {"triggate/inputselect", 0x84},
           {"trigreference", 0x88, F32},
           {"trigdelay", 0x8C, F32},
           {"trigholdofftriggerenable", 0x90},
           {"trigholdofftrigger", 0x94},
           {"channels/<m>/limitlower", 0xA0, F32, 0xC},
           {"channels/<m>/limitupper", 0xA4, F32, 0xC}}};
}

DirectBlock siginsBlock() {
  return {"sigins/<n>/", {.n = 2}, 0x1D00, 0x80,
          {{"ac", 0x04},
           {"imp50", 0x08},
           {"bw", 0x20},
           {"on", 0x24},
           {"range", 0x28},
           {"diff", 0x3C},
           {"autorange", 0x40},
           {"scaling", 0x44, F32}}};
}

DirectBlock sigoutsBlock() {
  return {"sigouts/<n>/", {.n = 2}, 0x1E00, 0x40,
          {{"on", 0x00},
           {"range", 0x04, F32},
           {"imp50", 0x14},
           {"autorange", 0x20},
           {"offset", 0x30, F32}}};
}

// Same sigouts/<n>/ prefix as sigoutsBlock, but from its own base 0x2000. The 8 enables and 8
// amplitudes of an output interleave 0x8 apart, enables at 0x00 to 0x38 and amplitudes at 0x04 to
// 0x3C, which fills the 0x40 spacing exactly.
DirectBlock sigoutsMixerBlock() {
  return {"sigouts/<n>/", {.n = 2, .m = 8}, 0x2000, 0x40,
          {{"enables/<m>", 0x00, I32, 0x8}, {"amplitudes/<m>", 0x04, F32, 0x8}}};
}

// Each sideband leaf follows its carrier counterpart and repeats 4 apart for the 2 sidebands:
// carrier/order at 0x3C, sideband 0 at 0x40, sideband 1 at 0x44, then carrier/timeconstant at
// 0x48. The gains at 0x84 to 0x8C are named one by one instead.
DirectBlock modsBlock() {
  return {"mods/<n>/", {.n = 2, .m = 2}, 0x2200, 0x100,
          {{"enable", 0x00},
           {"output", 0x04},
           {"mode", 0x08},
           {"sidebands/<m>/mode", 0x0C, I32, 0x4},
           {"freqdevenable", 0x14},
           {"freqdev", 0x18, F32},
           {"index", 0x1C, F32},
           {"sampleenable", 0x20},
           {"operation", 0x24},
           {"rate", 0x28, F32},
           {"trigger", 0x2C},
           {"carrier/inputselect", 0x30},
           {"sidebands/<m>/inputselect", 0x34, I32, 0x4},
           {"carrier/order", 0x3C},
           {"sidebands/<m>/order", 0x40, I32, 0x4},
           {"carrier/timeconstant", 0x48, F32},
           {"sidebands/<m>/timeconstant", 0x4C, F32, 0x4},
           {"carrier/oscselect", 0x54},
           {"sidebands/<m>/oscselect", 0x58, I32, 0x4},
           {"carrier/harmonic", 0x60},
           {"sidebands/<m>/harmonic", 0x64, I32, 0x4},
           {"carrier/phaseshift", 0x6C, F32},
           {"sidebands/<m>/phaseshift", 0x70, F32, 0x4},
           {"carrier_enable", 0x78},
           {"sidebands/<m>/enable", 0x7C, I32, 0x4},
           {"carrier_gain", 0x84, F32},
           {"sideband0_gain", 0x88, F32},
           {"sideband1_gain", 0x8C, F32}}};
}

DirectBlock boxcarsBlock() {
  return {"boxcars/<n>/", {.n = 2}, 0x4200, 0x80,
          {{"enable", 0x00},
           {"periods", 0x04},
           {"windowstart", 0x08, F32},
           {"insel", 0x18},
           {"oscsel", 0x1C},
           {"limitrate", 0x2C, F32},
           {"baseline/enable", 0x30},
           {"baseline/windowstart", 0x34, F32},
           {"windowsize", 0x3C, F32}}};
}

// The leaves that output and input PWAs share.
std::vector<detail::DirectLeaf> pwaLeaves() {
  // samplecount is Int64 and takes two words, so holdoff follows at 0x28 rather than 0x24.
  return {{"enable", 0x00},
          {"single", 0x04},
          {"oscselect", 0x08},
          {"insel", 0x0C},
          {"mode", 0x10},
          {"harmonic", 0x14},
          {"shift", 0x18, F32},
          {"termination", 0x1C},
          {"samplecount", 0x20, I64},
          {"holdoff", 0x28, F32}};
}

DirectBlock outputPwasBlock() {
  // pwaLeaves returns a new vector on each call, so the two pushes below change only the output
  // PWAs.
  DirectBlock block{"outputpwas/<n>/", {.n = 2}, 0x4300, 0x80, pwaLeaves()};
  // progress and status sit just past holdoff; input PWAs keep only the ten shared leaves.
  block.leaves.push_back({"progress", 0x2C, F32});
  block.leaves.push_back({"status", 0x30});
  return block;
}

DirectBlock inputPwasBlock() { return {"inputpwas/<n>/", {.n = 2}, 0x4400, 0x80, pwaLeaves()}; }

// Four controllers 0x100 apart from 0x4800; center is the only Double leaf and takes the words at
// 0x74 and 0x78.
DirectBlock pidsBlock() {
  return {"pids/<n>/", {.n = 4}, 0x4800, 0x100,
          {{"enable", 0x00},
           {"demod/adcselect", 0x04},
           {"demod/order", 0x08},
           {"demod/timeconstant", 0x0C, F32},
           {"setpoint", 0x10, F32},
           {"dlimittimeconstant", 0x14, F32},
           {"limitupper", 0x18, F32},
           {"limitlower", 0x1C, F32},
           {"p", 0x20, F32},
           {"i", 0x24, F32},
           {"d", 0x28, F32},
           {"demod/harmonic", 0x2C},
           {"outputchannel", 0x34},
           {"output", 0x38},
           {"phaseunwrap", 0x48},
           {"stream/rate", 0x5C, F32},
           {"rate", 0x64, F32},
           {"mode", 0x68},
           {"inputsource", 0x6C},
           {"inputchannel", 0x70},
           {"center", 0x74, F64},
           {"pll/automode", 0x94}}};
}

// One sequencer, so the spacing is 0 and only <m> counts: 2 triggers and outputs at stride 0x40, 2
// auxiliary triggers at stride 0x10.
DirectBlock awgsBlock() {
  return {"awgs/0/", {.m = 2}, 0x5000, 0,
          {{"enable", 0x00},
           {"single", 0x04},
           {"time", 0x08},
           {"userregs/<m>", 0x60, I32, 0x4, 16},
           {"triggers/<m>/level", 0x200, F32, 0x40},
           {"triggers/<m>/hysteresis/absolute", 0x204, F32, 0x40},
           {"triggers/<m>/hysteresis/relative", 0x208, F32, 0x40},
           {"triggers/<m>/hysteresis/mode", 0x20C, I32, 0x40},
           {"triggers/<m>/rising", 0x210, I32, 0x40},
           {"triggers/<m>/falling", 0x214, I32, 0x40},
           {"triggers/<m>/channel", 0x218, I32, 0x40},
           {"triggers/<m>/force", 0x21C, I32, 0x40},
           {"triggers/<m>/state", 0x220, I32, 0x40},
           {"triggers/<m>/gate/enable", 0x224, I32, 0x40},
           {"triggers/<m>/gate/inputselect", 0x228, I32, 0x40},
           {"auxtriggers/<m>/channel", 0x300, I32, 0x10},
           {"auxtriggers/<m>/rising", 0x304, I32, 0x10},
           {"auxtriggers/<m>/falling", 0x308, I32, 0x10},
           {"auxtriggers/<m>/state", 0x30C, I32, 0x10},
           {"outputs/<m>/amplitude", 0x500, F32, 0x40},
           {"outputs/<m>/mode", 0x504, I32, 0x40}}};
}

// preoffset is a Double and takes two words, so offset starts at 0x08.
DirectBlock auxoutsBlock() {
  return {"auxouts/<n>/", {.n = 4}, 0xD700, 0x40,
          {{"preoffset", 0x00, F64},
           {"offset", 0x08, F32},
           {"scale", 0x10, F32},
           {"limitlower", 0x20, F32},
           {"limitupper", 0x24, F32},
           {"outputselect", 0x34},
           {"demodselect", 0x38}}};
}

DirectBlock triggersInBlock() {
  return {"triggers/in/<n>/", {.n = 4}, 0xD900, 0x20,
          {{"imp50", 0x00}, {"level", 0x04}, {"dcc_fedge", 0x10}}};
}

DirectBlock triggersOutBlock() {
  return {"triggers/out/<n>/", {.n = 4}, 0xDA00, 0x20,
          {{"srcsel", 0x00},
           {"dir", 0x04},
           {"static_value", 0x08},
           {"hold", 0x10},
           {"delay", 0x14, F32}}};
}

// The arithmetic units: cartesian and polar share their operand leaves.
std::vector<detail::DirectLeaf> arithmeticUnitLeaves() {
  // With m of 2 and stride 0x10, the operands span 0x10 to 0x2F, the first at 0x10 to 0x1C and the
  // second at 0x20 to 0x2C.
  return {{"mode", 0x00},
          {"enable", 0x04},
          {"rate", 0x08, F32},
          {"ops/<m>/demodselect", 0x10, I32, 0x10},
          {"ops/<m>/value", 0x14, I32, 0x10},
          {"ops/<m>/coeff", 0x18, I32, 0x10},
          {"ops/<m>/scale", 0x1C, F32, 0x10}};
}

DirectBlock aucartsBlock() {
  return {"aucarts/<n>/", {.n = 2, .m = 2}, 0xE800, 0x40, arithmeticUnitLeaves()};
}

DirectBlock aupolarsBlock() {
  // The polar units add reserved1, the word between rate and the first operand, and flags at 0x34,
  // past the operands that end at 0x2F.
  DirectBlock block{"aupolars/<n>/", {.n = 2, .m = 2}, 0xEA00, 0x40, arithmeticUnitLeaves()};
  block.leaves.push_back({"reserved1", 0x0C});
  block.leaves.push_back({"flags", 0x34});
  return block;
}

// Stream settings of the single scope, at a base of their own apart from scopesBlock's 0x1A00: the
// two channel enables at 0x00 and 0x04, then rate at 0x08.
DirectBlock scopeStreamBlock() {
  return {"scopes/0/stream/", {.m = 2}, 0xEC00, 0,
          {{"enables/<m>", 0x00, I32, 0x4}, {"rate", 0x08}}};
}

// The blocks both cores have, at the same addresses.
std::vector<DirectBlock> sharedBlocks() {
  return {scopesBlock(),       siginsBlock(),     sigoutsBlock(),
          sigoutsMixerBlock(), awgsBlock(),       auxoutsBlock(),
          triggersInBlock(),   triggersOutBlock(), scopeStreamBlock()};
}

// The shared blocks first, then the doravi-only blocks with 8 oscillators, then one node outside
// any block.
NodeMap::Items buildDoravi() {
  NodeMap::Items items;
  for (const DirectBlock& block : sharedBlocks()) {
    detail::addDirectBlock(items, block);
  }
  // The braced list lives until the loop ends, so each block reference stays valid while
  // addDirectBlock reads it.
  for (const DirectBlock& block :
       {oscsBlock(8), demodsBlock(), modsBlock(), boxcarsBlock(), outputPwasBlock(),
        inputPwasBlock(), pidsBlock(), aucartsBlock(), aupolarsBlock()}) {
    detail::addDirectBlock(items, block);
  }
  // The digital output word, reached through the setDIO built-in.
  detail::addDirect(items, "_/dios/0/output", 0x1C0C, I32);
  return items;
}

// Pinvel gets only the shared blocks, one oscillator and one node of its own, so no demodulator,
// modulator, PID or arithmetic unit appears in its map.
NodeMap::Items buildPinvel() {
  NodeMap::Items items;
  for (const DirectBlock& block : sharedBlocks()) {
    detail::addDirectBlock(items, block);
  }
  // One oscillator, with the fast address of the first doravi oscillator.
  detail::addDirectBlock(items, oscsBlock(1));
  // A single node outside any block, present only in the pinvel map.
  detail::addDirect(items, "qas/0/integration/length", 0x673C, I32, 0x34);
  return items;
}

}  // namespace

// The items are built on the first call only: C++ runs a function-local static's initializer once,
// even when threads call together. Each call returns a new NodeMap made from them.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::Doravi>::get() {
  static const NodeMap::Items items = buildDoravi();
  return std::make_unique<NodeMap>(items);
}

// The same scheme as the doravi map, with the pinvel items.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::Pinvel>::get() {
  static const NodeMap::Items items = buildPinvel();
  return std::make_unique<NodeMap>(items);
}

}  // namespace vexor
