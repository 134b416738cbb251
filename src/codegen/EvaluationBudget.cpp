#include "codegen/EvaluationBudget.h"

#include "eval/CompilerException.h"
#include "frontend/Expression.h"
#include "frontend/Value.h"
#include "ir/AsmList.h"
#include "ir/Node.h"
#include "foundation/ThreadClock.h"
#include "waveforms/Signal.h"

#include <algorithm>
#include <cstdio>

namespace vexor {

namespace {

// Everything a compilation holds may take this much memory: 1 GiB, the
// samples of 119,304,647 samples at Signal::bytesPerSample each. The image
// written from the samples (two bytes a sample) and its copy handed to the
// caller come on top, so the process stays well below 2 GB; waves of the
// full image size of 2^30 samples would take 9 GiB to evaluate.
constexpr std::uint64_t memoryBytes = std::uint64_t{1} << 30;

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) * 1e-6);
  return text;
}

// The work limit as a reader takes it: seconds, with as many digits as a
// limit set below a second needs.
std::string seconds(std::uint64_t picoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(picoseconds) * 1e-12);
  return text;
}

const char* const memoryPartNames[] = {"its waveforms' samples", "its syntax tree", "its messages",
                                       "the text of a wave file", "the planning of its plays", "its image",
                                       "the options and settings it was given", "its program text",
                                       "its instructions, strings and tables"};

}  // namespace

// A build under the sanitizers runs its tests several times slower than the
// module: its ceiling on processor time stands for the same work.
constexpr std::uint64_t sanitizerSlowdown = HeapCounter::sanitizedHeap ? 10 : 1;

EvaluationBudget::Limits EvaluationBudget::standard() {
  return Limits{workPrices::workLimit, memoryBytes, standardProcessorTime * sanitizerSlowdown};
}

// The next charge reckons with the new limits.
void EvaluationBudget::setLimits(const Limits& newLimits) {
  limits = newLimits;
  nodeMark = nodes;
  entryMark = entries;
  otherMark = otherWork;
  if (isCurrent()) becameCurrent();
}

// What the compilation may hold from where it started; after a refusal, room
// for the way out.
void EvaluationBudget::becameCurrent() {
  const std::uint64_t room = std::min<std::uint64_t>(limits.memoryBytes, HeapCounter::noCeiling / 2);
  std::int64_t ceiling = heapAtStart + static_cast<std::int64_t>(room);
  if (blockRefused) ceiling = std::max(ceiling, HeapCounter::bytesHeld()) + memoryAfterRefusal;
  HeapCounter::setCeiling({ceiling, &EvaluationBudget::overCeiling, this});
}

void EvaluationBudget::overCeiling(void* budget, std::size_t size) {
  static_cast<EvaluationBudget*>(budget)->refuseBlock(size);
}

// The refusal's text is made once the ceiling leaves room for it.
void EvaluationBudget::refuseBlock(std::size_t size) {
  allowWayOut();
  peakBytes = std::max(peakBytes, bytesHeld());
  if (exhausted()) throwRefusal();
  refuseMemory(bytesHeld(), size, MemoryPart::rest);
}

void EvaluationBudget::lookAtClock() {
  chargesToClockLook = chargesPerClockLook;
  const std::uint64_t now = ThreadClock::wallNanoseconds();
  if (now < nextClockLook) return;
  nextClockLook = now + clockLookStride;
  const std::uint64_t used = ThreadClock::processorNanoseconds() - clockAtStart;
  if (times(used, 1000) > limits.processorTime) refuseProcessorTime();
}

void EvaluationBudget::refuseProcessorTime() {
  refuse("compilation stopped: the program took more than " + seconds(limits.processorTime) +
         " s of processor time to compile, the most any compilation may take; of its work, the most was " +
         workCause(mostWork()));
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
  planningBytes = 0;
  programTextBytes = 0;
  requestTextBytes = 0;
  parsing = false;
  peakBytes = 0;
  freshMemoryPeak = 0;
  scopesAtStart = WorkMeter::scopesPassedSoFar();
  numbersAtStart = AsmList::numbersDrawn();
  systemRefusalsAtStart = HeapCounter::systemRefusals();
  scopesSeen = 0;
  nodesSeen = 0;
  // From the request's entry, where the caller's arguments were read.
  heapAtStart = WorkMeter::Entry::bytesHeld();
  nextMemoryLook = HeapCounter::bytesHeld() + memoryLookStride;
  blockRefused = false;
  clockAtStart = WorkMeter::Entry::processorNanoseconds();
  nextClockLook = 0;
  chargesToClockLook = chargesPerClockLook;
  refusalText.clear();
  if (isCurrent()) becameCurrent();
  reckon();
}

