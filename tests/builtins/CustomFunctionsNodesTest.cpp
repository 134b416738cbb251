/*
 * Tests how the built-in table looks up device nodes, records each accessed node with its access
 * modes, and writes nodes through `setInt`, `setDouble`, phase resets, sine phases and oscillator
 * frequencies. Each scenario builds a fresh `BuiltinTable` from a core kind or a hand-made config.
 * Calls on one table share its register counter and its node record, so later listings use higher
 * registers and later checks see earlier accesses. Listings are compared without the leading tab
 * through `listingOf`, and refusals as text through `failureOf`, which appends " @index" when an
 * argument is refused.
 */
#include "builtins/CustomFunctions.h"

#include "BuiltinTable.h"
#include "device/NodeMapData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexor::testing {
namespace {

using Arguments = CustomFunctions::ArgumentList;
using Lines = std::vector<std::string>;
using Modes = std::set<AccessMode>;

// --- Node lookup and the record of accessed nodes ----------------------------

TEST(CustomFunctionsNodesTest, LookupFindsExactKeysOnly) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  // Kind 0 with fast address 136 is the node that direct writes and Kaltor's `resetOscPhase` store
  // their address to.
  const NodeMapItem reset = t.table->lookupNode("oscs/phasereset");
  EXPECT_EQ(reset.kind(), 0);
  EXPECT_TRUE(reset.hasFastAddress());
  EXPECT_EQ(reset.fastAddress(), 136u);
  // Matching is exact: a different case, a trailing slash, an absolute prefix or an empty path all
  // fail, and the message quotes the path as given.
  for (const char* path : {"OSCS/phasereset", "oscs/phasereset/", "/0/oscs/phasereset", ""}) {
    EXPECT_EQ(BuiltinTable::failure([&] { t.table->lookupNode(path); }),
              std::string("node '") + path + "' doesn't exist @0");
  }
  BuiltinTable musaro(AwgDeviceType::MusaroSgNx);  // shares the map of core kind 16
  EXPECT_EQ(musaro.table->lookupNode("sgchannels/0/sines/0/phaseshift").kind(), 5);
}

// A node keeps the position of its first access and gathers the modes of
// every access.
TEST(CustomFunctionsNodesTest, AccessesAreRecordedOnceInOrderWithTheirModes) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  const NodeMapItem reset = t.table->lookupNode("oscs/phasereset");
  const NodeMapItem phase = t.table->lookupNode("sines/1/phaseshift");
  // The first access fixes the order, so `phase` stays ahead of `reset` even though it is accessed
  // again after it; repeated modes are merged as a set.
  t.table->addNodeAccess(phase, AccessMode::custom);
  t.table->addNodeAccess(reset, AccessMode::direct);
  t.table->addNodeAccess(phase, AccessMode::soft);
  t.table->addNodeAccess(phase, AccessMode::custom);
  ASSERT_EQ(t.table->getNodeAccessList().size(), 2u);
  EXPECT_EQ(t.table->getNodeAccessList()[0], phase);
  EXPECT_EQ(t.table->getNodeAccessList()[1], reset);
  EXPECT_EQ(t.table->getNodeAccessModes().at(phase), (Modes{AccessMode::soft, AccessMode::custom}));
  EXPECT_EQ(t.table->getNodeAccessModes().at(reset), (Modes{AccessMode::direct}));
}

// One node's record: a register node is named by its address, recorded or
// not; any other node by its place in the list, and a node never recorded
// has neither place nor modes.
TEST(CustomFunctionsNodesTest, RecordOfOneNode) {
  BuiltinTable t(AwgDeviceType::Doravi);
  const NodeMapItem offset = t.table->lookupNode("sigouts/0/offset");
  // On Doravi the offset is a register node, so its address, 7728, is returned even though it was
  // never recorded.
  ASSERT_NE(dynamic_cast<const DirectAddrNodeMapData*>(&offset.target()), nullptr);
  EXPECT_EQ(t.table->getNodeAddress(offset), 7728u);

  BuiltinTable k(AwgDeviceType::Kaltor);
  const NodeMapItem enable = k.table->lookupNode("sines/0/enables/0");
  const NodeMapItem amplitude = k.table->lookupNode("sines/1/amplitudes/0");
  ASSERT_EQ(dynamic_cast<const DirectAddrNodeMapData*>(&amplitude.target()), nullptr);
  // Catches the `std::out_of_range` from `unordered_map::at`, so the expected text depends on the
  // standard library's wording.
  const auto outOfRange = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const std::out_of_range& e) {
      return e.what();
    }
    return "no error";
  };
  // Before any access the virtual amplitude node has no place and no modes, so both lookups throw.
  EXPECT_EQ(outOfRange([&] { k.table->getNodeAddress(amplitude); }), "unordered_map::at: key not found");
  EXPECT_EQ(outOfRange([&] { k.table->getAccessModes(amplitude); }), "unordered_map::at: key not found");
  k.table->addNodeAccess(enable, AccessMode::soft);
  k.table->addNodeAccess(amplitude, AccessMode::custom);
  k.table->addNodeAccess(amplitude, AccessMode::soft);
  // After recording, a virtual node's address is its place in the access list: enable first, then
  // amplitude.
  EXPECT_EQ(k.table->getNodeAddress(enable), 0u);
  EXPECT_EQ(k.table->getNodeAddress(amplitude), 1u);
  EXPECT_EQ(k.table->getAccessModes(amplitude), (Modes{AccessMode::soft, AccessMode::custom}));
}

