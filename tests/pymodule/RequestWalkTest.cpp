// The request's texts made of the caller's objects: each object charged as
// it is read and the total compared with the limits at each, so that a walk
// stops at the first object past them (counted here by what the walk asked
// of the caller's objects, under lowered limits); the settings' JSON text
// byte for byte as json.dumps writes their reduced form; and a refusal of
// memory naming the texts that hold it.
#include "codegen/EvaluationBudget.h"
#include "driver/CompileKadl.h"
#include "eval/CompilerException.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "pymodule/KeywordPairs.h"
#include "pymodule/KeywordSettings.h"
#include "pymodule/RequestText.h"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace py = pybind11;

namespace vexor {
namespace {

constexpr std::uint64_t textCap = std::uint64_t{1} << 40;

EvaluationBudget::Limits limitsOf(std::uint64_t work, std::uint64_t memoryBytes = 1 << 30) {
  EvaluationBudget::Limits limits = EvaluationBudget::standard();
  limits.work = work;
  limits.memoryBytes = memoryBytes;
  return limits;
}

// Runs `walk` with the budget as the thread's meter: the budget's refusal
// (as it stands, or as the native entry words it for the request's texts),
// or "" where the walk ended.
template <typename Walk>
std::string refusalOf(EvaluationBudget& budget, Walk&& walk) {
  const WorkMeter::Session metering(budget);
  try {
    walk();
  } catch (const CompilerException& e) {
    return e.what();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// An exception of Python as its type's name and its text.
std::string described(const py::error_already_set& error) {
  return error.type().attr("__name__").cast<std::string>() + ": " + py::str(error.value()).cast<std::string>();
}

// A walk whose totals pass the work limit stops at the first object past
// it: an endless iterator is asked no further, a list is not read to an
// element that would fail after it, the same object is counted each time.
TEST(RequestWalkTest, OptionsStopAtTheFirstElementPastTheWorkLimit) {
  constexpr std::uint64_t limit = 1'000'000'000;
  constexpr std::uint64_t width = 999;
  // Each element is a line of width + 1 characters.
  const auto firstPast = [](std::uint64_t elementPrice) {
    const std::uint64_t perElement =
        elementPrice + (width + 1) * workPrices::optionCharacter + workPrices::optionLine;
    return limit / perElement + 1;
  };

  py::dict scope;
  py::exec(R"(
asked = 0
def endless():
    global asked
    while True:
        asked += 1
        yield "x" * 999
)",
           scope);
  EvaluationBudget iterated(limitsOf(limit));
  const std::string refusal = refusalOf(iterated, [&] { optionsText(scope["endless"](), 0); });
  EXPECT_NE(refusal.find("reading the options and settings"), std::string::npos) << refusal;
  EXPECT_EQ(scope["asked"].cast<std::uint64_t>(), firstPast(workPrices::optionIterated));

  // The element that does not convert stands right after the first element
  // past the limit, and right at it.
  const std::uint64_t listed = firstPast(workPrices::optionListed);
  for (const std::uint64_t before : {listed, listed - 1}) {
    scope["count"] = before;
    const py::object options = py::eval("['x' * 999] * count + [5]", scope);
    EvaluationBudget budget(limitsOf(limit));
    std::string outcome;
    try {
      outcome = refusalOf(budget, [&] { optionsText(options, 0); });
    } catch (const py::cast_error&) {
      outcome = "cast error";
    }
    if (before == listed) {
      EXPECT_NE(outcome.find("reading the options and settings"), std::string::npos) << outcome;
    } else {
      EXPECT_EQ(outcome, "cast error");
    }
  }
}

// The settings' walk charges each setting as it reads it: a dictionary's
// items() is asked for up to the first setting past the limit; integers
// are charged by the square of their digits, before they are written.
TEST(RequestWalkTest, SettingsStopAtTheFirstSettingPastTheWorkLimit) {
  constexpr std::uint64_t limit = 1'000'000'000;
  py::dict scope;
  py::exec(R"(
asked = 0
class Counted(dict):
    def items(self):
        global asked
        asked += 1
        return super().items()
settings = {"k%05d" % i: Counted(a=1) for i in range(50000)}
long = 10 ** 4299 + 12345
integers = {"k%05d" % i: long for i in range(50000)}
integers["last"] = Counted(a=1)
)",
           scope);
  // A setting `"k00000": []`, and the separator before the next.
  const std::uint64_t perSetting = workPrices::settingWritten + workPrices::settingObjectKnown +
                                   workPrices::settingElement + 14 * workPrices::keywordCharacter;
  EvaluationBudget budget(limitsOf(limit));
  const std::string refusal =
      refusalOf(budget, [&] { KeywordSettings::jsonText(keywordPairs(scope["settings"]), {}, textCap); });
  EXPECT_NE(refusal.find("reading the options and settings"), std::string::npos) << refusal;
  EXPECT_EQ(scope["asked"].cast<std::uint64_t>(), limit / perSetting + 1);

  // 4,300 digits cost a third of a millisecond to write: refused within a
  // few dozen, where the work of their characters alone admits 200.
  scope["asked"] = 0;
  EvaluationBudget digits(limitsOf(10 * limit));
  const std::string refused =
      refusalOf(digits, [&] { KeywordSettings::jsonText(keywordPairs(scope["integers"]), {}, textCap); });
  EXPECT_NE(refused.find("reading the options and settings"), std::string::npos) << refused;
  EXPECT_EQ(scope["asked"].cast<std::uint64_t>(), 0u);
  EXPECT_LT(digits.workDone(), 10 * limit + 1'000'000'000) << "past the limit by more than one integer";
}

// The text is json.dumps' text of the reduced settings, byte for byte:
// settings the native entry reads as they are, texts it drops empty or as a
// lone surrogate, containers as nests of lists as deep; and what json.dumps
// raises, raised.
TEST(RequestWalkTest, TheSettingsTextIsJsonDumpsTextOfTheirReducedForm) {
  py::dict scope;
  py::exec(R"(
import json
class Unpaired(dict):
    def items(self):
        return [None]
class Int(int):
    def __repr__(self): return "no"
    __str__ = __repr__
class Float(float):
    def __repr__(self): return "no"
class Text(str):
    def __str__(self): return "no"
cycle = []
cycle.append(cycle)
deep = []
for _ in range(5000):
    deep = [deep]
)",
           scope);
  struct Case {
    const char* settings;
    // What json.dumps is given for them; the settings themselves if none.
    const char* reduced;
  };
  const Case cases[] = {
      {"{}", nullptr},
      {"{'sequencer': 'qa', 'samplerate': 2.4e9, 'wavepath': '/p\\u00e9\\U0001F600\"\\\\\\x01\\x7f\\n\\t',"
       " 'filename': Text('f'), 'waveforms': None}",
       nullptr},
      {"{'a': 10**100, 'b': -12345678901234567890, 'c': True, 'd': False, 'e': None, 'f': -0.0, 'g': 1e300,"
       " 'h': 5e-324, 'i': float('nan'), 'j': float('inf'), 'k': float('-inf'), 'l': Int(7), 'm': Float(0.5)}",
       nullptr},
      {"{'\\u00e9\\U0001F600': 1, 'x\"y': 2}", nullptr},
      {"{3: 'a', 2.5: 'b', None: 'c', True: 'd', -7: 'e'}", "{3: '', 2.5: '', None: '', True: '', -7: ''}"},
      {"{'x': 'abc', 'y': 'a\\ud800', 'z': '\\ud83d\\ude00', 'w': '\\U0001F600'}",
       "{'x': '', 'y': '\\ud800', 'z': '', 'w': ''}"},
      {"{'x': [[1, 2], {'a': (3,)}], 'y': [float('nan')], 'z': {'k': ['\\udc00']}, 'e': [], 'd': {}}",
       "{'x': [[[]]], 'y': [float('nan')], 'z': [[], '\\ud800'], 'e': [], 'd': []}"},
  };
  for (const Case& c : cases) {
    const py::object settings = py::eval(c.settings, scope);
    const py::object reduced = c.reduced ? py::eval(c.reduced, scope) : settings;
    const std::string expected = scope["json"].attr("dumps")(reduced).cast<std::string>();
    EXPECT_EQ(KeywordSettings::jsonText(keywordPairs(settings), {}, textCap), expected) << c.settings;
  }

  // json.dumps' own exception for the first setting it cannot write.
  const char* const raising[] = {
      "{'a': 1, 'b': {1, 2}, 'c': cycle}",
      "{'a': [1, [2, {(1,): 2}]]}",
      "{'a': [1, Unpaired(b=1)]}",
      "{'a': {'b': cycle}}",
      "{'a': 10**5000}",
      "{'a': [[], {10**5000: 1}]}",
      "{'a': [deep], 'b': {1}}",
      "{'a': bytearray(3)}",
  };
  for (const char* settings : raising) {
    const py::object value = py::eval(settings, scope);
    std::string expected;
    try {
      scope["json"].attr("dumps")(value);
    } catch (const py::error_already_set& e) {
      expected = described(e);
    }
    std::string got;
    try {
      KeywordSettings::jsonText(keywordPairs(value), {}, textCap);
    } catch (const py::error_already_set& e) {
      got = described(e);
    }
    EXPECT_FALSE(expected.empty()) << settings;
    EXPECT_EQ(got, expected) << settings;
  }
}

// What the request's texts hold is named as theirs in a refusal of memory,
// and so is a copy of the program's text the compilation keeps.
TEST(RequestWalkTest, ARefusalOfMemoryNamesTheTextsThatHoldIt) {
  constexpr std::uint64_t mebibyte = 1 << 20;
  EvaluationBudget options(limitsOf(workPrices::workLimit, mebibyte));
  const std::string held = refusalOf(options, [] {
    const std::string text = optionsText(py::eval("iter(['x' * 300000, 'y' * 300000])"), 0);
    WorkMeter::expectMemory(WorkMeter::Memory::samples, 500'000);
  });
  EXPECT_NE(held.find("most of them for the options and settings it was given"), std::string::npos) << held;

  // Refused while the text grows: the larger block is asked for beside the
  // smaller.
  EvaluationBudget growing(limitsOf(workPrices::workLimit, mebibyte));
  const std::string grown =
      refusalOf(growing, [] { optionsText(py::eval("iter(['x' * 300000] * 3)"), 0); });
  EXPECT_NE(grown.find("most of them for the options and settings it was given"), std::string::npos) << grown;

  // A copy of the program's text that the compilation keeps (its line
  // endings unified) counts as the text, beside it; neither is part of the
  // syntax tree parsed after them.
  EvaluationBudget compile(limitsOf(workPrices::workLimit, mebibyte));
  const std::string copied = refusalOf(compile, [&compile] {
    WorkMeter::expectMemory(WorkMeter::Memory::programText, 300'000);
    const std::string text(300'000, 'x');
    compile.expectTextCopy(text.size());
    const std::string unified = text;
    compile.textCopyHeld(unified.size());
    compile.syntaxTreeParsing();
    const std::vector<char> tree(200'000);
    compile.syntaxTreeParsed();
    const std::vector<char> strings(200'000);
    WorkMeter::expectMemory(WorkMeter::Memory::messages, 100'000);
  });
  EXPECT_NE(copied.find("most of them for its program text (0.2 MB for its syntax tree, 0.1 MB for its messages, "
                        "0.6 MB for its program text, 0.2 MB for its instructions, strings and tables)"),
            std::string::npos)
      << copied;
}

}  // namespace
}  // namespace vexor
