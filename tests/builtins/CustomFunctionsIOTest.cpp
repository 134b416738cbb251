// The handlers of digital I/O, link data, feedback, sequencer id, user
// registers, counters, readout, table entries and the pseudo-random
// generator, called on the table as the code generator calls them.
#include "BuiltinTable.h"

#include "builtins/CustomFunctions.h"

#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vexor {
namespace {

using Arguments = CustomFunctions::ArgumentList;
using Code = std::vector<std::string>;

// Builds a compile-time value with no register; the type defaults to const, and `cvar` below
// reuses it with the cvar type so the two differ only in `varType`.
EvalResultValue number(double value, VarType type = VarType::eCONST) {
  return {type, VarSubType::eNONE, Value(value), AsmRegister()};
}
// Handlers tell cvar from const: `getFeedback`, `getCnt` and the data-type selection of
// `executeTableEntry` refuse a cvar or treat it as a plain index, while `setDIO` and `setPRNGSeed`
// take it like a const.
EvalResultValue cvar(double value) { return number(value, VarType::eCVAR); }
EvalResultValue text(const std::string& value) {
  return {VarType::eSTRING, VarSubType::eNONE, Value(value), AsmRegister()};
}
// The fixed name "w" never reaches a waveform lookup in these tests; the value only checks that
// handlers refuse the wave type.
EvalResultValue wave() { return {VarType::eWAVE, VarSubType::eNONE, Value("w"), AsmRegister()}; }
// A run-time value in register 30, far from the registers handlers take.
EvalResultValue runTime() { return {VarType::eVAR, VarSubType::eNONE, Value(), AsmRegister(30)}; }
// A const parameter of a function whose body is checked at its definition.
EvalResultValue parameter(double value = 0) {
  // The `eARG` subtype marks the const as a function parameter, so handlers skip their value
  // checks and emit nothing until the real value is known.
  return {VarType::eCONST, VarSubType::eARG, Value(value), AsmRegister()};
}

// Uses the default listing format, so each line keeps its leading tab, unlike
// `testing::listingOf`, which drops it; every expected line in this file therefore starts with
// "\t".
Code listing(const EvalResults& result) { return testing::listing(result.asmList); }

// A table for one core kind with the compilation's scopes: registers are
// numbered from 1 for each table.
class Io : public testing::BuiltinTable {
 public:
  explicit Io(AwgDeviceType kind, int32_t channelGrouping = 1)
      : BuiltinTable(configFor(kind, channelGrouping)) {
    callLine = 1;
  }

  // Hides the base class's `configFor(kind)`: it also sets the channel grouping but leaves
  // `fifoMode` at the `AWGCompilerConfig` default, whereas the base sets it for Kaltor.
  static AWGCompilerConfig configFor(AwgDeviceType kind, int32_t channelGrouping) {
    AWGCompilerConfig c;
    c.deviceType = kind;
    c.channelGrouping = channelGrouping;
    return c;
  }

  // Same as the base `call`; a dry run only checks the arguments, and `SetDIORecordsTheOutputNode`
  // shows it records no node or trigger kind.
  CustomFunctions::EvalPtr run(const std::string& name, const Arguments& args = {},
                               bool dryRun = false) {
    return call(name, args, dryRun);
  }

  // The listing of the call's instructions, or its refusal (with " @index"
  // for a refused argument).
  Code code(const std::string& name, const Arguments& args = {}) {
    // The value exception is caught first so its argument index is appended; any other
    // `CustomFunctionsException` gives its text alone, and other exceptions escape and fail the
    // test.
    try {
      return vexor::listing(*run(name, args));
    } catch (const CustomFunctionsValueException& e) {
      return {std::string(e.what()) + " @" + std::to_string(e.getArgumentIndex())};
    } catch (const CustomFunctionsException& e) {
      return {e.what()};
    }
  }

};

// One call on a fresh table: a core kind, a function name, its arguments and either the expected
// tabbed listing or the single refusal line.
struct Case {
  AwgDeviceType kind;
  const char* name;
  Arguments args;
  Code expected;  // the listing, or the one line of the refusal
};

// Each case gets its own `Io`, so registers start again at R1 and no recorded trigger kind or node
// carries over; that is why DIO and Tlink cases can sit in one list.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Io io(c.kind);
    // On mismatch the message names the function and the core kind as its enum number.
    EXPECT_EQ(io.code(c.name, c.args), c.expected) << c.name << " on kind " << static_cast<int>(c.kind);
  }
}

