#include "builtins/CustomFunctions.h"

#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "eval/StaticResources.h"
#include "foundation/WorkMeter.h"
#include "wavegen/WaveformGenerator.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

// Allocations of at least this many bytes fail on this thread while it is
// not 0: memory that runs out inside a built-in, without filling the machine.
thread_local std::size_t failAllocationsFrom = 0;

void* operator new(std::size_t size) {
  if (failAllocationsFrom != 0 && size >= failAllocationsFrom) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Not inlined: g++ would take the free() it sees for a mismatch with new.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace vexor {
namespace {

using Arguments = CustomFunctions::ArgumentList;

EvalResultValue text(const std::string& value) {
  return {VarType::eSTRING, VarSubType::eNONE, Value(value), AsmRegister()};
}
EvalResultValue number(double value, VarType type = VarType::eCONST) {
  return {type, VarSubType::eNONE, Value(value), AsmRegister()};
}
EvalResultValue runTime() { return {VarType::eVAR, VarSubType::eNONE, Value(), AsmRegister(3)}; }

// What a call threw: "", or the exception's text, with " @index" for a
// refused argument; another library's exception is marked as such.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const CustomFunctionsValueException& e) {
    const uint64_t index = e.getArgumentIndex();
    return std::string(e.what()) + " @" +
           (index == CustomFunctionsValueException::noArgument ? "none" : std::to_string(index));
  } catch (const CustomFunctionsException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "";
}

// A table for one core kind, as the code generator builds it.
class Table {
 public:
  explicit Table(AwgDeviceType kind, bool fifoMode = false) {
    config.deviceType = kind;
    config.fifoMode = fifoMode;
    config.deviceOptions = {"MF", "PC"};
    constants = getDeviceConstants(kind);
    wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path());
    auto warn = [this](const std::string& t) { warnings.push_back(t); };
    generator = std::make_shared<WaveformGenerator>(wavetable, warn);
    commands = std::make_shared<AsmCommands>(config, wavetable, warn);
    table = std::make_unique<CustomFunctions>(config, constants, wavetable, generator, commands, warn);
  }

  std::string failureOf(const std::string& name, const Arguments& args = {}) {
    return failure([&] { table->call(name, args, scope); });
  }

  AWGCompilerConfig config;
  DeviceConstants constants;
  std::shared_ptr<WavetableFront> wavetable;
  std::shared_ptr<WaveformGenerator> generator;
  std::shared_ptr<AsmCommands> commands;
  std::unique_ptr<CustomFunctions> table;
  std::vector<std::string> warnings;
  std::shared_ptr<Resources> scope = std::make_shared<Resources>("global", std::weak_ptr<Resources>());
};

TEST(CustomFunctionsTest, StartsEmptyAndTakesTheStaticScope) {
  Table t(AwgDeviceType::MusaroSg);
  EXPECT_FALSE(t.table->getStaticResources());
  EXPECT_TRUE(t.table->getNodeAccessList().empty());
  EXPECT_TRUE(t.table->getNodeAccessModes().empty());
  EXPECT_EQ(t.table->getExternalTriggerKind(), ExternalTriggerKind::none);
  auto statics = std::make_shared<StaticResources>(nullptr);
  t.table->setStaticResources(statics);
  EXPECT_EQ(t.table->getStaticResources(), statics);
}

TEST(CustomFunctionsTest, KnowsBuiltinsMathAndWaveformNamesWithTheirCase) {
  Table t(AwgDeviceType::MusaroSg);
  for (const char* name : {"playWave", "setUser", "waitOscPhaseOfDemod", "info", "generate", "sqrt",
                           "max", "sine", "ones", "setOscFreq"}) {
    EXPECT_TRUE(t.table->functionExists(name)) << name;
  }
  for (const char* name : {"PlayWave", "Sqrt", "nothing", ""}) EXPECT_FALSE(t.table->functionExists(name)) << name;
}

// Every handler starts with its own core-kind check; aliases name their
// handler, and a handler still to be built then refuses.
TEST(CustomFunctionsTest, RefusalsOfTheTable) {
  struct Case {
    AwgDeviceType kind;
    const char* name;
    const char* failure;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {AwgDeviceType::Doravi, "setOscFreq", "function 'setOscFreq' not supported on OSKATR devices", {}},
      {AwgDeviceType::MusaroQa, "setSeqIndex", "function 'setID' not supported on KIRUDV devices", {}},
      {AwgDeviceType::MusaroQa, "setReadoutRegisterAddress",
       "function 'setID' not supported on KIRUDV devices",
       {"function 'setReadoutRegisterAddress' is deprecated, please use 'startQA'"}},
      {AwgDeviceType::Kaltor, "waitOscPhaseOfDemod",
       "function 'waitDemodOscPhase' not supported on BELTA devices",
       {"function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'"}},
      {AwgDeviceType::Kaltor, "prefetchIndexed",
       "function 'prefetchIndexed' is deprecated as not compatible with AWG FIFO architecture", {}},
      {AwgDeviceType::MusaroSg, "prefetchIndexed", "function 'prefetchIndexed' not supported on KIRURB devices", {}},
      {AwgDeviceType::Kaltor, "playWaveNow",
       "function 'playWaveNow' is deprecated as not compatible with AWG FIFO architecture", {}},
      {AwgDeviceType::MusaroSgNx, "playWaveNow", "function 'playWaveNow' not supported on KIRUNX (SG) devices", {}},
      {AwgDeviceType::Pinvel, "getTrigger", "function 'getTrigger' expects (const) as argument",
       {"function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'"}},
      {AwgDeviceType::MusaroQa, "setUser", "setUserReg expects exactly two arguments",
       {"function 'setUser' is deprecated, please use 'setUserReg'"}},
      {AwgDeviceType::MusaroQa, "randomSeed", "function 'randomSeed' not supported on KIRUDV devices", {}},
      {AwgDeviceType::MusaroSg, "playWave", "function 'playWave' expects at least 1 argument(s), 0 arguments given", {}},
  };
  for (const Case& c : cases) {
    Table t(c.kind, c.kind == AwgDeviceType::Kaltor);
    EXPECT_EQ(t.failureOf(c.name), c.failure) << c.name;
    EXPECT_EQ(t.warnings, c.warnings) << c.name;
  }
}

// The table remembers the names it found last: a name called again, after
// more other names than it remembers or after few, still reaches its own
// handler, warning and refusal, as it does on a fresh table; so do names
// that are no built-in.
TEST(CustomFunctionsTest, NamesCalledAgainReachTheirOwnHandlers) {
  const std::vector<std::string> names = {"setUser", "setUserReg", "getUserReg", "wait",
                                          "sine",    "nothing",    "playWave",   "getTrigger"};
  const auto outcome = [](Table& t, const std::string& name) {
    t.warnings.clear();
    std::string seen = t.failureOf(name);
    for (const std::string& warning : t.warnings) seen += " | " + warning;
    return seen;
  };
  Table reused(AwgDeviceType::Pinvel);
  const std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 7, 3, 3, 5, 4, 2, 6, 0};
  for (const std::size_t i : order) {
    Table fresh(AwgDeviceType::Pinvel);
    EXPECT_EQ(outcome(reused, names[i]), outcome(fresh, names[i])) << names[i];
  }
}