void EvaluationBudget::carryOver(const EvaluationBudget& earlier) {
  for (std::size_t kind = 0; kind < work.size(); ++kind) addOtherWork(static_cast<Work>(kind), earlier.work[kind]);
  // Its evaluations and the entries they made are one work with the nodes
  // (see mostWork).
  addOtherWork(Work::nodes, plus(times(earlier.nodes, workPrices::node), times(earlier.entries, workPrices::entryMade)));
  if (earlier.costliestExtra > costliestExtra) {
    costliestExtra = earlier.costliestExtra;
    costliestGenerator = earlier.costliestGenerator;
  }
  // What the request took before still counts, from where it started, and
  // its fresh memory was charged.
  heapAtStart = earlier.heapAtStart;
  systemRefusalsAtStart = std::min(systemRefusalsAtStart, earlier.systemRefusalsAtStart);
  clockAtStart = std::min(clockAtStart, earlier.clockAtStart);
  if (isCurrent()) becameCurrent();
  samples = plus(samples, earlier.samples);
  messageBytes = plus(messageBytes, earlier.messageBytes);
  planningBytes = plus(planningBytes, earlier.planningBytes);
  programTextBytes = std::max(programTextBytes, earlier.programTextBytes);
  peakBytes = std::max(peakBytes, earlier.peakBytes);
  freshMemoryPeak = std::max(freshMemoryPeak, earlier.freshMemoryPeak);
  reckon();
}

void EvaluationBudget::checkEntriesAndMemory() {
  // The numbering starts again with each compilation, mostly right before
  // the budget does.
  const std::uint64_t drawn = AsmList::numbersDrawn();
  entries = drawn >= numbersAtStart ? drawn - numbersAtStart : drawn;
  if (entries > entryMark) reckon();
  // A node's price takes in the scopes an evaluation in a shallow program
  // climbs: only those beyond them are charged, node by node since the last
  // look, so that a long shallow part leaves no credit to a deep one.
  const std::uint64_t passed = WorkMeter::scopesPassedSoFar() - scopesAtStart;
  const std::uint64_t climbed = passed - scopesSeen;
  const std::uint64_t covered = times(nodes - nodesSeen, workPrices::scopesPerNode);
  scopesSeen = passed;
  nodesSeen = nodes;
  if (climbed > covered) chargeWork(Work::scopes, times(climbed - covered, workPrices::scopePassed));
  checkMemory();
}

std::uint64_t EvaluationBudget::workDone() const {
  return plus(plus(times(nodes, workPrices::node), times(entries, workPrices::entryMade)), otherWork);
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
  entryMark = entries + third / workPrices::entryMade;
  otherMark = otherWork + third;
}

void EvaluationBudget::addOtherWork(Work kind, std::uint64_t picoseconds) {
  auto& spent = work[static_cast<std::size_t>(kind)];
  spent = plus(spent, picoseconds);
  otherWork = plus(otherWork, picoseconds);
}

void EvaluationBudget::chargeWork(Work kind, std::uint64_t picoseconds) {
  if (exhausted()) throwRefusal();
  addOtherWork(kind, picoseconds);
  if (otherWork > otherMark) reckon();
  lookAtMemory();
  if (--chargesToClockLook == 0) lookAtClock();
}

void EvaluationBudget::expectWork(Work kind, std::uint64_t picoseconds) {
  if (exhausted()) throwRefusal();
  if (picoseconds > workLeft()) refuseWork(kind);
}

EvaluationBudget::Work EvaluationBudget::mostWork() const {
  // Evaluations, the entries they make and what the layers below charged
  // as evaluation are one work, which the probe says what multiplied.
  auto parts = work;
  parts[static_cast<std::size_t>(Work::nodes)] = plus(
      plus(times(nodes, workPrices::node), times(entries, workPrices::entryMade)),
      work[static_cast<std::size_t>(Work::nodes)]);
  return static_cast<Work>(std::max_element(parts.begin(), parts.end()) - parts.begin());
}

void EvaluationBudget::refuseWork(Work most) { refuse(workRefusal(most)); }