// The kind of result: "void", "none" (no value at all) or "var R<n>".
std::string resultKind(const CustomFunctions::EvalPtr& result) {
  // Only the first result value is inspected; a handler that returns no value at all is reported
  // as "none", not "void".
  if (result->values.empty()) return "none";
  const EvalResultValue& item = result->values[0];
  if (item.varType == VarType::eVOID) return "void";
  // A run-time result is named by its register, so tests can see which register the handler picked
  // after earlier calls on the same table.
  if (item.varType == VarType::eVAR) return "var R" + std::to_string(int(item.reg));
  return "type " + str(item.varType);
}

// Short names for the core kinds, used as the first field of every `Case`.
constexpr auto Doravi = AwgDeviceType::Doravi;
constexpr auto Kaltor = AwgDeviceType::Kaltor;
constexpr auto Pinvel = AwgDeviceType::Pinvel;
constexpr auto MusaroQa = AwgDeviceType::MusaroQa;
constexpr auto MusaroSg = AwgDeviceType::MusaroSg;
constexpr auto MusaroSgNx = AwgDeviceType::MusaroSgNx;

// Both orders of mixing give this text: a Tlink call after a DIO read, and a DIO-triggered read
// after a Tlink call.
const std::string mixedTriggers = "DIO and Tlink external triggering can't be mixed in the same program";

TEST(CustomFunctionsIOTest, DigitalIO) {
  // Doravi's cvar -1 is the 32-bit word 0xFFFFFFFF, split into low 12 bits 4095 and high 20 bits
  // 1048575; a run-time value is stored straight from its register with no load, and
  // `getDIOTriggered` reads address 96 on Pinvel but 104 on Kaltor.
  expectCases({
      // A constant always takes the full pair of immediates.
      {Kaltor, "setDIO", {number(5)}, {"\taddi R1, R0, 5", "\taddiu R1, R1, 0", "\tst R1, 32"}},
      {Doravi, "setDIO", {cvar(-1)}, {"\taddi R1, R0, 4095", "\taddiu R1, R1, 1048575", "\tst R1, 32"}},
      {MusaroSg, "setDIO", {runTime()}, {"\tst R30, 32"}},
      {Kaltor, "setDIO", {}, {"function 'setDIO' expects a single const, cvar or var argument"}},
      {Kaltor, "setDIO", {text("a")}, {"function 'setDIO' expects a single const, cvar or var argument"}},
      {Kaltor, "getDIO", {}, {"\tld R1, 32"}},
      {Kaltor, "getDIO", {number(1)}, {"function 'getDIO' expects no arguments"}},
      {Pinvel, "getDIOTriggered", {}, {"\tld R1, 96"}},
      {Kaltor, "getDIOTriggered", {}, {"\tld R1, 104"}},
      {Kaltor, "getDIOTriggered", {number(1)}, {"function 'getDIOTriggered' expects no arguments"}},
  });
  Io io(Kaltor);
  // `setDIO` loads its constant into R1, so the `getDIO` that follows on the same table gets R2:
  // registers are shared by every call on one table.
  EXPECT_EQ(resultKind(io.run("setDIO", {number(1)})), "void");
  EXPECT_EQ(resultKind(io.run("getDIO")), "var R2");
}

// The output node is recorded where the core kind's map has it; a call
// that is only checked records neither node nor trigger kind.
TEST(CustomFunctionsIOTest, SetDIORecordsTheOutputNode) {
  Io doravi(Doravi);
  // The third argument makes this a dry run, so the two checks below must still see an empty
  // record.
  doravi.run("setDIO", {number(1)}, true);
  EXPECT_TRUE(doravi.table->getNodeAccessList().empty());
  EXPECT_EQ(doravi.table->getExternalTriggerKind(), ExternalTriggerKind::none);
  // Two real writes with different values record the output node once, with the single mode
  // custom, and fix the trigger kind to DIO.
  doravi.run("setDIO", {number(1)});
  doravi.run("setDIO", {number(2)});
  ASSERT_EQ(doravi.table->getNodeAccessList().size(), 1u);
  EXPECT_EQ(doravi.table->getNodeAccessModes().at(doravi.table->getNodeAccessList()[0]),
            std::set<AccessMode>{AccessMode::custom});
  EXPECT_EQ(doravi.table->getExternalTriggerKind(), ExternalTriggerKind::DIO);

  Io sg(MusaroSg);
  // MusaroSg emits the same three instructions, but its node map has no output node to record.
  EXPECT_EQ(sg.code("setDIO", {number(1)}).size(), 3u);
  EXPECT_TRUE(sg.table->getNodeAccessList().empty());
}