// A program keeps to the first external-trigger kind it uses; a call that is
// only checked (dry run) records nothing.
TEST(CustomFunctionsTest, ExternalTriggerKindsDoNotMixAndDryRunsRecordNothing) {
  Table t(AwgDeviceType::Kaltor);
  auto checked = t.scope->createSubScope("if-false");
  t.scope->dryRun = true;
  EXPECT_EQ(failure([&] { t.table->call("waitDIOTrigger", {number(1)}, checked->createSubScope("x")); }),
            "function 'waitDIOTrigger' expects no arguments");
  t.scope->dryRun = false;
  EXPECT_EQ(failure([&] { t.table->call("getFeedback", {}, t.scope, {5, true}); }),
            "function 'getFeedback' expects 1 or 2 arguments, 0 argument(s) given");
  EXPECT_EQ(t.table->getExternalTriggerKind(), ExternalTriggerKind::none);

  // The kind is kept even when the call is then refused for its arguments.
  EXPECT_EQ(t.failureOf("waitDIOTrigger", {number(1)}), "function 'waitDIOTrigger' expects no arguments");
  EXPECT_EQ(t.table->getExternalTriggerKind(), ExternalTriggerKind::DIO);
  EXPECT_EQ(t.failureOf("setDIO"), "function 'setDIO' expects a single const, cvar or var argument");
  const std::string mixed = "DIO and Tlink external triggering can't be mixed in the same program";
  EXPECT_EQ(t.failureOf("getFeedback"), mixed);
  EXPECT_EQ(t.failureOf("playWaveTlink"), mixed);

  // Tlink built-ins check the core kind first, DIO plays after the rule.
  Table doravi(AwgDeviceType::Doravi);
  EXPECT_EQ(doravi.failureOf("getFeedback"), "function 'getFeedback' not supported on OSKATR devices");
  EXPECT_EQ(doravi.table->getExternalTriggerKind(), ExternalTriggerKind::none);
  EXPECT_EQ(doravi.failureOf("playWaveDIO"), "function 'playWaveDIO' not supported on OSKATR devices");
  EXPECT_EQ(doravi.table->getExternalTriggerKind(), ExternalTriggerKind::DIO);
}

