/*
 * Tests how built-in calls are checked and evaluated: refusals and deprecation warnings and the
 * lines they report, interleave's length argument, unknown functions, info and error formatting,
 * randomSeed, waveform registration and getListElements. Most cases go through compileOn, which
 * compiles a program for one device kind and returns the error text and the messages, or "<no
 * exception>" when compilation succeeds. Other tests build a CompilerSetup and evaluate a parsed
 * tree in its global scope to inspect the result, its waveform and the wavetable directly.
 */
#include "CompilerFixture.h"

#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "waveforms/WaveformFront.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace vexor::testing {
namespace {

// This is the error text of a compilation that stops during evaluation, compared with
// CompileOutcome::error.
const char* const evaluationFailed = "Compiler error while evaluating sequence";

// A refused built-in is an error at the line of its name, also when the call
// spans lines; deprecation warnings come first.
TEST(CompilerCallsTest, RefusedBuiltinsAreErrorsAtTheLineOfTheirName) {
  struct Case {
    AwgDeviceType kind;
    const char* program;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {AwgDeviceType::Doravi, "setOscFreq(0, 1e6);",
       {"0 1 function 'setOscFreq' not supported on OSKATR devices"}},
      {AwgDeviceType::MusaroQa, "\nsetSeqIndex(\n  1,\n  2);",
       {"0 2 function 'setID' not supported on KIRUDV devices"}},
      {AwgDeviceType::MusaroSgNx, "playWaveNow(1);",
       {"0 1 function 'playWaveNow' not supported on KIRUNX (SG) devices"}},
      {AwgDeviceType::Kaltor, "playWaveNow(1);",
       {"0 1 function 'playWaveNow' is deprecated as not compatible with AWG FIFO architecture"}},
      {AwgDeviceType::MusaroSg, "setUser(0);",
       {"1 1 function 'setUser' is deprecated, please use 'setUserReg'",
        "0 1 setUserReg expects exactly two arguments"}},
      {AwgDeviceType::Pinvel, "getTrigger();",
       {"1 1 function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'",
        "0 1 function 'getTrigger' expects (const) as argument"}},
      {AwgDeviceType::MusaroQa, "randomSeed();",
       {"0 1 function 'randomSeed' not supported on KIRUDV devices"}},
      {AwgDeviceType::MusaroSg, "randomSeed(1);", {"0 1 function 'randomSeed' expects 0 arguments, 1 given"}},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(c.kind, c.program);
    EXPECT_EQ(outcome.error, evaluationFailed) << c.program;
    EXPECT_EQ(outcome.messages, c.messages) << c.program;
  }
}

// What a built-in reports stands at the line of its name, however many lines
// its arguments take: warnings as its refusals. The wave it makes is still
// named after the line where its arguments end.
TEST(CompilerCallsTest, BuiltinWarningsStandAtTheLineOfTheirName) {
  struct Case {
    const char* program;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"var x = getUser(\n  3);", {"1 1 function 'getUser' is deprecated, please use 'getUserReg'"}},
      {"\nwave w = sine(\n  32,\n  2.0, 0, 1);\nplayWave(w);",
       {"1 2 sine has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0"}},
      {"playWave(1,\n  ones(32), 2,\n  ones(48));\nvar y = getUser(0);",
       {"1 1 the given waveforms are not of same length, shorter waveforms will be filled with zeros to "
        "match the length of the longest waveform",
        "1 4 function 'getUser' is deprecated, please use 'getUserReg'"}},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, c.program);
    EXPECT_EQ(outcome.error, "<no exception>") << c.program;
    EXPECT_EQ(outcome.messages, c.messages) << c.program;
  }
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto result = setup.compiler->evaluate(setup.compiler->parse("sine(\n  64, 1, 0, 2);"), globalScope(setup));
  ASSERT_TRUE(result->waveform());
  EXPECT_EQ(result->waveform()->name, "__sine_2_0");
}

// A whole number written last in interleave is its minimum length, as an
// integer would be; any other number stays a (refused) wave argument.
TEST(CompilerCallsTest, InterleaveTakesAWrittenNumberAsItsMinimumLength) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  // With 10 as the minimum length, both inputs come to 10 samples, so the interleaved wave has 2 ×
  // 10 = 20. The length warning is still given because 4 and 6 differ.
  auto result = setup.compiler->evaluate(
      setup.compiler->parse("interleave(ones(4), ones(6), 10);"), globalScope(setup));
  ASSERT_TRUE(result->waveform());
  EXPECT_EQ(result->waveform()->signal.length, 20u);
  EXPECT_EQ(messageTexts(*setup.compiler),
            (std::vector<std::string>{"1 1 the given waveforms are not of same length, shorter waveforms "
                                      "will be filled with zeros to match the length of the longest waveform"}));
  struct Case {
    const char* program;
    const char* message;
  };
  // The written 10 still counts as an argument, so two arguments fail the count of three. 10.5 is
  // not whole, so it stays a wave argument and is refused as one.
  const Case cases[] = {
      {"interleave(ones(4), 10);", "0 1 function 'interleave' expects at least 3 argument(s), 2 arguments given"},
      {"interleave(ones(4), ones(6), 10.5);",
       "0 1 function 'interleave' expects just waveforms (string or wave) as arguments"},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, c.program);
    EXPECT_EQ(outcome.error, evaluationFailed) << c.program;
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{c.message})) << c.program;
  }
}