TEST(CustomFunctionsIOTest, DIOAndTlinkDoNotMix) {
  Io io(Kaltor);
  // Reading DIO fixes the trigger kind to DIO, so both Tlink-side reads below are refused, while
  // another DIO call is still accepted.
  io.run("getDIO");
  EXPECT_EQ(io.code("getFeedback", {number(1024)}), Code{mixedTriggers});
  EXPECT_EQ(io.code("getTlinkData", {number(1024)}), Code{mixedTriggers});
  EXPECT_EQ(io.code("setDIO", {number(1)}).size(), 3u);

  // A refused call still fixes the kind.
  Io refused(Kaltor);
  // The call is refused for its argument count, yet the next checks show it has already set the
  // trigger kind to Tlink, so a later DIO-triggered read is refused.
  EXPECT_EQ(refused.code("getFeedback", {}),
            Code{"function 'getFeedback' expects 1 or 2 arguments, 0 argument(s) given"});
  EXPECT_EQ(refused.table->getExternalTriggerKind(), ExternalTriggerKind::Tlink);
  EXPECT_EQ(refused.code("getDIOTriggered"), Code{mixedTriggers});
}

TEST(CustomFunctionsIOTest, FeedbackAndLinkData) {
  // Data types are constants per core kind: Kaltor takes 1024, MusaroSg 4096 to 4098 with a
  // distinct address each, and MusaroSgNx 4099 and 4100 for feedback only. 1024 + 2^32 is refused,
  // so the value is not cut to 32 bits; Pinvel takes no wait argument.
  expectCases({
      // Wait cycles first (second generation), then the read.
      {Kaltor, "getFeedback", {number(1024), number(100)}, {"\taddi R1, R0, 100", "\tst R1, 111", "\tld R2, 104"}},
      {MusaroSg, "getFeedback", {number(4096), runTime()}, {"\tst R30, 111", "\tld R1, 104"}},
      {Pinvel, "getFeedback", {number(0)}, {"\tld R1, 96"}},
      {Pinvel, "getFeedback", {number(0), number(100)},
       {"function 'getFeedback' expects 1 argument(s), 2 argument(s) given"}},
      {MusaroSg, "getFeedback", {number(4097)}, {"\tld R1, 108"}},
      {MusaroSg, "getTlinkData", {number(4098)}, {"\tld R1, 107"}},
      {MusaroSgNx, "getFeedback", {number(4099)}, {"\tld R1, 192"}},
      {MusaroSgNx, "getFeedback", {number(4100)}, {"\tld R1, 193"}},
      {MusaroSgNx, "getTlinkData", {number(4099)}, {"Invalid Tlink data_type provided"}},
      {MusaroSg, "getFeedback", {number(4099)}, {"Invalid Feedback data_type provided"}},
      // The QA core reads one address whatever the data type.
      {MusaroQa, "getFeedback", {number(0)}, {"\tld R1, 106"}},
      {MusaroQa, "getFeedback", {number(1)}, {"Invalid Feedback data_type provided"}},
      {Pinvel, "getTlinkData", {number(1)}, {"Invalid Tlink data_type provided"}},
      {Kaltor, "getFeedback", {number(1024.0 + 4294967296.0)}, {"Invalid Feedback data_type provided"}},
      {Kaltor, "getFeedback", {cvar(1024)}, {"function 'getFeedback' expects (const) as argument"}},
      {Kaltor, "getFeedback", {runTime()}, {"function 'getFeedback' expects (const) as argument"}},
      {Kaltor, "getTlinkData", {number(1), number(2), number(3)},
       {"function 'getTlinkData' expects 1 or 2 arguments, 3 argument(s) given"}},
      {Doravi, "getFeedback", {number(0)}, {"function 'getFeedback' not supported on OSKATR devices"}},
  });
  Io io(Kaltor);
  // With one argument nothing is loaded before the read, so the result lands in R1.
  EXPECT_EQ(resultKind(io.run("getFeedback", {number(1024)})), "var R1");
  io.run("getTlinkData", {number(1024)});
  // Only the Tlink alias warns; the `getFeedback` call before it adds no warning, which is why the
  // list holds exactly one entry.
  EXPECT_EQ(io.warnings, Code{"function 'getTlinkData' is deprecated, please use 'getFeedback'"});
}