// --- Node writes ------------------------------------------------------------

// 1.0 as the single-precision extra word, loaded in two parts.
const Lines extraOne = {"addi R1, R0, 0", "addiu R1, R1, 260096", "st R1, 20"};

// Concatenates the parts in order, so expected listings can be built from shared pieces such as
// `extraOne`.
Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Starts from the base Kaltor config, so `fifoMode` is set, then sets grouping, AWG index and
// device options.
AWGCompilerConfig kaltorConfig(int32_t grouping = 1, int32_t awgIndex = 0,
                               std::vector<std::string> options = {}) {
  AWGCompilerConfig config = BuiltinTable::configFor(AwgDeviceType::Kaltor);
  config.channelGrouping = grouping;
  config.awgIndex = awgIndex;
  config.deviceOptions = std::move(options);
  return config;
}

// A node with a fast address takes its value words and then that address;
// an absolute path writes only on its own device, whatever its length.
TEST(CustomFunctionsNodesTest, DirectWritesAndAbsolutePaths) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  // The prefix /0/ names this device; the value goes to address 23 and the node's fast address 136
  // to address 22, and the call returns no value.
  auto written = t.call("setInt", {text("/0/oscs/phasereset"), constant(3)});
  EXPECT_TRUE(written->values.empty());
  EXPECT_EQ(listingOf(*written), (Lines{"addi R1, R0, 3", "st R1, 23", "addi R1, R0, 136", "st R1, 22"}));
  const NodeMapItem reset = t.table->lookupNode("oscs/phasereset");
  EXPECT_EQ(t.table->getNodeAccessList(), std::vector<NodeMapItem>{reset});
  EXPECT_EQ(t.table->getNodeAccessModes().at(reset), Modes{AccessMode::direct});

  // Device 1, device 2^32 (which would wrap to 0 in 32 bits) and a zero-padded 2^32 are all taken
  // as other devices: no code and no record.
  for (const char* other : {"/1/oscs/phasereset", "/4294967296/oscs/phasereset", "/00004294967296/oscs/phasereset"}) {
    auto skipped = t.call("setInt", {text(other), constant(3)});
    EXPECT_TRUE(skipped->asmList.empty()) << other;
    EXPECT_TRUE(skipped->values.empty()) << other;
  }
  EXPECT_EQ(t.table->getNodeAccessList().size(), 1u);
  // Leading zeros still name device 0; a run-time value is stored from its own register, and the
  // address goes through R2 because R1 was used by the first call.
  EXPECT_EQ(t.listing("setInt", {text("/000/oscs/phasereset"), var(4)}),
            (Lines{"st R4, 23", "addi R2, R0, 136", "st R2, 22"}));

  // 2.5 is cut to 2 in R3 and warns once that precision is lost.
  EXPECT_EQ(t.listing("setInt", {text("oscs/phasereset"), constant(2.5)})[0], "addi R3, R0, 2");
  EXPECT_EQ(t.warnings, Lines{"node 'oscs/phasereset' requires an integer value, therefore the double precision is lost"});

  // Not absolute: looked up whole.
  for (const char* path : {"/0/oscs/phasereset/", "/0/oscs/phase-reset", "/0/x", "//oscs/phasereset"}) {
    // Any of these breaks the absolute form, so the whole string is looked up and the message
    // quotes it unchanged.
    EXPECT_EQ(t.failureOf("setInt", {text(path), constant(1)}), std::string("node '") + path + "' doesn't exist @0");
  }
  // A long path is matched without recursion; the message names its
  // relative part.
  const std::string longName(200000, 'a');
  // The result is compared to a bool so that a failure does not print the 200000-character
  // message.
  const bool named = t.failureOf("setInt", {text("/0/" + longName), constant(1)}) ==
                     "node '" + longName + "' doesn't exist @0";
  EXPECT_TRUE(named);
}

