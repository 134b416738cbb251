#include "codegen/EvaluationBudget.h"

#include "eval/CompilerException.h"
#include "frontend/Expression.h"
#include "frontend/Value.h"
#include "ir/AsmList.h"
#include "ir/Node.h"
#include "ir/OutOfLineText.h"
#include "waveforms/Signal.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vexor {

namespace {

// Everything a compilation holds may take this much memory: 1 GiB, the
// samples of 119,304,647 samples at Signal::bytesPerSample each. The image
// written from the samples (two bytes a sample) and its copy handed to the
// caller come on top, so the process stays well below 2 GB; waves of the
// full image size of 2^30 samples would take 9 GiB to evaluate.
constexpr std::uint64_t memoryBytes = std::uint64_t{1} << 30;
// Every stored message costs its text and its bookkeeping.
constexpr std::uint64_t messageOverhead = 64;
// An instruction entry alive, with the program-flow node a placeholder has
// and some room for its operands; the texts it carries count apart.
constexpr std::uint64_t bytesPerEntry = sizeof(AsmList::Asm) + sizeof(Node) + 32;

constexpr std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                     : a * b;
}

constexpr std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The work limit as a reader takes it: seconds, with as many digits as a
// limit set below a second needs.
std::string seconds(std::uint64_t picoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(picoseconds) * 1e-12);
  return text;
}

const char* const memoryPartNames[] = {"its waveforms' samples", "its syntax tree",
                                       "its instructions and their texts", "its strings", "its wave names",
                                       "its messages"};

}  // namespace

EvaluationBudget::Limits EvaluationBudget::standard() { return Limits{workPrices::workLimit, memoryBytes}; }

// The next charge reckons with the new limits.
void EvaluationBudget::setLimits(const Limits& newLimits) {
  limits = newLimits;
  nodeMark = nodes;
  entryMark = entries;
  otherMark = otherWork;
}

void EvaluationBudget::restart() {
  nodes = 0;
  entries = 0;
  work.fill(0);
  otherWork = 0;
  samples = 0;
  costliestGenerator.clear();
  costliestExtra = 0;
  messageBytes = 0;
  syntaxBytes = 0;
  entriesAtStart = AsmList::storedEntries();
  textBytesAtStart = OutOfLineText::bytesHeld();
  stringBytesAtStart = Value::textBytesHeld();
  refusalText.clear();
  reckon();
}

std::uint64_t EvaluationBudget::workDone() const {
  return saturatingSum(saturatingSum(saturatingProduct(nodes, workPrices::node),
                                    saturatingProduct(entries, workPrices::entryHandedUp)),
                       otherWork);
}

std::uint64_t EvaluationBudget::workLeft() const {
  const std::uint64_t done = workDone();
  return done >= limits.work ? 0 : limits.work - done;
}

void EvaluationBudget::reckon() {
  const std::uint64_t done = workDone();
  if (done > limits.work) refuseWork(mostWork());
  const std::uint64_t third = (limits.work - done) / 3;
  nodeMark = nodes + third / workPrices::node;
  entryMark = entries + third / workPrices::entryHandedUp;
  otherMark = otherWork + third;
}

void EvaluationBudget::addWork(Work kind, std::uint64_t picoseconds) {
  auto& spent = work[static_cast<std::size_t>(kind)];
  spent = saturatingSum(spent, picoseconds);
  otherWork = saturatingSum(otherWork, picoseconds);
}

void EvaluationBudget::chargeWork(Work kind, std::uint64_t picoseconds) {
  if (exhausted()) throwRefusal();
  addWork(kind, picoseconds);
  if (otherWork > otherMark) reckon();
}

EvaluationBudget::Work EvaluationBudget::mostWork() const {
  // Evaluations and the entries they hand up are one work, which the probe
  // says what multiplied.
  auto parts = work;
  parts[static_cast<std::size_t>(Work::nodes)] = saturatingSum(
      saturatingProduct(nodes, workPrices::node), saturatingProduct(entries, workPrices::entryHandedUp));
  return static_cast<Work>(std::max_element(parts.begin(), parts.end()) - parts.begin());
}

void EvaluationBudget::refuseWork(Work most) { refuse(workRefusal(most)); }

std::string EvaluationBudget::workRefusal(Work most) const {
  std::string text = "compilation stopped: the program would take more than " + seconds(limits.work) +
                     " s of processor time to compile, most of it ";
  switch (most) {
    case Work::errors:
      return text + "reporting errors again and again (correct the errors above)";
    case Work::names:
      return text + "looking up names of thousands of characters in loops the compiler unrolls (use shorter names)";
    case Work::copies:
      return text + "copying long strings in loops the compiler unrolls (join fewer or shorter strings)";
    case Work::samples:
      text += "computing the samples of its waveforms";
      if (costliestExtra != 0) text += " (" + costliestGenerator + " the most)";
      return text;
    default:
      break;
  }
  switch (multiplierProbe ? multiplierProbe() : Multiplier::unrolledLoopsOrCalls) {
    case Multiplier::repeats:
      return text +
             "evaluating repeat loops nested too deeply (each evaluates its body twice: a trial, then the loop)";
    case Multiplier::emptyRepeats:
      return text +
             "running repeat loops whose bodies make no instruction: the compiler unrolls them, and they are "
             "nested too deeply";
    default:
      return text +
             "evaluating unrolled loops or user function calls nested too deeply (use a var variable to loop at "
             "run time)";
  }
}