TEST(CompilerCallsTest, UnknownNamesAndRefusedWaveformArguments) {
  struct Case {
    const char* program;
    const char* message;
  };
  // An argument-free call of an unknown name gets its own message. Names are case-sensitive: Sqrt
  // is unknown although sqrt works in info below.
  const Case cases[] = {
      {"nothing();", "0 1 called function 'nothing' without arguments; string or const arguments expected"},
      {"\nnothing(1);", "0 2 calling unknown function 'nothing'"},
      {"Sqrt(4);", "0 1 calling unknown function 'Sqrt'"},
      {"generate(1);", "0 1 generate(string, const...) expects a string as first argument"},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, c.program);
    EXPECT_EQ(outcome.error, evaluationFailed) << c.program;
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{c.message})) << c.program;
  }
  // Only the line of this refusal is fixed; its text is not checked here.
  const CompileOutcome negative = compileOn(AwgDeviceType::MusaroSg, "\n\nones(5e9);");
  ASSERT_EQ(negative.messages.size(), 1u);
  // rfind from position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(negative.messages[0].rfind("0 3 ", 0), 0u) << negative.messages[0];
}

// An uninitialised var in a built-in's argument is refused in a case not taken
// as in code that runs; inside a branch not taken it passes.
TEST(CompilerCallsTest, ArgumentsInACaseNotTakenStillNeedValues) {
  // The switch selects no case, yet the argument is still evaluated. x was never assigned, so it
  // yields no value, and setUserReg then also fails its argument count.
  const CompileOutcome untakenCase =
      compileOn(AwgDeviceType::MusaroSg, "var x;\nswitch (0) {\ncase 1:\n  setUserReg(0, x);\n}\n");
  EXPECT_EQ(untakenCase.error, evaluationFailed);
  EXPECT_EQ(untakenCase.messages,
            (std::vector<std::string>{"0 4 tried to access uninitialized variable 'x'",
                                      "0 4 setUserReg expects exactly two arguments"}));
  // The same call inside if (0) reports nothing.
  const CompileOutcome untakenBranch =
      compileOn(AwgDeviceType::MusaroSg, "var x;\nif (0) {\n  setUserReg(0, x);\n}\n");
  EXPECT_TRUE(untakenBranch.messages.empty());
}

// Compile-time values become visible through info: math folds at compile
// time, and the message stands at the line of the call.
TEST(CompilerCallsTest, InfoReportsCompileTimeValuesAtItsLine) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  const auto records = setup.compiler->compile(
      "info(\"%1% %2% %3%\",\n  sqrt(16), pow(2, 0.5), max(1, 7, 3));\n\ninfo(\"%1%\", 4294967295);");
  // The listing is the same one an empty program gives; info calls add no instructions.
  EXPECT_EQ(listing(records.first),
            (std::vector<std::string>{"\tcwvf 5242816", "\tst R0, 146", "\twwvf", "\tnop", "\tend"}));
  EXPECT_EQ(messageTexts(*setup.compiler), (std::vector<std::string>{"2 1 4 1.41421 7", "2 4 -1"}));
}

TEST(CompilerCallsTest, ErrorFailsTheCompilationAtItsLine) {
  const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, "info(\"a\");\n\nerror(\"stop at %1%\", 2.5);");
  EXPECT_EQ(outcome.error, "Compiler error while assembling output file");
  EXPECT_EQ(outcome.messages, (std::vector<std::string>{"2 1 a", "0 3 stop at 2.5"}));
}

TEST(CompilerCallsTest, FormatsBeyondTheBoundsAreRefused) {
  const char* const refused = "can't interpret the format of the given string";
  struct Case {
    const char* program;
    std::string message;
  };
  // An oversized precision, position or width, or a value too large to format, all give the same
  // refusal. A mismatch in argument count has its own two messages.
  const Case cases[] = {
      {"info(\"%.9000000f\", 1.5);", std::string("0 1 function 'info' ") + refused},
      {"error(\"%1$999999999d\", 1);", std::string("0 1 function 'error' ") + refused},
      {"info(\"%12345678901d\", 1);", std::string("0 1 function 'info' ") + refused},
      {"info(\"%1%\", 5e9);", std::string("0 1 function 'info' ") + refused},
      {"info(\"%1% %2%\", 1);", "0 1 function 'info' expected more arguments with the given string"},
      {"info(\"x\", 1);", "0 1 function 'info' expected less arguments with the given string"},
      {"info();", "0 1 function 'info' accepts a single argument"},
  };
  for (const Case& c : cases) {
    const CompileOutcome outcome = compileOn(AwgDeviceType::MusaroSg, c.program);
    EXPECT_EQ(outcome.error, evaluationFailed) << c.program;
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{c.message})) << c.program;
  }
}