TEST(CustomFunctionsTest, ScopesInDryRun) {
  auto global = std::make_shared<Resources>("global", std::weak_ptr<Resources>());
  auto branch = global->createSubScope("if-true");
  auto inner = branch->createSubScope("inner");
  EXPECT_FALSE(CustomFunctions::inDryRun(*inner));
  branch->dryRun = true;
  EXPECT_TRUE(CustomFunctions::inDryRun(*inner));
  EXPECT_TRUE(CustomFunctions::inDryRun(*branch));
  EXPECT_FALSE(CustomFunctions::inDryRun(*global));
}

TEST(CustomFunctionsTest, OptionsFoundAreRecordedOnce) {
  Table t(AwgDeviceType::MusaroSg);
  EXPECT_FALSE(t.table->optionAvailable("mf"));
  EXPECT_TRUE(t.table->getUsedOptions().empty());
  EXPECT_TRUE(t.table->optionAvailable("PC"));
  EXPECT_TRUE(t.table->optionAvailable("PC"));
  EXPECT_EQ(t.table->getUsedOptions(), (std::set<std::string>{"PC"}));
}

TEST(CustomFunctionsTest, MathFoldsConstantArguments) {
  Table t(AwgDeviceType::MusaroSg);
  auto folded = t.table->call("sqrt", {number(16)}, t.scope);
  ASSERT_EQ(folded->values.size(), 1u);
  EXPECT_EQ(folded->values[0].varType, VarType::eCONST);
  EXPECT_EQ(folded->values[0].value, Value(4.0));
  EXPECT_TRUE(folded->asmList.empty());
  EXPECT_EQ(t.table->call("max", {number(2, VarType::eCVAR), number(7), number(3)}, t.scope)->values[0].value,
            Value(7.0));
  EXPECT_EQ(t.failureOf("sqrt", {runTime()}), "function 'sqrt' expects only const arguments");
  EXPECT_EQ(t.failureOf("log", {number(-1)}), "log: invalid argument");
  // One argument too many: not a math call, and no waveform function either.
  EXPECT_EQ(t.failureOf("sqrt", {number(1), number(2)}), "calling unknown function 'sqrt' @none");
}