std::string EvaluationBudget::workRefusal(Work most) const {
  return "compilation stopped: the program would take more than " + seconds(limits.work) +
         " s of processor time to compile, most of it " + workCause(most);
}

std::string EvaluationBudget::workCause(Work most) const {
  std::string text;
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
    case Work::waves:
      return text +
             "making waves in loops the compiler unrolls (each wave made is looked up among the waves made "
             "before and entered in their table)";
    case Work::messages:
      return text + "formatting messages of long texts in loops the compiler unrolls (print fewer or shorter texts)";
    case Work::arguments:
      return text + "evaluating calls with very many arguments (combine fewer or shorter waves in one call)";
    case Work::parsing:
      return text + "parsing its text (the program is too long)";
    case Work::waveFiles:
      return text + "reading its wave files (use smaller files)";
    case Work::scopes:
      return text +
             "looking up names from scopes nested too deeply, in loops the compiler unrolls (each look-up climbs "
             "every enclosing scope)";
    case Work::requestText:
      return text + "reading the options and settings it was given (give fewer or shorter options)";
    case Work::waveList:
      return text +
             "reading the wave list and folders it was given (name fewer or shorter entries, or folders of fewer "
             "files)";
    case Work::planning:
      return text + "planning the wave memory of its plays (play fewer waves)";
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
  if (times(count, workPrices::node) > limits.work) {
    refuse(workRefusal(Work::nodes));
  }
}

void EvaluationBudget::chargeError(std::size_t characters) {
  if (exhausted()) return;
  addOtherWork(Work::errors, plus(workPrices::error, times(characters, workPrices::errorCharacter)));
  if (workDone() > limits.work) {
    refusalText = workRefusal(mostWork());
  } else {
    reckon();
  }
}

void EvaluationBudget::chargeSamples(std::uint64_t count) {
  checkSamples(count);
  chargeSamplesMade(count);
}

void EvaluationBudget::chargeSamplesMade(std::uint64_t count) {
  samples = plus(samples, count);
  chargeWork(Work::samples, times(count, workPrices::plainSample));
}

void EvaluationBudget::checkSamples(std::uint64_t count) {
  if (exhausted()) throwRefusal();
  checkMemory(times(count, Signal::bytesPerSample), MemoryPart::samples);
  if (times(count, workPrices::plainSample) > workLeft()) refuseWork(Work::samples);
}

void EvaluationBudget::chargeSampleWork(std::uint64_t count, std::uint64_t extra, const std::string& name) {
  if (exhausted()) throwRefusal();
  if (extra > costliestExtra) {
    costliestExtra = extra;
    costliestGenerator = name;
  }
  if (plus(times(count, workPrices::plainSample), extra) > workLeft()) {
    refuseWork(Work::samples);
  }
  chargeWork(Work::samples, extra);
}

std::uint64_t EvaluationBudget::bytesHeld() const {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(HeapCounter::bytesHeld() - heapAtStart, 0));
}

// The samples made, as far as what is held can hold them: waves made and
// dropped again leave no samples behind.
std::uint64_t EvaluationBudget::sampleBytes() const {
  return std::min(times(samples, Signal::bytesPerSample), bytesHeld());
}

// What the planning of the plays takes, as far as what is held beside the
// samples can hold it.
std::uint64_t EvaluationBudget::plannedBytes() const {
  return std::min(planningBytes, bytesHeld() - sampleBytes());
}

void EvaluationBudget::checkMemory(std::uint64_t more, MemoryPart part) {
  const std::uint64_t held = bytesHeld();
  nextMemoryLook = HeapCounter::bytesHeld() + memoryLookStride;
  peakBytes = std::max(peakBytes, held);
  if (plus(held, more) > limits.memoryBytes) refuseMemory(held, more, part);
  lookAtClock();
  chargeFreshMemory(held - sampleBytes() - plannedBytes());
}

void EvaluationBudget::expectBytes(Memory kind, std::uint64_t bytes) {
  if (exhausted()) throwRefusal();
  switch (kind) {
    case Memory::samples:
      return checkMemory(bytes, MemoryPart::samples);
    case Memory::messages:
      return checkMemory(bytes, MemoryPart::messages);
    case Memory::waveFileText:
      return checkMemory(bytes, MemoryPart::waveFileText);
    case Memory::planning:
      checkMemory(bytes, MemoryPart::planning);
      planningBytes = plus(planningBytes, bytes);
      return;
    case Memory::image:
      return checkMemory(bytes, MemoryPart::image);
    case Memory::requestText:
      // Taken to be held while the request is read.
      checkMemory(bytes, MemoryPart::requestText);
      requestTextBytes = plus(requestTextBytes, bytes);
      return;
    case Memory::programText:
      // Made once, of the caller's text, and held while it is compiled.
      checkMemory(bytes, MemoryPart::programText);
      programTextBytes = bytes;
      return;
  }
}