void EvaluationBudget::expectEvaluations(std::uint64_t count) {
  if (exhausted()) throwRefusal();
  if (saturatingProduct(count, workPrices::node) > limits.work) {
    refuse(workRefusal(Work::nodes));
  }
}

void EvaluationBudget::chargeError(std::size_t characters) {
  if (exhausted()) return;
  addWork(Work::errors, saturatingSum(workPrices::error, saturatingProduct(characters, workPrices::errorCharacter)));
  if (workDone() > limits.work) {
    refusalText = workRefusal(mostWork());
  } else {
    reckon();
  }
}

void EvaluationBudget::chargeSamples(std::uint64_t count) {
  checkSamples(count);
  samples += count;
  chargeWork(Work::samples, saturatingProduct(count, workPrices::plainSample));
}

void EvaluationBudget::checkSamples(std::uint64_t count) {
  if (exhausted()) throwRefusal();
  checkMemory(count);
  if (saturatingProduct(count, workPrices::plainSample) > workLeft()) refuseWork(Work::samples);
}

void EvaluationBudget::chargeSampleWork(std::uint64_t count, std::uint64_t extra, const std::string& name) {
  if (exhausted()) throwRefusal();
  if (extra > costliestExtra) {
    costliestExtra = extra;
    costliestGenerator = name;
  }
  if (saturatingSum(saturatingProduct(count, workPrices::plainSample), extra) > workLeft()) {
    refuseWork(Work::samples);
  }
  chargeWork(Work::samples, extra);
}

std::uint64_t EvaluationBudget::entryBytesHeld() const {
  const std::uint64_t stored = AsmList::storedEntries();
  const std::int64_t texts = OutOfLineText::bytesHeld() - textBytesAtStart;
  return (stored - std::min(stored, entriesAtStart)) * bytesPerEntry +
         static_cast<std::uint64_t>(std::max<std::int64_t>(texts, 0));
}

std::uint64_t EvaluationBudget::stringBytesHeld() const {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(Value::textBytesHeld() - stringBytesAtStart, 0));
}

EvaluationBudget::MemoryParts EvaluationBudget::memoryParts(std::uint64_t moreSamples) const {
  return MemoryParts{saturatingProduct(saturatingSum(samples, moreSamples), Signal::bytesPerSample),
                     syntaxBytes,
                     entryBytesHeld(),
                     stringBytesHeld(),
                     waveNameProbe ? waveNameProbe() : 0,
                     messageBytes};
}

std::uint64_t EvaluationBudget::total(const MemoryParts& parts) {
  std::uint64_t sum = 0;
  for (std::uint64_t part : parts) sum = saturatingSum(sum, part);
  return sum;
}

std::uint64_t EvaluationBudget::bytesHeld() const { return total(memoryParts(0)); }

void EvaluationBudget::checkMemory(std::uint64_t moreSamples) {
  const MemoryParts parts = memoryParts(moreSamples);
  if (total(parts) <= limits.memoryBytes) return;
  const auto most = static_cast<std::size_t>(std::max_element(parts.begin(), parts.end()) - parts.begin());
  std::string text = "compilation stopped: the program holds more than " + std::to_string(limits.memoryBytes) +
                     " bytes of memory while it is compiled, most of them for " + memoryPartNames[most] + " (";
  for (std::size_t part = 0; part < parts.size(); ++part) {
    if (part != 0) text += ", ";
    text += std::to_string(parts[part]) + " for " + memoryPartNames[part];
  }
  refuse(text + ")");
}

// The text counts in: the names and literals of the tree hold its
// characters.
std::uint64_t EvaluationBudget::mostSyntaxNodes(std::size_t length) const {
  return (limits.memoryBytes - std::min<std::uint64_t>(limits.memoryBytes, length)) / sizeof(Expression);
}

void EvaluationBudget::holdSyntaxTree(std::uint64_t nodeCount, std::size_t length) {
  syntaxBytes = nodeCount * sizeof(Expression) + length;
}

std::string EvaluationBudget::syntaxTreeRefusal() const {
  return "compilation stopped: the program's syntax tree takes more than " + std::to_string(limits.memoryBytes) +
         " bytes of memory (the program is too long)";
}

bool EvaluationBudget::admitsMessage(std::size_t characters) {
  if (exhausted()) return false;
  messageBytes += characters + messageOverhead;
  try {
    checkMemory();
  } catch (const CompilerException&) {
    return false;
  }
  return true;
}

void EvaluationBudget::refuse(const std::string& text) {
  refusalText = text;
  throwRefusal();
}

void EvaluationBudget::throwRefusal() const { throw CompilerException(refusalText); }

}  // namespace vexor