TEST(CustomFunctionsTest, TheWaveformPath) {
  Table t(AwgDeviceType::MusaroSg);
  auto direct = t.table->call("ones", {number(32)}, t.scope);
  ASSERT_TRUE(direct->waveform());
  EXPECT_EQ(direct->values[0].varType, VarType::eWAVE);
  EXPECT_EQ(direct->values[0].value, Value(direct->waveform()->name));
  auto generated = t.table->call("generate", {text("ones"), number(32)}, t.scope);
  EXPECT_EQ(generated->waveform(), direct->waveform());  // the same call reuses the wave

  EvalResultValue parameter = number(1);
  parameter.subType = VarSubType::eARG;
  auto unchecked = t.table->call("ones", {parameter}, t.scope);
  ASSERT_EQ(unchecked->values.size(), 1u);
  EXPECT_EQ(unchecked->values[0].subType, VarSubType::eARG);
  EXPECT_FALSE(unchecked->waveform());

  struct Case {
    const char* name;
    Arguments args;
    const char* failure;
  };
  const Case cases[] = {
      {"generate", {}, "generate(string, const...) expects a string as first argument"},
      {"generate", {number(1)}, "generate(string, const...) expects a string as first argument"},
      {"generate", {text("ones")}, "called function 'ones' without arguments; string or const arguments expected"},
      {"ones", {}, "called function 'ones' without arguments; string or const arguments expected"},
      {"nothing", {}, "called function 'nothing' without arguments; string or const arguments expected"},
      {"ones", {runTime()}, "ones can't be called with var arguments"},
      // A refused name has no position among the call's arguments; a refused
      // argument keeps its own.
      {"nothing", {number(1)}, "calling unknown function 'nothing' @none"},
      {"generate", {text("nothing"), number(1)}, "calling unknown function 'nothing' @0"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.failureOf(c.name, c.args), c.failure) << c.name;
  const std::string refusedLength = t.failureOf("ones", {number(-5)});
  EXPECT_NE(refusedLength.find(" @0"), std::string::npos) << refusedLength;
  const std::string viaGenerate = t.failureOf("generate", {text("ones"), number(-5)});
  EXPECT_NE(viaGenerate.find(" @1"), std::string::npos) << viaGenerate;
}

TEST(CustomFunctionsTest, InfoAndErrorLeaveOneMessageEntryAtTheCallsLine) {
  Table t(AwgDeviceType::MusaroSg);
  t.commands->currentLine = 9;
  auto info = t.table->call("info", {text("n=%1%"), number(3)}, t.scope, {4, false});
  EXPECT_TRUE(info->values.empty());
  ASSERT_EQ(info->asmList.size(), 1u);
  EXPECT_EQ(info->asmList[0].instruction.command, Assembler::MSG);
  EXPECT_EQ(info->asmList[0].line, 4);
  EXPECT_EQ(info->asmList[0].instruction.str(false), "\tmsg n=3");
  auto error = t.table->call("error", {text("bad")}, t.scope);
  ASSERT_EQ(error->asmList.size(), 1u);
  EXPECT_EQ(error->asmList[0].instruction.command, Assembler::ERR);
  EXPECT_EQ(error->asmList[0].line, 9);
}

// The formats of info and error, with what printF makes of each.
struct PrintFCase {
  Arguments args;
  const char* expected;  // the text, or the refusal
};

std::vector<PrintFCase> printFCases() {
  return {
      {{text("%1%"), number(3)}, "3"},
      {{text("%1%"), number(2.5)}, "2.5"},
      {{text("%1%"), number(1e7)}, "10000000"},
      {{text("%1%"), number(0.1)}, "0.1"},
      {{text("%1%"), number(-2.5)}, "-2.5"},
      {{text("%1%"), number(4294967295.0)}, "-1"},
      {{text("%1% and %2%"), text("a"), number(7, VarType::eCVAR)}, "a and 7"},
      {{text("%d|%5.2f|%s"), number(1), number(3.14159), text("x")}, "1| 3.14|x"},
      {{text("100%%")}, "100%"},
      {{text("%1$s%1$s"), text("ab")}, "abab"},
      {{}, "function 'info' accepts a single argument"},
      {{number(1)}, "invalid argument type const in function 'info'; expects argument '1' to be string"},
      {{text("%1%"), runTime()}, "invalid argument type var in function 'info'; expects argument '2' to be string"},
      {{text("%1% %2%"), number(1)}, "function 'info' expected more arguments with the given string"},
      {{text("%1%"), number(1), number(2), number(3)}, "function 'info' expected less arguments with the given string"},
      {{text("%1%"), number(4294967296.0)}, "function 'info' can't interpret the format of the given string @0"},
      // Directives beyond the bounds are refused before Boost reads them.
      {{text("%.9000000f"), number(1.5)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%1$999999999d"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%12345678901d"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%|1001|"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%1000.1000f"), number(1.5)}, nullptr},  // at the bounds
      // A width behind a flag or an argument number is a width all the same:
      // the stream would put it on the stack, or build it as a string.
      {{text("%_10000000d"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%1$_10000000d"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%=.10000000f"), number(1.5)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%=2000000000d"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%'#1001x"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%=66666666666666666666=")}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%_6d|%=6d|%-6d|%06d|%+d"), number(-42), number(7), number(7), number(7), number(7)},
       "-   42|   7  |7     |000007|+7"},
      {{text("%2$_1000d%1$s"), text("x"), number(1)}, nullptr},
      // A tabulation filled with '%' before "%%": Boost would write past its
      // items.
      {{text("%T%%d"), number(1)}, "function 'info' can't interpret the format of the given string @0"},
      {{text("%T%%%d")}, "%d"},
      // What only Boost refuses, in its own words.
      {{text("50%")}, "other: boost::bad_format_string: format-string is ill-formed"},
      {{text("%1% %s"), number(1), number(2)}, "other: boost::bad_format_string: format-string is ill-formed"},
      // An argument that cannot be converted is refused before it is
      // counted; a type before a conversion.
      {{text("%d"), text("a"), number(4294967296.0)},
       "function 'info' can't interpret the format of the given string @0"},
      {{text("%d"), number(4294967296.0), runTime()},
       "function 'info' can't interpret the format of the given string @0"},
      {{text("%d"), number(1), runTime()},
       "invalid argument type var in function 'info'; expects argument '3' to be string"},
      {{text("no directive"), text("a")}, "function 'info' expected less arguments with the given string"},
  };
}