// Each part takes what it is known to hold, in turn, up to what is held in
// all; what is about to be taken counts with the part it is for.
void EvaluationBudget::refuseMemory(std::uint64_t held, std::uint64_t more, MemoryPart forPart) {
  if (parsing) refuse(syntaxTreeRefusal());
  MemoryParts parts{};
  const auto part = [&parts](MemoryPart which) -> std::uint64_t& { return parts[static_cast<std::size_t>(which)]; };
  std::uint64_t left = held;
  const auto take = [&left](std::uint64_t known) {
    const std::uint64_t taken = std::min(known, left);
    left -= taken;
    return taken;
  };
  part(MemoryPart::samples) = take(times(samples, Signal::bytesPerSample));
  part(MemoryPart::syntaxTree) = take(syntaxBytes);
  part(MemoryPart::messages) = take(messageBytes);
  part(MemoryPart::planning) = take(planningBytes);
  part(MemoryPart::programText) = take(programTextBytes);
  part(MemoryPart::requestText) = take(requestTextBytes);
  part(MemoryPart::rest) = left;
  part(forPart) = plus(part(forPart), more);
  static_assert(std::size(memoryPartNames) == static_cast<std::size_t>(MemoryPart::count));
  const auto most = static_cast<std::size_t>(std::max_element(parts.begin(), parts.end()) - parts.begin());
  std::string text = "compilation stopped: the program holds more than " + std::to_string(limits.memoryBytes) +
                     " bytes of memory while it is compiled, most of them for " + memoryPartNames[most] + " (";
  // In tenths of megabytes: the few kilobytes that tables made on a
  // process's first compile add do not change the text. What rounds to
  // nothing is left out: most programs use a few of the kinds.
  const char* separator = "";
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::string amount = megabytes(parts[index]);
    if (amount == "0.0" && index != most) continue;
    text += separator + amount + " MB for " + memoryPartNames[index];
    separator = ", ";
  }
  refuse(text + ")");
}

// Memory the compilation holds beyond what the heap keeps from before is
// fresh: its pages fault in as they are first written, which costs more
// than most of what is written into them. The prices of the samples and of
// the planning take in their own pages.
void EvaluationBudget::chargeFreshMemory(std::uint64_t heldBesideSamples) {
  const std::uint64_t reached = std::max(heldBesideSamples, workPrices::memoryAtHand);
  if (reached <= freshMemoryPeak) return;
  const std::uint64_t fresh = reached - std::max(freshMemoryPeak, workPrices::memoryAtHand);
  freshMemoryPeak = reached;
  chargeWork(Work::nodes, times(fresh, workPrices::freshByte));
}

// The text counts in: the names and literals of the tree hold its
// characters.
std::uint64_t EvaluationBudget::mostSyntaxNodes(std::size_t length) const {
  return (limits.memoryBytes - std::min<std::uint64_t>(limits.memoryBytes, length)) / sizeof(Expression);
}

void EvaluationBudget::syntaxTreeParsed() {
  parsing = false;
  // The program's text, counted as such, is no part of the tree.
  syntaxBytes = bytesHeld() - std::min(bytesHeld(), programTextBytes);
}

std::string EvaluationBudget::syntaxTreeRefusal() const {
  return "compilation stopped: the program's syntax tree takes more than " + std::to_string(limits.memoryBytes) +
         " bytes of memory (the program is too long)";
}

bool EvaluationBudget::admitsMessage(std::uint64_t bytes) {
  if (exhausted()) return false;
  try {
    checkMemory(bytes, MemoryPart::messages);
  } catch (const CompilerException&) {
    return false;
  }
  messageBytes = plus(messageBytes, bytes);
  return true;
}

void EvaluationBudget::refuse(const std::string& text) {
  refusalText = text;
  throwRefusal();
}

void EvaluationBudget::throwRefusal() const { throw CompilerException(refusalText); }

}  // namespace vexor