TEST(CustomFunctionsNodesTest, FrequencyAndPhaseNodes) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  // 100 MHz at the core's 2.4 GHz: the word 11728124029610 = 0xAAA'AAAAAAAA.
  EXPECT_EQ(t.listing("setDouble", {text("oscs/1/freq"), constant(100e6)}),
            (Lines{"addi R1, R0, 2730", "addiu R1, R1, 699050", "st R1, 23", "addi R1, R0, 2730",
                   "st R1, 25", "addi R1, R0, 8", "st R1, 24"}));
  // The fast address comes from the map rather than a fixed number; 90 degrees is 512 << 12 =
  // 2^21, and R2 is used since R1 was taken.
  const std::string fast = std::to_string(t.table->lookupNode("sines/1/phaseshift").fastAddress());
  EXPECT_EQ(t.listing("setDouble", {text("sines/1/phaseshift"), constant(90.0)}),
            (Lines{"addi R2, R0, 0", "addiu R2, R2, 512", "st R2, 23", "addi R2, R0, " + fast, "st R2, 22"}));

  // Run-time values are refused after the node was recorded; the messages
  // name the path as written.
  EXPECT_EQ(t.failureOf("setDouble", {text("/0/oscs/2/freq"), var(5)}),
            "frequency node '/0/oscs/2/freq' can only be set using a const or cvar");
  EXPECT_EQ(t.failureOf("setInt", {text("sines/0/phaseshift"), var(5)}),
            "phase node 'sines/0/phaseshift' can only be set using a const or cvar");
  EXPECT_EQ(t.table->getNodeAccessList().size(), 4u);
  EXPECT_EQ(t.table->getNodeAccessList()[2], t.table->lookupNode("oscs/2/freq"));
}

// Nodes without fast address are written through the request words and a
// trap; a virtual node is named by its place in the node list.
TEST(CustomFunctionsNodesTest, SoftWritesOfVirtualNodes) {
  BuiltinTable t(AwgDeviceType::Kaltor);
  const Lines trap = {"ld R2, 0", "st R2, 0", "trap"};
  // A soft write stores a command to 16, the node's place to 17 and the value to 18, then the
  // extra word and the read-back and trap; this `setInt` stores command 1.
  EXPECT_EQ(t.listing("setInt", {text("sines/0/enables/0"), constant(1)}),
            join({{"addi R1, R0, 1", "st R1, 16", "addi R1, R0, 0", "st R1, 17", "addi R1, R0, 1", "st R1, 18"},
                  extraOne, trap}));
  // The amplitude node takes place 1 and command 12, and uses R3 and R4 because R1 and R2 are
  // already taken.
  EXPECT_EQ(t.listing("setDouble", {text("sines/1/amplitudes/0"), var(7)}),
            (Lines{"addi R3, R0, 12", "st R3, 16", "addi R3, R0, 1", "st R3, 17", "st R7, 18", "addi R3, R0, 0",
                   "addiu R3, R3, 260096", "st R3, 20", "ld R4, 0", "st R4, 0", "trap"}));
  // A repeated write to the same node loads its value into R5 and adds no new record entry.
  EXPECT_EQ(t.listing("setInt", {text("sines/0/enables/0"), constant(0)})[2], "addi R5, R0, 0");
  EXPECT_EQ(t.table->getNodeAccessList().size(), 2u);
  EXPECT_EQ(t.table->getNodeAccessModes().at(t.table->lookupNode("sines/0/enables/0")), Modes{AccessMode::soft});

  // 3.0 and the extra word 0.5, which is no integer.
  EXPECT_EQ(t.listing("setDouble", {text("sines/1/amplitudes/0"), constant(3.0), constant(0.5)}),
            (Lines{"addi R7, R0, 3", "st R7, 16", "addi R7, R0, 1", "st R7, 17", "addi R7, R0, 0",
                   "addiu R7, R7, 263168", "st R7, 18", "addi R7, R0, 0", "addiu R7, R7, 258048", "st R7, 20",
                   "ld R8, 0", "st R8, 0", "trap"}));
  EXPECT_EQ(t.warnings,
            Lines{"node 'sines/1/amplitudes/0' requires an integer value, therefore the double precision is lost"});
}