TEST(CustomFunctionsTest, PrintF) {
  Table t(AwgDeviceType::MusaroSg);
  const std::vector<PrintFCase> cases = printFCases();
  for (const PrintFCase& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases.data()));
    std::string got;
    const std::string refusal = failure([&] { got = t.table->printF(c.args, "info"); });
    if (c.expected == nullptr) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal.empty() ? got : refusal, c.expected) << c.expected;
    }
  }
}

// A call evaluated only to be checked (a branch not taken, a trial) formats
// nothing, but refuses what formatting would refuse, in the same words and
// order, and leaves its message entry, empty.
TEST(CustomFunctionsTest, AMessageOnlyCheckedRefusesWhatFormattingWould) {
  Table t(AwgDeviceType::MusaroSg);
  const std::vector<PrintFCase> cases = printFCases();
  for (const PrintFCase& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases.data()));
    for (const auto& [name, entry] : {std::pair{"info", "\tmsg "}, std::pair{"error", "\terr "}}) {
      const std::string formatted = failure([&] { t.table->call(name, c.args, t.scope, {4, false}); });
      CustomFunctions::EvalPtr checked;
      EXPECT_EQ(failure([&] { checked = t.table->call(name, c.args, t.scope, {4, true}); }), formatted) << name;
      if (!checked) continue;
      ASSERT_EQ(checked->asmList.size(), 1u);
      EXPECT_EQ(checked->asmList[0].instruction.str(false), entry);
    }
  }
}

// A meter that adds up what is charged as messages.
class MessageMeter : public WorkMeter {
 public:
  std::uint64_t charged = 0;

 private:
  void addWork(Work kind, std::uint64_t picoseconds) override {
    if (kind == Work::messages) charged += picoseconds;
  }
  void expectWork(Work, std::uint64_t) override {}
  void addSamples(std::uint64_t) override {}
  void expectBytes(Memory, std::uint64_t) override {}
};

