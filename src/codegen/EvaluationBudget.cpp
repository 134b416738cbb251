#include "codegen/EvaluationBudget.h"

#include "eval/CompilerException.h"
#include "frontend/Expression.h"
#include "frontend/Value.h"
#include "ir/AsmList.h"
#include "ir/Node.h"
#include "ir/OutOfLineText.h"
#include "waveforms/Signal.h"

#include <algorithm>

namespace vexor {

namespace {

// Per admitted loop iteration: evaluated nodes (condition, step and a body of
// a few statements take about a dozen) and handed-up entries (a play with its
// waits and register updates takes a handful, passed up some levels).
constexpr std::uint64_t nodesPerIteration = 64;
constexpr std::uint64_t entriesPerIteration = 64;
// Everything outside the longest loop: far beyond any program text.
constexpr std::uint64_t baseNodes = std::uint64_t{1} << 20;
constexpr std::uint64_t baseEntries = std::uint64_t{1} << 22;
// The samples of all generated waves together may take this much memory:
// 1 GiB, 119,304,647 samples at Signal::bytesPerSample each, the records of
// the waves counted in (WaveformGenerator::recordSamples each). With the image
// the compilation writes from them it stays far below the memory of the
// machines that compile; waves of the full image size of 2^30 samples would
// take 9 GiB to evaluate.
constexpr std::uint64_t sampleBytes = std::uint64_t{1} << 30;
// Every stored message costs its text and its bookkeeping.
constexpr std::uint64_t messageOverhead = 64;
// An error report, in evaluation steps (a node takes some 60 ns): its text
// formatted, usually twice when an exception carried it (5 to 7 us in all),
// and a step for every few characters it copies, hashes and compares (about
// 1 ns each). Generous, so that evaluating errors never takes longer than
// evaluating nodes up to the same limit.
constexpr std::uint64_t stepsPerError = 128;
constexpr std::uint64_t charactersPerStep = 16;

std::string stepsRefused(std::uint64_t limit) {
  return "compilation stopped: the program takes more than " + std::to_string(limit) + " evaluation steps";
}

std::string repeatsRefused(std::uint64_t limit) {
  return stepsRefused(limit) +
         "; repeat loops are nested too deeply (each evaluates its body twice: a trial, then the loop)";
}

// With the samples above, what the program's code holds while it is
// compiled keeps the compilation well below 2 GB. Both limits lie far beyond
// a program that fits the largest instruction memory (32,768 words; a
// statement takes some four syntax nodes of 128 bytes and makes some three
// entries); the first admits a text of hundreds of thousands of constant
// declarations (600,000 take 321 MB), the second over 500,000 entries alive
// at once. An unrolled loop whose code cannot fit is stopped by the second
// within seconds.
constexpr std::uint64_t codeBytes = std::uint64_t{384} << 20;
constexpr std::uint64_t entryBytes = std::uint64_t{192} << 20;
// An instruction entry alive, with the program-flow node a placeholder has
// and some room for its operands; the texts it carries count apart.
constexpr std::uint64_t bytesPerEntry = sizeof(AsmList::Asm) + sizeof(Node) + 32;

}  // namespace

// The sample limit is what the machine can hold while the program runs,
// below the per-wave limit of the largest image.
EvaluationBudget::Limits EvaluationBudget::forUnrollLimit(std::int32_t unrollLimit) {
  const auto iterations = static_cast<std::uint64_t>(std::max<std::int32_t>(unrollLimit, 0)) + 2;
  return Limits{baseNodes + nodesPerIteration * iterations,
                baseEntries + entriesPerIteration * iterations, sampleBytes / Signal::bytesPerSample,
                std::uint64_t{1} << 26, codeBytes, entryBytes};
}

void EvaluationBudget::restart() {
  nodes = 0;
  errorSteps = 0;
  nameSteps = 0;
  entries = 0;
  samples = 0;
  messageBytes = 0;
  syntaxBytes = 0;
  entriesAtStart = AsmList::storedEntries();
  textBytesAtStart = OutOfLineText::bytesHeld();
  stringBytesAtStart = Value::textBytesHeld();
  refusalText.clear();
}

void EvaluationBudget::expectEvaluations(std::uint64_t count) {
  if (exhausted()) throwRefusal();
  if (count > limits.nodes) refuse(repeatsRefused(limits.nodes));
}

void EvaluationBudget::chargeError(std::size_t characters) {
  if (exhausted()) return;
  const std::uint64_t steps = stepsPerError + characters / charactersPerStep;
  nodes += steps;
  errorSteps += steps;
  if (nodes > limits.nodes) refusalText = nodeRefusal();
}

void EvaluationBudget::chargeLongName(std::size_t characters) {
  nameSteps += characters / charactersPerNameStep;
  chargeSteps(characters / charactersPerNameStep);
}

void EvaluationBudget::chargeLongCopy(std::size_t characters) { chargeSteps(characters / charactersPerCopyStep); }

void EvaluationBudget::chargeSteps(std::uint64_t steps) {
  if (exhausted()) throwRefusal();
  nodes += steps;
  if (nodes > limits.nodes) refuseNodes();
}

void EvaluationBudget::refuseNodes() { refuse(nodeRefusal()); }

std::string EvaluationBudget::nodeRefusal() const {
  if (errorSteps > nodes / 2) {
    return stepsRefused(limits.nodes) +
           ", most of them spent reporting errors again and again (correct the errors above)";
  }
  if (nameSteps > nodes / 2) {
    return stepsRefused(limits.nodes) +
           ", most of them spent looking up names of thousands of characters in loops the compiler unrolls"
           " (use shorter names)";
  }
  if (multiplierProbe && multiplierProbe() == Multiplier::repeats) return repeatsRefused(limits.nodes);
  return stepsRefused(limits.nodes) +
         "; unrolled loops or user function calls are nested too deeply (use a var variable to loop at"
         " run time)";
}

void EvaluationBudget::refuseEntries() {
  refuse("compilation stopped: the program emits more than " + std::to_string(limits.entries) +
         " instructions while it is compiled (counted at each level they pass)");
}

void EvaluationBudget::chargeSamples(std::uint64_t count) {
  checkSamples(count);
  samples += count;
}

void EvaluationBudget::checkSamples(std::uint64_t count) {
  if (exhausted()) throwRefusal();
  if (count > limits.samples - std::min(samples, limits.samples)) {
    refuse("compilation stopped: the program's waveforms hold more than " +
           std::to_string(limits.samples) + " samples (" +
           std::to_string(limits.samples * Signal::bytesPerSample) + " bytes) in total");
  }
}

void EvaluationBudget::chargeSampleWork(std::uint64_t count, std::uint64_t cost, const std::string& name) {
  if (exhausted()) throwRefusal();
  const std::uint64_t extra = count * (std::max<std::uint64_t>(cost, 1) - 1);
  if (count + extra > limits.samples - std::min(samples, limits.samples)) {
    refuse("compilation stopped: the program's waveforms take longer to compute than " +
           std::to_string(limits.samples) + " plain samples (a sample of " + name + " counts as " +
           std::to_string(cost) + ")");
  }
  samples += extra;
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

void EvaluationBudget::checkCodeBytes() {
  const std::uint64_t entryBytes = entryBytesHeld();
  const std::uint64_t stringBytes = stringBytesHeld();
  if (entryBytes > limits.entryBytes) {
    refuse("compilation stopped: the program's instructions and their texts take more than " +
           std::to_string(limits.entryBytes) + " bytes of memory while it is compiled");
  }
  if (syntaxBytes + entryBytes + stringBytes <= limits.codeBytes) return;
  refuse("compilation stopped: the program's code takes more than " + std::to_string(limits.codeBytes) +
         " bytes of memory while it is compiled (" + std::to_string(syntaxBytes) + " for its syntax tree, " +
         std::to_string(entryBytes) + " for its instructions and their texts, " + std::to_string(stringBytes) +
         " for its strings)");
}

// The text counts in: the names and literals of the tree hold its
// characters.
std::uint64_t EvaluationBudget::mostSyntaxNodes(std::size_t length) const {
  return (limits.codeBytes - std::min<std::uint64_t>(limits.codeBytes, length)) / sizeof(Expression);
}

void EvaluationBudget::holdSyntaxTree(std::uint64_t nodeCount, std::size_t length) {
  syntaxBytes = nodeCount * sizeof(Expression) + length;
}

std::string EvaluationBudget::syntaxTreeRefusal() const {
  return "compilation stopped: the program's syntax tree takes more than " + std::to_string(limits.codeBytes) +
         " bytes of memory (the program is too long)";
}

bool EvaluationBudget::admitsMessage(std::size_t characters) {
  if (exhausted()) return false;
  messageBytes += characters + messageOverhead;
  if (messageBytes <= limits.messageBytes) return true;
  refusalText = "compilation stopped: the program records more than " +
                std::to_string(limits.messageBytes) + " characters of messages";
  return false;
}

void EvaluationBudget::refuse(const std::string& text) {
  refusalText = text;
  throwRefusal();
}

void EvaluationBudget::throwRefusal() const { throw CompilerException(refusalText); }

}  // namespace vexor