// Register nodes are named by their address; core kind 1 has no read-back
// before the trap.
TEST(CustomFunctionsNodesTest, SoftWritesOfRegisterNodes) {
  BuiltinTable t(AwgDeviceType::Doravi);
  // The register node is named by its address 7728 in word 17, and Doravi emits the trap without
  // the read-back.
  EXPECT_EQ(t.listing("setDouble", {text("sigouts/0/offset"), var(5)}),
            join({{"addi R1, R0, 12", "st R1, 16", "addi R1, R0, 7728", "st R1, 17", "st R5, 18"}, extraOne, {"trap"}}));

  // A 64-bit node: low word, then high word; a run-time value is zero-extended.
  const Lines head = {"addi R1, R0, 2", "st R1, 16", "addi R1, R0, 17184", "st R1, 17"};
  struct Case {
    EvalResultValue value;
    Lines words;
  };
  const Case cases[] = {
      {constant(4294967301.0), {"addi R1, R0, 5", "st R1, 18", "addi R1, R0, 1", "st R1, 19"}},
      {constant(-1), {"addi R1, R0, -1", "st R1, 18", "addi R1, R0, -1", "st R1, 19"}},
      {constant(-9223372036854775808.0),
       {"addi R1, R0, 0", "st R1, 18", "addi R1, R0, 0", "addiu R1, R1, 524288", "st R1, 19"}},
      {var(6), {"st R6, 18", "st R0, 19"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    // A fresh table per case keeps every listing on R1 and the warning list separate.
    BuiltinTable fresh(AwgDeviceType::Doravi);
    EXPECT_EQ(fresh.listing("setInt", {text("outputpwas/0/samplecount"), c.value}), join({head, c.words, extraOne, {"trap"}}));
    EXPECT_TRUE(fresh.warnings.empty());
  }
  BuiltinTable half(AwgDeviceType::Doravi);
  // Element 4 is the low-word load: 0.5 is cut to 0, with the 64-bit ("long") warning.
  EXPECT_EQ(half.listing("setInt", {text("outputpwas/0/samplecount"), constant(0.5)})[4], "addi R1, R0, 0");
  EXPECT_EQ(half.warnings, Lines{"node 'outputpwas/0/samplecount' requires an long value, therefore the double precision is lost"});

  // No 64-bit integer holds these.
  for (double outside : {9223372036854775808.0, -1e19, std::nan(""), HUGE_VAL}) {
    const std::string refusal = t.failureOf("setInt", {text("outputpwas/1/samplecount"), constant(outside)});
    EXPECT_NE(refusal.find("is out of range for 64 bits"), std::string::npos) << refusal;
  }

  // A double in two words: command 4 at compile time, 13 at run time.
  BuiltinTable two(AwgDeviceType::Pinvel);
  // 1.5 as a double is 0x3FF8000000000000: low word 0, high word 0x3FF80000, loaded as 0x3FF80 =
  // 262016, after command 4 and address 55040.
  EXPECT_EQ(two.listing("setDouble", {text("auxouts/0/preoffset"), constant(1.5)}),
            join({{"addi R1, R0, 4", "st R1, 16", "addi R1, R0, 55040", "st R1, 17", "addi R1, R0, 0", "st R1, 18",
                   "addi R1, R0, 0", "addiu R1, R1, 262016", "st R1, 19"},
                  extraOne, {"trap"}}));
  EXPECT_EQ(two.listing("setDouble", {text("auxouts/0/preoffset"), var(3)})[0], "addi R2, R0, 13");
}

// AWG and sine nodes belong to the cores of one grouping unit; oscillator
// selection needs the option RENA. Each refusal comes before the record.
TEST(CustomFunctionsNodesTest, SequencerAndOptionChecks) {
  // Grouping 2 at AWG index 1 accepts `awgs` 2 and 3 and `sines` 4 to 7 in the cases below.
  BuiltinTable grouped(kaltorConfig(2, 1));
  for (const char* accepted : {"awgs/2/outputs/0/gains/0", "awgs/3/outputs/1/gains/1", "sines/4/enables/0",
                               "sines/7/amplitudes/1"}) {
    EXPECT_EQ(grouped.failureOf("setDouble", {text(accepted), constant(0.5)}), "") << accepted;
  }
  // Soft writes of a grouped core end with the synchronisation.
  EXPECT_EQ(grouped.listing("setDouble", {text("sines/5/enables/0"), constant(1)}).back(), "st R0, 110");
  const std::size_t recorded = grouped.table->getNodeAccessList().size();
  EXPECT_EQ(grouped.failureOf("setDouble", {text("awgs/1/outputs/0/gains/0"), constant(0.5)}),
            "sequencer '2' can't drive 'awgs/1/outputs/0/gains/0' @0");
  EXPECT_EQ(grouped.failureOf("setDouble", {text("/0/sines/3/enables/0"), constant(0.5)}),
            "sequencer '2' can't drive 'sines/3/enables/0' @0");
  EXPECT_EQ(grouped.failureOf("setDouble", {text("awgs/9/nothing"), constant(0.5)}),
            "node 'awgs/9/nothing' doesn't exist @0");
  // The three refusals add nothing to the record.
  EXPECT_EQ(grouped.table->getNodeAccessList().size(), recorded);

  BuiltinTable single(kaltorConfig(1, 1));
  EXPECT_EQ(single.failureOf("setInt", {text("sines/2/enables/0"), constant(1)}), "");
  EXPECT_EQ(single.failureOf("setInt", {text("sines/1/enables/0"), constant(1)}),
            "sequencer '1' can't drive 'sines/1/enables/0' @0");
  EXPECT_EQ(single.failureOf("setInt", {text("sines/2/oscselect"), constant(1)}),
            "node 'sines/2/oscselect' requires RENA option installed @0");
  // A refusal for the missing option records no used option.
  EXPECT_TRUE(single.table->getUsedOptions().empty());

  BuiltinTable rena(kaltorConfig(1, 0, {"RENA"}));
  // A dry run records neither the option nor the node.
  rena.call("setInt", {text("sines/0/oscselect"), constant(1)}, true);
  EXPECT_TRUE(rena.table->getUsedOptions().empty());
  EXPECT_TRUE(rena.table->getNodeAccessList().empty());
  EXPECT_EQ(rena.failureOf("setInt", {text("sines/0/oscselect"), constant(1)}), "");
  EXPECT_EQ(rena.table->getUsedOptions(), std::set<std::string>{"RENA"});
  EXPECT_EQ(rena.table->getNodeAccessList().size(), 1u);
}

TEST(CustomFunctionsNodesTest, SetIntAndSetDoubleArguments) {
  // A string parameter as path skips the lookup: no code and no record.
  EvalResultValue parameter = text("");
  parameter.subType = VarSubType::eARG;
  BuiltinTable t(AwgDeviceType::Pinvel);
  EXPECT_TRUE(t.call("setInt", {parameter, constant(1)})->asmList.empty());
  EXPECT_TRUE(t.table->getNodeAccessList().empty());
  struct Case {
    const char* name;
    Arguments args;
    const char* failure;
  };
  const Case cases[] = {
      {"setInt", {text("awgs/0/enable")}, "setInt expects 2 arguments"},
      {"setInt", {constant(1), constant(1)}, "setInt expects a string as first argument, const given"},
      {"setInt", {text("awgs/0/enable"), wave("w")}, "setInt expects a var or const as second argument, wave given"},
      {"setDouble", {text("awgs/0/enable")}, "setDouble expects 2 or 3 arguments"},
      {"setDouble", {var(1), constant(1)}, "setDouble expects a string as first argument, var given"},
      {"setDouble", {text("awgs/0/enable"), text("1")}, "setDouble expects a var or const as second argument, string given"},
      {"setDouble", {text("awgs/0/enable"), constant(1), var(2)}, "setDouble expects a const as third argument, var given"},
      {"setInt", {text("awgs/1/enable"), constant(1)}, "node 'awgs/1/enable' doesn't exist @0"},
  };
  // Each refusal reports the type it got; the missing `awgs/1/enable` on Pinvel is the only one
  // refused at argument 0.
  for (const Case& c : cases) EXPECT_EQ(t.failureOf(c.name, c.args), c.failure) << c.name;
  BuiltinTable musaro(AwgDeviceType::MusaroSg);
  EXPECT_EQ(musaro.failureOf("setDouble", {text("x"), constant(1)}), "function 'setDouble' not supported on KIRURB devices");
}

// --- Oscillators ----------------------------------------------------------------

TEST(CustomFunctionsNodesTest, PhaseResets) {
  struct Case {
    AWGCompilerConfig config;
    Arguments args;
    Lines listing;
  };
  // Expected listings per kind: MusaroSg and MusaroSgNx store the mask to 120, then 3 to 105;
  // MusaroQa stores 63 to 122 with no wait; Pinvel pulses 1 then 0 at 95.
  const Case cases[] = {
      {BuiltinTable::configFor(AwgDeviceType::MusaroSg), {}, {"addi R1, R0, 255", "st R1, 120", "addi R2, R0, 3", "st R2, 105"}},
      {BuiltinTable::configFor(AwgDeviceType::MusaroSgNx), {constant(0)}, {"addi R1, R0, 0", "st R1, 120", "addi R2, R0, 3", "st R2, 105"}},
      {BuiltinTable::configFor(AwgDeviceType::MusaroQa), {}, {"addi R1, R0, 63", "st R1, 122"}},
      {BuiltinTable::configFor(AwgDeviceType::Pinvel), {}, {"addi R1, R0, 1", "st R1, 95", "st R0, 95"}},
      // Core kind 2 writes its phase-reset node, then waits.
      {kaltorConfig(1, 1), {}, {"addi R1, R0, 2", "st R1, 23", "addi R1, R0, 136", "st R1, 22", "addi R2, R0, 5", "st R2, 105"}},
      {kaltorConfig(1, 1, {"RENA"}), {constant(0x30)}, {"addi R1, R0, 48", "st R1, 23", "addi R1, R0, 136", "st R1, 22", "addi R2, R0, 5", "st R2, 105"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - std::data(cases)));
    BuiltinTable t(c.config);
    auto result = t.call("resetOscPhase", c.args);
    EXPECT_TRUE(result->values.empty());
    EXPECT_EQ(listingOf(*result), c.listing) << static_cast<int>(c.config.deviceType);
  }
  BuiltinTable kaltor(kaltorConfig(1, 1));
  // The reset goes through the phase-reset node, so it records that node in mode direct.
  kaltor.call("resetOscPhase");
  EXPECT_EQ(kaltor.table->getNodeAccessModes().at(kaltor.table->lookupNode("oscs/phasereset")), Modes{AccessMode::direct});
}

// Which oscillators a core may reset, and all of them, by option, grouping
// and AWG index on core kind 2.
TEST(CustomFunctionsNodesTest, KaltorOscillatorMasks) {
  struct Case {
    bool rena;
    int32_t grouping;
    int32_t awgIndex;
    int32_t all;
    std::vector<int32_t> allowed;
    std::vector<int32_t> refused;
  };
  // Without RENA each core owns one bit per grouped core (grouping 2, AWG index 1: bits 2 and 3,
  // so 12); with RENA four bits each (AWG index 2: 0xF00). Any subset of the core's bits passes, 0
  // included, but nothing passes when the core owns no bits.
  const Case cases[] = {
      {false, 1, 1, 2, {0, 2}, {1, 4, 16}},
      {false, 1, 3, 8, {8}, {7}},
      {false, 2, 1, 12, {4, 12}, {3}},
      {false, 4, 0, 15, {15}, {16}},
      {true, 1, 1, 0xF0, {0x30, 0xF0}, {0xF00, 0x10000}},
      {true, 1, 2, 0xF00, {0xF00}, {0xF0}},
      {true, 2, 1, 0xFF00, {0xFF00}, {0xFF}},
      {true, 2, 0, 0xFF, {0xFF}, {0x100}},
      {true, 4, 0, 0xFFFF, {0xFFFF}, {0x10000}},
      {true, 1, 4, 0, {}, {0}},
      {false, 3, 0, 0, {}, {0}},
  };
  for (const Case& c : cases) {
    const AWGCompilerConfig config = kaltorConfig(c.grouping, c.awgIndex, c.rena ? Lines{"RENA"} : Lines{});
    BuiltinTable t(config);
    const std::string label = std::to_string(c.rena) + " " + std::to_string(c.grouping) + " " + std::to_string(c.awgIndex);
    // With no argument the reset uses the core's full mask, loaded first.
    EXPECT_EQ(t.listing("resetOscPhase")[0], "addi R1, R0, " + std::to_string(c.all)) << label;
    for (int32_t mask : c.allowed) EXPECT_EQ(t.failureOf("resetOscPhase", {constant(mask)}), "") << label << " " << mask;
    for (int32_t mask : c.refused) {
      EXPECT_EQ(t.failureOf("resetOscPhase", {constant(mask)}), "invalid resetOscPhase argument") << label << " " << mask;
    }
  }
}

TEST(CustomFunctionsNodesTest, PhaseResetRefusals) {
  struct Case {
    AwgDeviceType kind;
    Arguments args;
    const char* failure;
  };
  // A mask just above the kind's full mask is refused: 256 above 255 on MusaroSg, 64 above 63 on
  // MusaroQa.
  const Case cases[] = {
      {AwgDeviceType::MusaroSg, {constant(256)}, "invalid resetOscPhase argument"},
      {AwgDeviceType::MusaroQa, {constant(64)}, "invalid resetOscPhase argument"},
      {AwgDeviceType::MusaroSg, {constant(1), constant(1)}, "resetOscPhase expects a single const argument"},
      {AwgDeviceType::Kaltor, {constant(1), constant(1)}, "resetOscPhase expects a single const argument"},
      {AwgDeviceType::MusaroSg, {var(2)}, "function 'resetOscPhase' expects (const) as argument"},
      {AwgDeviceType::Pinvel, {constant(1)}, "function 'resetOscPhase' expects no arguments"},
      {AwgDeviceType::Doravi, {}, "function 'resetOscPhase' not supported on OSKATR devices"},
  };
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    EXPECT_EQ(t.failureOf("resetOscPhase", c.args), c.failure) << static_cast<int>(c.kind);
  }
}

TEST(CustomFunctionsNodesTest, SinePhases) {
  BuiltinTable first(kaltorConfig(1, 0));
  // Sine 1 of AWG 0 is set through address 113 and returns one void value; the increment below
  // stores to 114.
  auto set = first.call("setSinePhase", {constant(1), constant(90.0)});
  ASSERT_EQ(set->values.size(), 1u);
  EXPECT_EQ(set->values[0].varType, VarType::eVOID);
  EXPECT_EQ(listingOf(*set), (Lines{"addi R1, R0, 0", "addiu R1, R1, 512", "st R1, 113"}));
  EXPECT_EQ(first.listing("incrementSinePhase", {constant(0), constant(90.0)})[2], "st R2, 114");
  // Accesses record the mapped node `sines/(2 × AWG index + sine)`, in call order and with mode
  // custom.
  EXPECT_EQ(first.table->getNodeAccessList(),
            (std::vector<NodeMapItem>{first.table->lookupNode("sines/1/phaseshift"), first.table->lookupNode("sines/0/phaseshift")}));
  EXPECT_EQ(first.table->getNodeAccessModes().at(first.table->lookupNode("sines/1/phaseshift")), Modes{AccessMode::custom});

  BuiltinTable second(kaltorConfig(1, 1));
  second.call("setSinePhase", {constant(1), constant(90.0)});
  // AWG index 1 with sine 1 gives 2 × 1 + 1 = 3.
  EXPECT_EQ(second.table->getNodeAccessList(), std::vector<NodeMapItem>{second.table->lookupNode("sines/3/phaseshift")});

  // The musaro SG cores have one sine; ±180 degrees are the ends of the word.
  BuiltinTable sg(AwgDeviceType::MusaroSg);
  // 180 degrees is 1024 << 12 = 2^22 and -180 is 1047552 << 12 = 0xFFC00000, that is -2^22, both
  // stored to 112.
  EXPECT_EQ(sg.listing("setSinePhase", {constant(180.0)}), (Lines{"addi R1, R0, 0", "addiu R1, R1, 1024", "st R1, 112"}));
  EXPECT_EQ(sg.listing("setSinePhase", {cvar(-180.0)}), (Lines{"addi R2, R0, 0", "addiu R2, R2, 1047552", "st R2, 112"}));
  EXPECT_EQ(sg.listing("incrementSinePhase", {constant(0)}), (Lines{"addi R3, R0, 0", "st R3, 114"}));
  EXPECT_EQ(sg.table->getNodeAccessList(), std::vector<NodeMapItem>{sg.table->lookupNode("sgchannels/0/sines/0/phaseshift")});
  // A sine the map lacks (index 4 of eight sines on core kind 2) is not recorded.
  BuiltinTable last(kaltorConfig(1, 4));
  // The phase is still written; only the record is skipped.
  EXPECT_EQ(last.listing("setSinePhase", {constant(0), constant(0)}), (Lines{"addi R1, R0, 0", "st R1, 112"}));
  EXPECT_TRUE(last.table->getNodeAccessList().empty());

  struct Case {
    AwgDeviceType kind;
    Arguments args;
    const char* failure;
  };
  const Case cases[] = {
      {AwgDeviceType::Kaltor, {constant(2), constant(0)}, "setSinePhase expects a sine generator index of 0 or 1"},
      {AwgDeviceType::Kaltor, {constant(0)}, "setSinePhase expects two const arguments"},
      {AwgDeviceType::MusaroSg, {constant(0), constant(0)}, "setSinePhase expects one const argument"},
      {AwgDeviceType::Kaltor, {constant(0), var(1)}, "function 'setSinePhase' expects (const) as argument"},
      {AwgDeviceType::MusaroQa, {constant(0)}, "function 'setSinePhase' not supported on KIRUDV devices"},
  };
  for (const Case& c : cases) {
    BuiltinTable t(c.kind);
    EXPECT_EQ(t.failureOf("setSinePhase", c.args), c.failure) << static_cast<int>(c.kind);
  }
}

TEST(CustomFunctionsNodesTest, FrequencyAndSweepSequences) {
  BuiltinTable sg(AwgDeviceType::MusaroSg);
  // 100 MHz at 2 GHz is the word 14073748835532 = 0xCCC'CCCCCCCC; 1 MHz is
  // 140737488355 = 0x20'C49BA5E3.
  EXPECT_EQ(sg.listing("configFreqSweep", {constant(1), constant(100e6), constant(1e6)}),
            (Lines{"addi R1, R0, 3276", "addiu R1, R1, 838860", "st R1, 142", "addi R1, R0, 3276", "st R1, 143",
                   "addi R2, R0, 1507", "addiu R2, R2, 805306", "st R2, 144", "addi R2, R0, 32", "st R2, 145",
                   "addi R3, R0, 1", "st R3, 140", "addi R4, R0, 10", "st R4, 105"}));
  // `setOscFreq` first stores 0 to 141, then the frequency words, then oscillator 1 and the wait,
  // continuing from R5.
  EXPECT_EQ(sg.listing("setOscFreq", {constant(1), constant(100e6)}),
            (Lines{"addi R5, R0, 0", "st R5, 141", "addi R6, R0, 3276", "addiu R6, R6, 838860", "st R6, 142",
                   "addi R6, R0, 3276", "st R6, 143", "addi R7, R0, 1", "st R7, 140", "addi R8, R0, 10",
                   "st R8, 105"}));
  // A run-time step is stored from its register to 141; the result is the register R9 that holds
  // the oscillator index 2.
  auto step = sg.call("setSweepStep", {constant(2.5), var(20)});
  EXPECT_EQ(listingOf(*step), (Lines{"st R20, 141", "addi R9, R0, 2", "st R9, 140", "addi R10, R0, 10", "st R10, 105"}));
  ASSERT_EQ(step->values.size(), 1u);
  EXPECT_EQ(step->values[0].varType, VarType::eVAR);
  EXPECT_EQ(step->values[0].reg, AsmRegister(9));
  // A constant step is loaded into the next free register, R11.
  EXPECT_EQ(sg.listing("setSweepStep", {constant(0), constant(3)})[0], "addi R11, R0, 3");
  // Records follow the call order: oscillators 1, 2, 0.
  EXPECT_EQ(sg.table->getNodeAccessList(),
            (std::vector<NodeMapItem>{sg.table->lookupNode("sgchannels/0/oscs/1/freq"),
                                      sg.table->lookupNode("sgchannels/0/oscs/2/freq"),
                                      sg.table->lookupNode("sgchannels/0/oscs/0/freq")}));

  // A configured sample rate stands in for the clock, and counts as used.
  AWGCompilerConfig rated = BuiltinTable::configFor(AwgDeviceType::MusaroSgNx);
  rated.sampleRate = 1e9;
  rated.awgIndex = 1;
  BuiltinTable nx(rated);
  // 50 MHz at a 1 GHz rate is the same ratio as 100 MHz at 2 GHz, so the word again starts with
  // 3276.
  EXPECT_EQ(nx.listing("setOscFreq", {constant(0), constant(50e6)})[2], "addi R2, R0, 3276");
  EXPECT_TRUE(nx.statics->deviceSampleRateUsed);
  // AWG index 1 selects `sgchannels/1`.
  EXPECT_EQ(nx.table->getNodeAccessList(), std::vector<NodeMapItem>{nx.table->lookupNode("sgchannels/1/oscs/0/freq")});

  // Core kind 8 records its oscillator 0 only, and configFreqSweep nothing.
  BuiltinTable qa(AwgDeviceType::MusaroQa);
  // The QA sweep step still emits its six instructions but records nothing.
  EXPECT_EQ(qa.listing("setSweepStep", {constant(3), constant(1)}).size(), 6u);
  EXPECT_TRUE(qa.table->getNodeAccessList().empty());
  qa.call("configFreqSweep", {constant(0), constant(0), constant(0)});
  EXPECT_TRUE(qa.table->getNodeAccessList().empty());
  qa.call("setOscFreq", {constant(0), constant(1e6)});
  EXPECT_EQ(qa.table->getNodeAccessList(), std::vector<NodeMapItem>{qa.table->lookupNode("qachannels/0/oscs/0/freq")});
}

TEST(CustomFunctionsNodesTest, FrequencyAndSweepRefusals) {
  struct Case {
    const char* name;
    Arguments args;
    const char* failure;
  };
  // Frequencies within ±1e9 pass, but 1.5e9 and -2e9 do not; oscillator indices 8, 9 and -0.5 are
  // refused while 6.5 passes and 7.5 does not.
  const Case cases[] = {
      {"configFreqSweep", {constant(0), constant(1e9), constant(-1e9)}, ""},
      {"configFreqSweep", {constant(0), constant(1.5e9), constant(0)}, "invalid value for argument 1 of function configFreqSweep @0"},
      {"configFreqSweep", {constant(0), constant(0), constant(-2e9)}, "invalid value for argument 2 of function configFreqSweep @0"},
      {"configFreqSweep", {constant(8), constant(0), constant(0)}, "invalid value for argument 0 of function configFreqSweep @0"},
      {"configFreqSweep", {constant(-0.5), constant(0), constant(0)}, "invalid value for argument 0 of function configFreqSweep @0"},
      {"configFreqSweep", {constant(0), constant(0)}, "function 'configFreqSweep' expects 3 arguments, 2 arguments given"},
      {"configFreqSweep", {constant(0), var(1), constant(0)}, "function 'configFreqSweep' expects (const, const, const) as arguments"},
      {"configFreqSweep", {text("0"), constant(0), constant(0)}, "function 'configFreqSweep' expects (const, const, const) as arguments"},
      {"setOscFreq", {constant(6.5), constant(0)}, ""},
      {"setOscFreq", {constant(7.5), constant(0)}, "invalid value for argument 0 of function setOscFreq @0"},
      {"setOscFreq", {constant(1)}, "function 'setOscFreq' expects 2 arguments, 1 arguments given"},
      {"setOscFreq", {var(1), constant(0)}, "function 'setOscFreq' expects (const, const) as arguments"},
      {"setOscFreq", {constant(9), constant(0)}, "invalid value for argument 0 of function setOscFreq @0"},
      {"setSweepStep", {constant(0), constant(-1)}, "invalid value for argument 1 of function setSweepStep @0"},
      {"setSweepStep", {var(1), constant(1)}, "function 'setSweepStep' expects (const, var) as arguments"},
      // A step that is neither var nor constant has no value to write.
      {"setSweepStep", {constant(0), text("1")}, "function 'setSweepStep' expects (const, var) as arguments"},
      {"setSweepStep", {constant(0), wave("w")}, "function 'setSweepStep' expects (const, var) as arguments"},
      {"setSweepStep", {constant(0), constant(1), constant(1)}, "function 'setSweepStep' expects 2 arguments, 3 arguments given"},
  };
  for (const Case& c : cases) {
    // A fresh MusaroSg table per case, so no record or register carries over.
    BuiltinTable t(AwgDeviceType::MusaroSg);
    EXPECT_EQ(t.failureOf(c.name, c.args), c.failure) << c.name;
  }
  BuiltinTable doravi(AwgDeviceType::Doravi);
  EXPECT_EQ(doravi.failureOf("setOscFreq", {constant(0), constant(0)}), "function 'setOscFreq' not supported on OSKATR devices");
}

}  // namespace
}  // namespace vexor::testing