// Without randomSeed every compilation starts from the default seed.
TEST(CompilerCallsTest, RandomSeedReseedsTheEngineOfTheCompilation) {
  // 5489 is the default seed of std::mt19937_64, so this is the first draw a freshly seeded engine
  // gives.
  const auto defaultFirst = std::mt19937_64(5489)();
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  setup.compiler->compile("randomSeed();");
  EXPECT_TRUE(setup.compiler->getCompileMessages().empty());
  // The engine is reached through a static of GlobalResources, so it can be drawn from after
  // compile returns.
  EXPECT_NE(GlobalResources::randomEngine()(), defaultFirst);
  setup.compiler->compile("var a;");
  // A compilation without randomSeed resets the engine, so its first draw again matches the
  // default.
  EXPECT_EQ(GlobalResources::randomEngine()(), defaultFirst);
}

// A waveform call registers a wave that records the call that made it.
TEST(CompilerCallsTest, AWaveformCallRegistersItsWave) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  auto global = globalScope(setup);
  auto result = setup.compiler->evaluate(setup.compiler->parse("sine(64, 1, 0, 2);"), global);
  ASSERT_TRUE(result->waveform());
  EXPECT_EQ(result->text, "sine(64, 1, 0, 2)");
  EXPECT_EQ(result->waveform()->functionArgs, "sine(64, 1, 0, 2)");
  ASSERT_EQ(result->values.size(), 1u);
  EXPECT_EQ(result->values[0].varType, VarType::eWAVE);
  // The result's value is the wave's name in the wavetable, and that name finds the same waveform
  // object.
  EXPECT_EQ(setup.wavetable->getWaveformByName(result->values[0].value.toString()), result->waveform());
  EXPECT_FALSE(setup.compiler->hasError());
}

// A wave made by a call of many arguments records the first ten.
TEST(CompilerCallsTest, AWaveRecordsAtMostTenArgumentsOfItsCall) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  // Each part is 8 characters and each separator 2, so ten parts take 10 × 10 − 2 = 98 characters
  // with no trailing separator. That is the cut taken below.
  std::vector<std::string> parts(12, "ones(16)");
  std::string arguments;
  for (const std::string& part : parts) arguments += (arguments.empty() ? "" : ", ") + part;
  auto result = setup.compiler->evaluate(setup.compiler->parse("join(" + arguments + ");"),
                                         globalScope(setup));
  ASSERT_TRUE(result->waveform());
  // The result text keeps all twelve arguments; only functionArgs is shortened and ends in " ...".
  EXPECT_EQ(result->text, "join(" + arguments + ")");
  EXPECT_EQ(result->waveform()->functionArgs, "join(" + arguments.substr(0, 10 * 10 - 2) + " ...)");
  EXPECT_EQ(setup.wavetable->getWaveformByName(result->values.at(0).value.toString())->functionArgs,
            result->waveform()->functionArgs);
  EXPECT_FALSE(setup.compiler->hasError());
}

TEST(CompilerCallsTest, ListElementsNameThePlainVariables) {
  CompilerSetup setup(AwgDeviceType::MusaroSg);
  // A subtree lives as long as the root of its tree.
  std::vector<std::shared_ptr<Expression>> roots;
  auto arguments = [&](const std::string& program) {
    // Keeping every parsed root keeps the returned argument subtree alive after the lambda
    // returns.
    const auto& root = roots.emplace_back(setup.compiler->parse(program));
    // parse gives either the call itself or a node whose first child is the call. The call's
    // second child is its argument list.
    auto call = root->kind == EOperationType::eFUNCTIONCALL ? root : root->children.at(0);
    return call->children.at(1);
  };
  // Only arguments that are plain names yield their name. A literal or a compound expression such
  // as b + 1 yields an empty string in its place.
  EXPECT_EQ(Compiler::getListElements(arguments("f(a, 3, b + 1, c);"), nullptr),
            (std::vector<std::string>{"a", "", "", "c"}));
  EXPECT_EQ(Compiler::getListElements(arguments("f(a);"), nullptr), (std::vector<std::string>{"a"}));
  // A null argument list gives an empty vector.
  EXPECT_TRUE(Compiler::getListElements(nullptr, nullptr).empty());
}

}  // namespace
}  // namespace vexor::testing