// A message only checked is charged for the check alone: not for the
// formatter and its arguments, nor for the characters of an argument it
// never reads.
TEST(CustomFunctionsTest, AMessageOnlyCheckedIsChargedForTheCheck) {
  Table t(AwgDeviceType::MusaroSg);
  const auto charged = [&t](const Arguments& args, bool checkedOnly) {
    MessageMeter meter;
    WorkMeter::Session session(meter);
    t.table->call("info", args, t.scope, {4, checkedOnly});
    return meter.charged;
  };
  const Arguments shortText{text("%1% of %2%"), text("x"), number(3)};
  const Arguments longText{text("%1% of %2%"), text(std::string(100000, 'x')), number(3)};
  EXPECT_EQ(charged(longText, true), charged(shortText, true));
  EXPECT_LT(charged(shortText, true), charged(shortText, false) / 3);
  EXPECT_GT(charged(longText, false), charged(shortText, false));
}

// The refusal names the length bound: the format itself is readable.
TEST(CustomFunctionsTest, PrintFBoundsTheFormattedLength) {
  Table t(AwgDeviceType::MusaroSg);
  const std::string tooLong = "function 'info' may produce a text longer than the limit of 1048576 characters @0";
  std::string manyDirectives;
  for (int i = 0; i < 4000; ++i) manyDirectives += "%1%";
  EXPECT_EQ(failure([&] { t.table->printF(Arguments{text(manyDirectives), number(1)}, "info"); }), tooLong);
  const std::string longText(100000, 'x');
  std::string repeated;
  for (int i = 0; i < 20; ++i) repeated += "%1%";
  EXPECT_EQ(failure([&] { t.table->printF(Arguments{text(repeated), text(longText)}, "info"); }), tooLong);
  EXPECT_EQ(t.table->printF(Arguments{text("%1%%1%"), text(longText)}, "info").size(), 200000u);
  // Exactly at the bound: 1 MiB of literal text.
  EXPECT_EQ(t.table->printF(Arguments{text(std::string(1 << 20, 'y'))}, "info").size(), 1u << 20);
  EXPECT_EQ(failure([&] { t.table->printF(Arguments{text(std::string((1 << 20) + 1, 'y'))}, "info"); }), tooLong);
}

// Running out of memory while formatting is no fault of the format: it
// leaves as std::bad_alloc, which the compilation reports as such.
TEST(CustomFunctionsTest, PrintFPassesRunningOutOfMemoryOn) {
  Table t(AwgDeviceType::MusaroSg);
  const Arguments arguments{text("%1%%1%"), text(std::string(400000, 'x'))};
  failAllocationsFrom = 1 << 19;
  EXPECT_THROW(t.table->printF(arguments, "info"), std::bad_alloc);
  failAllocationsFrom = 0;
  EXPECT_EQ(t.table->printF(arguments, "info").size(), 800000u);
}

TEST(CustomFunctionsTest, RandomSeedTakesNoArguments) {
  Table t(AwgDeviceType::MusaroSg);
  EXPECT_TRUE(t.table->call("randomSeed", {}, t.scope)->values.empty());
  EXPECT_EQ(t.failureOf("randomSeed", {number(1)}), "function 'randomSeed' expects 0 arguments, 1 given");
}

TEST(CustomFunctionsTest, ParseOptionalString) {
  const Arguments list = {number(1), text("name")};
  CustomFunctions::Arguments trailing = list;
  EXPECT_EQ(CustomFunctions::parseOptionalString(trailing), "name");
  EXPECT_EQ(trailing.size(), 1u);
  EXPECT_EQ(CustomFunctions::parseOptionalString(trailing), std::nullopt);
  EXPECT_EQ(trailing.size(), 1u);
  CustomFunctions::Arguments none;
  EXPECT_EQ(CustomFunctions::parseOptionalString(none), std::nullopt);
}

}  // namespace
}  // namespace vexor