// A function body checked at its definition holds a parameter in place of
// the data type or seed: nothing is checked and nothing emitted.
TEST(CustomFunctionsIOTest, ParametersAreCheckedWhereTheFunctionIsCalled) {
  // On every kind that supports these reads, a parameter still yields a result register, R1, but
  // no instruction.
  for (AwgDeviceType kind : {Kaltor, MusaroSg, MusaroSgNx, Pinvel}) {
    for (const char* name : {"getFeedback", "getTlinkData"}) {
      Io io(kind);
      auto result = io.run(name, {parameter()});
      EXPECT_EQ(resultKind(result), "var R1") << name;
      EXPECT_TRUE(result->asmList.empty()) << name;
    }
  }
  Io io(MusaroSg);
  // A parameter seed skips the zero and range checks of `setPRNGSeed` and emits nothing.
  auto seeded = io.run("setPRNGSeed", {parameter()});
  EXPECT_EQ(resultKind(seeded), "void");
  EXPECT_TRUE(seeded->asmList.empty());
  // Register, sweeper and counter indices skip their range checks.
  EXPECT_EQ(io.code("getUserReg", {parameter(5000)}), Code{"\tld R1, 5000"});
  Io counter(Kaltor);
  // The counter address is 100 plus the index (`getCnt` 1 reads 101, so 7 reads 107); a plain
  // const 7 would be refused, since only 0 or 1 pass.
  EXPECT_EQ(counter.code("getCnt", {parameter(7)}), Code{"\tld R1, 107"});
}

TEST(CustomFunctionsIOTest, SequencerId) {
  // `setSeqIndex` is handled as `setID`: its refusals name `setID`, and both store to address 33.
  expectCases({
      {Kaltor, "setID", {number(3)}, {"\taddi R1, R0, 3", "\tst R1, 33"}},
      {Doravi, "setSeqIndex", {runTime()}, {"\tst R30, 33"}},
      {Kaltor, "setID", {}, {"function 'setID' expects a single const, cvar or var argument"}},
      {Kaltor, "setSeqIndex", {text("a")}, {"function 'setID' expects a single const, cvar or var argument"}},
      {MusaroQa, "setSeqIndex", {number(3)}, {"function 'setID' not supported on KIRUDV devices"}},
  });
  Io io(Pinvel);
  // The deprecated call returns no value at all and only adds the warning below.
  EXPECT_EQ(resultKind(io.run("setReadoutRegisterAddress", {number(1)})), "none");
  EXPECT_EQ(io.warnings, Code{"function 'setReadoutRegisterAddress' is deprecated, please use 'startQA'"});
}

TEST(CustomFunctionsIOTest, UserRegisterWritesEndInARequest) {
  // The request that ends every user-register write: 11 stored to address 16, then the register
  // index (here 3) to address 17.
  const Code request = {"\taddi R1, R0, 11", "\tst R1, 16", "\taddi R1, R0, 3", "\tst R1, 17"};
  // `head` is taken by value, so each call builds a new list and the shared parts stay unchanged.
  auto with = [](Code head, const Code& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The value 7 goes to the register's own address 3 before the request; a run-time value skips
  // the load and is stored from its register.
  const Code constant = with({"\taddi R1, R0, 7", "\tst R1, 3"}, request);
  // Accepted indices run from 0 to 1023 (1023 stores to address 1023 and puts 1023 in the
  // request), while 1024 and -1 are refused at argument 0; type errors carry no index.
  expectCases({
      {MusaroSg, "setUserReg", {number(3), number(7)}, with(constant, {"\ttrap"})},
      {Doravi, "setUserReg", {cvar(3), number(7)}, with(constant, {"\ttrap"})},
      // The kaltor core reads and writes back register 0 before the trap.
      {Kaltor, "setUserReg", {number(3), number(7)}, with(constant, {"\tld R2, 0", "\tst R2, 0", "\ttrap"})},
      {MusaroQa, "setUserReg", {number(3), runTime()}, with(with({"\tst R30, 3"}, request), {"\ttrap"})},
      {Kaltor, "setUserReg", {number(1023), number(0)},
       {"\taddi R1, R0, 0", "\tst R1, 1023", "\taddi R1, R0, 11", "\tst R1, 16", "\taddi R1, R0, 1023",
        "\tst R1, 17", "\tld R2, 0", "\tst R2, 0", "\ttrap"}},
      {Kaltor, "setUserReg", {number(1024), number(0)}, {"setUserReg register must be in the range of 0 to 15 @0"}},
      {Kaltor, "setUserReg", {number(-1), number(0)}, {"setUserReg register must be in the range of 0 to 15 @0"}},
      {Kaltor, "setUserReg", {number(1)}, {"setUserReg expects exactly two arguments"}},
      {Kaltor, "setUserReg", {runTime(), number(1)}, {"setUserReg expects a const as first argument"}},
      {Kaltor, "setUserReg", {number(1), text("a")}, {"setUserReg expects a var or const as second argument"}},
  });
  Io io(Kaltor);
  // The deprecated alias takes the same two arguments and returns void, with one deprecation
  // warning.
  EXPECT_EQ(resultKind(io.run("setUser", {number(1), number(2)})), "void");
  EXPECT_EQ(io.warnings, Code{"function 'setUser' is deprecated, please use 'setUserReg'"});
}

TEST(CustomFunctionsIOTest, UserRegisterReads) {
  // Reads accept indices up to at least 20 and refuse -1, 1024 and 5e9; Kaltor follows the load
  // with a store of 1165 to address 105, while Doravi and MusaroSg emit only the load.
  expectCases({
      // The kaltor core waits for the value behind the load.
      {Kaltor, "getUserReg", {number(5)}, {"\tld R1, 5", "\taddi R2, R0, 1165", "\tst R2, 105"}},
      {Doravi, "getUserReg", {number(5)}, {"\tld R1, 5"}},
      {MusaroSg, "getUserReg", {number(20)}, {"\tld R1, 20"}},
      {MusaroSg, "getUserReg", {number(-1)}, {"getUserReg register arguments must be in the range of 0 to 15 @0"}},
      {MusaroSg, "getUserReg", {number(1024)}, {"getUserReg register arguments must be in the range of 0 to 15 @0"}},
      {MusaroSg, "getUserReg", {number(5e9)}, {"getUserReg register arguments must be in the range of 0 to 15 @0"}},
      {MusaroSg, "getUserReg", {}, {"getUserReg expects exactly one const argument"}},
      {MusaroSg, "getUserReg", {runTime()}, {"function 'getUserReg' expects (const) as argument"}},
      {Kaltor, "getCnt", {number(1)}, {"\tld R1, 101"}},
      {Kaltor, "getCnt", {number(2)}, {"getCnt counter argument must be either 0 or 1 @0"}},
      {Kaltor, "getCnt", {number(-1)}, {"getCnt counter argument must be either 0 or 1 @0"}},
      {Kaltor, "getCnt", {}, {"function 'getCnt' expects a single const, cvar or var argument"}},
      {Kaltor, "getCnt", {runTime()}, {"function 'getCnt' expects (const) as argument"}},
      {Doravi, "getSweeperLength", {number(1)}, {"\tld R1, 35"}},
      {Pinvel, "getSweeperLength", {number(2)}, {"getSweeperLength argument must be 1 @0"}},
      {Pinvel, "getSweeperLength", {}, {"getSweeperLength expects zero arguments or a single const argument"}},
      {Pinvel, "getSweeperLength", {text("a")}, {"function 'getSweeperLength' expects (const) as argument"}},
  });
  Io io(Kaltor);
  // The read's result is the register the load wrote, R1 on a fresh table.
  EXPECT_EQ(resultKind(io.run("getUserReg", {number(5)})), "var R1");
}

// With several devices in the group each request is followed by the core
// generation's synchronisation.
TEST(CustomFunctionsIOTest, UserRegisterRequestsSynchroniseTheGroup) {
  Io kaltor(Kaltor, 2);
  // With grouping 2 the nine-line Kaltor write of register 3 (see
  // `UserRegisterWritesEndInARequest`) gains a tenth line, the store of zero to address 110.
  Code written = kaltor.code("setUserReg", {number(3), number(7)});
  ASSERT_EQ(written.size(), 10u);
  EXPECT_EQ(written.back(), "\tst R0, 110");
  EXPECT_EQ(kaltor.code("getUserReg", {number(3)}).back(), "\tst R0, 110");

  Io doravi(Doravi, 4);
  // On Doravi with grouping 4 the read is two instructions, and the result's chain starts at the
  // second one, so later code is chained after the synchronisation.
  auto result = doravi.run("getUserReg", {number(3)});
  ASSERT_EQ(result->asmList.size(), 2u);
  EXPECT_TRUE(result->chain.head());
  EXPECT_EQ(result->chain.head(), result->asmList[1].node);

  Io sg(MusaroSg, 2);
  // MusaroSg adds nothing for a grouped core: the read is the bare load.
  EXPECT_EQ(sg.code("getUserReg", {number(3)}), Code{"\tld R1, 3"});
}

TEST(CustomFunctionsIOTest, Readout) {
  expectCases({
      // The trigger word 1023 << 16 | 16 always takes the pair (16, 0x3FF0).
      {Pinvel, "startQA", {},
       {"\taddi R1, R0, 0", "\tst R1, 33", "\taddi R1, R0, 16", "\taddiu R1, R1, 16368", "\tst R1, 34",
        "\taddi R1, R0, 0", "\tst R1, 34"}},
      // The integration flag and the trigger value add up and carry into
      // bit 5: 0x10020.
      {Pinvel, "startQA", {number(1), number(0), number(0), number(16)},
       {"\taddi R1, R0, 0", "\tst R1, 33", "\taddi R1, R0, 32", "\taddiu R1, R1, 16", "\tst R1, 34",
        "\taddi R1, R0, 16", "\tst R1, 34"}},
      {MusaroQa, "startQA", {}, {"function 'startQA' expects 1 to 5 arguments, 0 argument(s) given"}},
      {Pinvel, "startQA", {number(1), number(0), number(0), number(0), number(0)},
       {"function 'startQA' expects 0 to 4 arguments, 5 argument(s) given"}},
      {Pinvel, "startQA", {runTime()}, {"function 'startQA' expects (const) as argument"}},
      {Pinvel, "startQA", {number(1024)}, {"invalid value for argument 1 of function startQA"}},
      {Pinvel, "startQA", {number(1), number(0), number(32)}, {"invalid value for argument 3 of function startQA"}},
      {Pinvel, "startQA", {number(1), number(0), number(-1)}, {"invalid value for argument 3 of function startQA"}},
      {Pinvel, "startQA", {number(1), number(0), number(0), number(256)},
       {"invalid value for argument 4 of function startQA"}},
      {Pinvel, "startQA", {number(1), number(0), number(0), number(-1)},
       {"invalid value for argument 4 of function startQA"}},
      {MusaroQa, "startQA", {number(65536)}, {"invalid value for argument 1 of function startQA"}},
      {MusaroQa, "startQA", {number(1), number(1), number(0), number(32)},
       {"invalid value for argument 4 of function startQA"}},
      {MusaroQa, "startQA", {number(1), number(1), number(0), number(-1)},
       {"invalid value for argument 4 of function startQA"}},
      {Pinvel, "waitQAResultTrigger", {}, {"\taddi R1, R0, 32", "\twtrig R1, R1"}},
      {Pinvel, "waitQAResultTrigger", {number(1)}, {"function 'waitQAResultTrigger' expects no arguments"}},
      {Pinvel, "getQAResult", {}, {"\tld R1, 97"}},
      {Pinvel, "getQAResult", {number(1)}, {"function 'getQAResult' expects no arguments"}},
  });
  // Every field at its largest on the QA core: G | T << 24 = 0xFF00FFFF,
  // then I | A << 22 | the integration flag (bit 30) | M << 31 = 0xC7C0FFFF,
  // each as 12 low and 20 high bits.
  Io qa(MusaroQa);
  // Five arguments are the most the QA core takes; the result is void and the two words are loaded
  // into R1 and R2.
  auto words = qa.run("startQA", {number(65535), number(65535), number(1), number(31), number(255)});
  EXPECT_EQ(resultKind(words), "void");
  // 0xFF00FFFF splits into low 12 bits 0xFFF = 4095 and high 20 bits 0xFF00F = 1044495; 0xC7C0FFFF
  // into 4095 and 0xC7C0F = 818191; they are stored to 120 and 121.
  EXPECT_EQ(listing(*words), (Code{"\taddi R1, R0, 4095", "\taddiu R1, R1, 1044495", "\tst R1, 120", "\taddi R2, R0, 4095",
                         "\taddiu R2, R2, 818191", "\tst R2, 121"}));
}

TEST(CustomFunctionsIOTest, DeprecatedReadoutStarts) {
  // `startQAResult` emits `startQA`'s last five lines without the store to 33; with arguments
  // (1023, 255) the first word's low part becomes 271 and 255 is stored again alone.
  // `startQAMonitor(255)` turns its base word 32 into 287, then stores 255.
  expectCases({
      {Pinvel, "startQAResult", {},
       {"\taddi R1, R0, 16", "\taddiu R1, R1, 16368", "\tst R1, 34", "\taddi R1, R0, 0", "\tst R1, 34"}},
      {Pinvel, "startQAResult", {number(1023), number(255)},
       {"\taddi R1, R0, 271", "\taddiu R1, R1, 16368", "\tst R1, 34", "\taddi R1, R0, 255", "\tst R1, 34"}},
      // I and T keep startQA's ranges instead of spilling into other bits.
      {Pinvel, "startQAResult", {number(1024)}, {"invalid value for argument 1 of function startQAResult"}},
      {Pinvel, "startQAResult", {number(-1)}, {"invalid value for argument 1 of function startQAResult"}},
      {Pinvel, "startQAResult", {number(1), number(256)}, {"invalid value for argument 2 of function startQAResult"}},
      {Pinvel, "startQAResult", {number(1), number(-1)}, {"invalid value for argument 2 of function startQAResult"}},
      {Pinvel, "startQAResult", {number(1), number(2), number(3)},
       {"function 'startQAResult' expects 2 or fewer argument(s), 3 arguments given"}},
      {Pinvel, "startQAResult", {runTime()}, {"function 'startQAResult' expects (const) as argument"}},
      {Pinvel, "startQAMonitor", {}, {"\taddi R1, R0, 32", "\tst R1, 34", "\taddi R1, R0, 0", "\tst R1, 34"}},
      {Pinvel, "startQAMonitor", {number(255)}, {"\taddi R1, R0, 287", "\tst R1, 34", "\taddi R1, R0, 255", "\tst R1, 34"}},
      {Pinvel, "startQAMonitor", {number(256)}, {"invalid value for argument 1 of function startQAMonitor"}},
      {Pinvel, "startQAMonitor", {number(2147483647)}, {"invalid value for argument 1 of function startQAMonitor"}},
      {Pinvel, "startQAMonitor", {number(1), number(2)},
       {"function 'startQAMonitor' expects 1 or fewer argument(s), 2 arguments given"}},
      {Pinvel, "startQAMonitor", {text("a")}, {"function 'startQAMonitor' expects (const) as argument"}},
  });
  Io io(Pinvel);
  // Both deprecated starts return no value, and each adds its own warning in call order.
  EXPECT_EQ(resultKind(io.run("startQAResult")), "none");
  EXPECT_EQ(resultKind(io.run("startQAMonitor")), "none");
  EXPECT_EQ(io.warnings, (Code{"function 'startQAResult' is deprecated, please use 'startQA'",
                               "function 'startQAMonitor' is deprecated, please use 'startQA'"}));
}

TEST(CustomFunctionsIOTest, TableEntries) {
  const char* const invalidIndex = "Invalid table index used for executeTableEntry";
  // Ordinary indices pass through unchanged as the `wvfet` operand with R0; a const that equals a
  // data-type constant is replaced by another operand, and a cvar never selects a data source, so
  // cvar 1024 is refused while cvar 1023 passes.
  expectCases({
      // A const equal to a data-type constant selects that data source.
      {Kaltor, "executeTableEntry", {number(1024)}, {"\twvfet R0, 1024"}},
      {Kaltor, "executeTableEntry", {number(1025)}, {"\twvfet R0, 9216"}},
      {Kaltor, "executeTableEntry", {number(1026)}, {"\twvfet R0, 13312"}},
      {Kaltor, "executeTableEntry", {number(1023)}, {"\twvfet R0, 1023"}},
      {Kaltor, "executeTableEntry", {number(0)}, {"\twvfet R0, 0"}},
      {Kaltor, "executeTableEntry", {number(1030)}, {invalidIndex}},
      {Kaltor, "executeTableEntry", {number(-1)}, {invalidIndex}},
      {Kaltor, "executeTableEntry", {cvar(1024)}, {invalidIndex}},
      {Kaltor, "executeTableEntry", {cvar(1023)}, {"\twvfet R0, 1023"}},
      {MusaroSg, "executeTableEntry", {number(4095)}, {"\twvfet R0, 4095"}},
      {MusaroSg, "executeTableEntry", {number(4096)}, {"\twvfet R0, 4096"}},
      {MusaroSg, "executeTableEntry", {number(4099)}, {invalidIndex}},
      {MusaroSgNx, "executeTableEntry", {number(4100)}, {"\twvfet R0, 65536"}},
      {MusaroSgNx, "executeTableEntry", {number(4099)}, {"executeTableEntry can't be used with QA_DATA_RAW"}},
      // A var holds the entry at run time; the wait cycles are stored first.
      {MusaroSg, "executeTableEntry", {runTime()}, {"\twvfet R30, 8192"}},
      {MusaroSg, "executeTableEntry", {runTime(), number(10)}, {"\taddi R1, R0, 10", "\tst R1, 111", "\twvfet R30, 8192"}},
      {Kaltor, "executeTableEntry", {number(1024), runTime()}, {"\tst R30, 111", "\twvfet R0, 1024"}},
      {Kaltor, "executeTableEntry", {}, {"function 'executeTableEntry' expects at least 1 argument(s), 0 arguments given"}},
      {Kaltor, "executeTableEntry", {number(1), number(2), number(3)},
       {"function 'executeTableEntry' expects 1 or 2 arguments, 3 argument(s) given"}},
      {Kaltor, "executeTableEntry", {text("a")}, {"executeTableEntry expects a single const or var argument"}},
      {Pinvel, "executeTableEntry", {number(1)}, {"function 'executeTableEntry' not supported on OSKADV devices"}},
  });
}

TEST(CustomFunctionsIOTest, PseudoRandomGenerator) {
  const char* const seedArgument = "setPRNGSeed expects a single const or var argument";
  const char* const range = "setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < upper";
  // A cvar seed of 1.5 is written as 1. Range writes store the lower bound to 117 and upper −
  // lower + 1 to 118: (10, 10) gives 1 and (0, 65534) gives 65535. Value refusals carry " @0",
  // type and count refusals do not.
  expectCases({
      {MusaroSg, "setPRNGSeed", {number(65535)}, {"\taddi R1, R0, 65535", "\tst R1, 116"}},
      {MusaroSg, "setPRNGSeed", {cvar(1.5)}, {"\taddi R1, R0, 1", "\tst R1, 116"}},
      {MusaroSg, "setPRNGSeed", {runTime()}, {"\tst R30, 116"}},
      {MusaroSg, "setPRNGSeed", {number(0)}, {"PRNG seed equal to zero is not valid @0"}},
      // A fraction below 1 would be written as the invalid seed 0.
      {MusaroSg, "setPRNGSeed", {number(0.5)}, {"PRNG seed equal to zero is not valid @0"}},
      {MusaroSg, "setPRNGSeed", {number(-1)}, {"PRNG seed expected to be positve @0"}},
      {MusaroSg, "setPRNGSeed", {number(70000)}, {"PRNG seed exceeded maximum of 65535 (0xFFFF) @0"}},
      {MusaroSg, "setPRNGSeed", {}, {seedArgument}},
      {MusaroSg, "setPRNGSeed", {number(1), number(2)}, {seedArgument}},
      {MusaroSg, "setPRNGSeed", {text("a")}, {seedArgument}},
      {MusaroSg, "setPRNGSeed", {wave()}, {seedArgument}},
      {Kaltor, "setPRNGRange", {number(10), number(10)}, {"\taddi R1, R0, 10", "\tst R1, 117", "\taddi R1, R0, 1", "\tst R1, 118"}},
      {Kaltor, "setPRNGRange", {number(0), cvar(65534)}, {"\taddi R1, R0, 0", "\tst R1, 117", "\taddi R1, R0, 65535", "\tst R1, 118"}},
      {Kaltor, "setPRNGRange", {number(5), number(4)}, {range}},
      {Kaltor, "setPRNGRange", {number(0), number(65535)}, {std::string(range) + " @0"}},
      {Kaltor, "setPRNGRange", {number(-1), number(5)}, {std::string(range) + " @0"}},
      {Kaltor, "setPRNGRange", {runTime(), number(5)}, {range}},
      {Kaltor, "setPRNGRange", {text("a"), number(5)}, {range}},
      {Kaltor, "setPRNGRange", {number(1)}, {range}},
      {MusaroSgNx, "getPRNGValue", {}, {"\tld R1, 119"}},
      {MusaroSgNx, "getPRNGValue", {number(1)}, {"function 'getPRNGValue' expects no arguments"}},
      {Pinvel, "resetRTLoggerTimestamp", {}, {"\tst R0, 98"}},
      {Kaltor, "resetRTLoggerTimestamp", {}, {"\tst R0, 109"}},
      {MusaroSg, "resetRTLoggerTimestamp", {number(1)}, {"function 'resetRTLoggerTimestamp' expects no arguments"}},
  });
  Io io(MusaroSg);
  // `getPRNGValue` returns its load register R1 on a fresh table, and `setPRNGRange` returns void.
  EXPECT_EQ(resultKind(io.run("getPRNGValue")), "var R1");
  EXPECT_EQ(resultKind(io.run("setPRNGRange", {number(1), number(2)})), "void");
}

}  // namespace
}  // namespace vexor
