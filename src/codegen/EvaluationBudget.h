#pragma once
// What one compilation may spend while it evaluates the program. The unroll
// limit bounds each loop on its own, but nested unrolled loops multiply, a
// repeat whose body emits code is evaluated twice (trial and real), and
// recursive user functions expand until the nesting limit: a short program
// could keep the compiler busy for hours or fill the memory. The budget
// bounds the two things a compilation must not run out of instead, whatever
// spends them.
//
// Time: every kind of work is charged at its measured price (WorkPrices.h),
// so the sum estimates the processor time spent, and a compilation whose
// work passes the limit is stopped. The budget is the thread's WorkMeter
// while the compilation runs (the request's own budget is, while its texts,
// wave list and folders are read, and while its image is written; each
// carries on from the other's total): evaluated nodes and unrolled passes
// are charged here, the layers below charge their own work where it
// iterates (waves, arguments, samples, messages, parsing, wave files, the
// request's texts and wave list, and after the evaluation the planning of
// the plays kept), and what is too cheap to charge one at a time
// (instruction entries made, scopes climbed) is counted and charged every
// few nodes. Work that is about to be done in one piece (a wave, a nest of
// repeats, the planning) is refused before it starts.
//
// Memory: one bound on the bytes the compilation holds, whatever holds
// them: every heap block the compiler's code takes while the compilation
// runs on its thread is counted as it is taken and given back as it is freed
// (HeapCounter), and the budget looks at that count every few nodes and
// whenever work is charged. Code that is dropped (the branch a compile-time
// condition does not take, a trial, what a compile-time call made) is freed,
// and no longer counts. Sizes the program gives (a wave's samples, a
// message) are checked before they are allocated.
//
// Processor time: prices can miss what a construct really costs. The budget
// reads the thread's processor clock at its checks (cheaply: see
// ThreadClock), from the request's entry on, and stops a compilation that
// used more than a ceiling, twice the time the work limit stands for: the
// work limit stays the limit a program meets the same on every machine, and
// the ceiling catches what no price lists. Likewise the heap count's
// ceiling refuses a block that would carry what the compilation holds past
// the memory limit before it is taken, whoever takes it.
//
// A refusal names what took the most. Once any limit is passed the budget
// stays exhausted: every later node charge throws again, so a construct
// that catches the refusal and goes on (a switch case) is stopped at its
// next evaluation.

#include "foundation/HeapCounter.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace vexor {

class EvaluationBudget final : public WorkMeter {
 public:
  // Shorter names and copies cost no more than the node that makes them,
  // which is charged already. A name past the length a string holds in
  // place takes a block of the heap at each copy, and is hashed and
  // compared in more steps.
  static constexpr std::size_t longName = 16;
  static constexpr std::size_t longCopy = 256;

  struct Limits {
    // Picoseconds of processor time, at the prices of WorkPrices.h.
    std::uint64_t work;
    // Bytes held at once.
    std::uint64_t memoryBytes;
    // Picoseconds of processor time the thread may use, measured.
    std::uint64_t processorTime = standardProcessorTime;
  };
  // Twice the processor time that every compilation is to end within.
  static constexpr std::uint64_t standardProcessorTime = 20'000'000'000'000;

  // The limits of every compilation: a few seconds of work, and a memory
  // that keeps the process well below 2 GB with the image made from it.
  static Limits standard();

  explicit EvaluationBudget(const Limits& limits) : limits(limits) { restart(); }

  // Starts a compilation with nothing spent.
  void restart();
  // Counts in, right after restart, what an earlier budget of the same
  // request spent before this one started (the request's options, wave list
  // and files before its compilation, or the compilation before the image):
  // its work by kind, and the memory counted from where it started, so that
  // a refusal and workDone() see the request's total. Throws the refusal
  // when that passes the limits.
  void carryOver(const EvaluationBudget& earlier);
  const Limits& getLimits() const { return limits; }
  void setLimits(const Limits& newLimits);

  // One evaluated node. Throws CompilerException with the refusal when a
  // limit is passed, or was passed before. Charged for every node and every
  // result: inline, the reckoning out of line.
  void chargeNode() {
    if (exhausted()) throwRefusal();
    if (++nodes > nodeMark) reckon();
    if (nodes % memoryCheckInterval == 0) checkEntriesAndMemory();
  }
  // Work that costs as much as `count` nodes.
  void chargeNodes(std::uint64_t count) {
    if (exhausted()) throwRefusal();
    nodes += count;
    if (nodes > nodeMark) reckon();
  }
  // Evaluation work priced apart from the nodes it evaluates (a repeat's
  // pass), in picoseconds; throws as chargeNode.
  void chargeEvaluation(std::uint64_t picoseconds) { chargeWork(Work::nodes, picoseconds); }
  // A name of that many characters looked up (hashed and compared on the
  // way): a long name in an unrolled loop costs its length at every pass.
  // Inline: nearly every name is short, and costs no more than its node.
  void chargeName(std::size_t characters) {
    if (characters >= longName) {
      chargeWork(Work::names, workPrices::longNameUse + characters * workPrices::nameCharacter);
    }
  }
  // The characters a join of compile-time strings copied: a long string
  // joined anew in an unrolled loop is copied at every pass, and so is what
  // its buffer holds where it moves to grow.
  void chargeCopy(std::size_t characters) {
    if (characters >= longCopy) chargeWork(Work::copies, characters * workPrices::characterJoined);
  }
  // The same for a construct's text as written, copied from its parts'
  // (a long literal's, then the statement's holding it).
  void chargeTextCopy(std::size_t characters) {
    if (characters >= longCopy) chargeWork(Work::copies, characters * textCopyPrice(characters));
  }
  // What a character of such a copy costs. The texts of one construct's
  // evaluations, made one after the other at each pass of a loop, are equal
  // blocks that lie their size apart, and a copy between two that lie just
  // past a multiple of 4 KiB apart stalls on the processor's false
  // dependencies of loads on stores to the same place in another page: it
  // runs several times slower than at any other length.
  static constexpr std::uint64_t textCopyPrice(std::size_t characters) {
    const std::size_t block = (characters + 1 + 8 + 15) & ~std::size_t{15};
    const bool aliased = characters >= 4096 && block % 4096 < workPrices::aliasedCopyReach;
    return aliased ? workPrices::aliasedCharacterCopied : workPrices::characterCopied;
  }
  // Throws as chargeNode when a node is certain to be evaluated `count`
  // times in all, more than the work limit admits, without charging: a nest
  // of repeats, each of which evaluates its body twice or more, is refused
  // before the evaluations are made.
  void expectEvaluations(std::uint64_t count);
  // One error reported, with a text of that many characters. A program that
  // reports errors makes no image, so the charge takes the whole cost
  // without ever refusing a valid program. Never throws (it is charged
  // where exceptions are caught): once the limit is passed, the next charge
  // throws.
  void chargeError(std::size_t characters);
  // What multiplies the evaluations when the work limit is passed by
  // evaluated nodes, for the refusal to say what ran out: loops the compiler
  // unrolls or user function calls it expands; repeats whose bodies emit
  // code, which evaluate their body twice (a trial, then the loop); or
  // repeats whose bodies emit nothing, which the compiler unrolls. The
  // first is taken without a probe.
  enum class Multiplier { unrolledLoopsOrCalls, repeats, emptyRepeats };
  void setMultiplierProbe(std::function<Multiplier()> probe) { multiplierProbe = std::move(probe); }
  // The samples of a wave about to be made, at a plain sample's price,
  // refused (as chargeNode throws) before their memory is taken.
  void chargeSamples(std::uint64_t samples);
  // The same for samples made already, whose memory the heap count holds.
  void chargeSamplesMade(std::uint64_t samples);
  // Throws as chargeSamples would, without charging: a wave of that many
  // samples is refused before its memory is taken and its time spent.
  void checkSamples(std::uint64_t samples);
  // The samples of a wave about to be made by the generator `name`, which
  // take `extra` picoseconds beyond what as many plain samples take: the
  // extra is charged now, and the wave is refused while all of its work
  // would pass the limit. The samples themselves are charged once the wave
  // is made.
  void chargeSampleWork(std::uint64_t samples, std::uint64_t extra, const std::string& name);
  // Whether a message of that many bytes may still be stored; a refused one
  // exhausts the budget (the refusal text is then `refusal()`).
  bool admitsMessage(std::uint64_t bytes);

  // The syntax tree of a text of `length` characters: the most nodes it may
  // have. A tree that would pass the limit is refused with
  // syntaxTreeRefusal() at its first node too many.
  std::uint64_t mostSyntaxNodes(std::size_t length) const;
  std::string syntaxTreeRefusal() const;
  // The tree is being parsed, is parsed, and is let go: what the
  // compilation takes while it parses is the tree's, for a refusal to name
  // (the refusal while it parses is syntaxTreeRefusal()).
  void syntaxTreeParsing() { parsing = true; }
  // A copy of the program's text about to be taken outside the count (the
  // scanner's), or before the parse: refused when it would not fit beside
  // what is held, naming the text.
  void expectTextCopy(std::uint64_t bytes) { checkMemory(bytes, MemoryPart::programText); }
  // A copy of the program's text the compilation took and holds while it
  // runs (one with its line endings unified): counted as the text.
  void textCopyHeld(std::uint64_t bytes) { programTextBytes = plus(programTextBytes, bytes); }
  void syntaxTreeParsed();
  void syntaxTreeReleased() { syntaxBytes = 0; }

  // What the compilation holds now: what its thread took from the heap since
  // it started, and has not given back.
  std::uint64_t bytesHeld() const;
  // The most it held at any of its checks, for an audit of the counts.
  std::uint64_t peakBytesHeld() const { return peakBytes; }
  // The work done so far, in picoseconds.
  std::uint64_t workDone() const;

  bool exhausted() const { return !refusalText.empty(); }
  // Whether the system refused the thread a block since the request
  // started.
  bool systemRefusedBlocks() const { return HeapCounter::systemRefusals() != systemRefusalsAtStart; }
  // Throws the refusal when a limit was passed, and std::bad_alloc when the
  // system refused a block. A block refused inside a stream's write is
  // caught by the stream, which only marks itself bad and goes on: the
  // compilation still fails for it, at the latest when it would hand on its
  // result.
  void throwIfRefused() const {
    if (exhausted()) throwRefusal();
    if (systemRefusedBlocks()) throw std::bad_alloc();
  }
  // The compilation failed or was refused: what reports it may take memory
  // beyond the limit, by a bounded reserve.
  void allowWayOut() {
    blockRefused = true;
    if (isCurrent()) becameCurrent();
  }
  const std::string& refusal() const { return refusalText; }

 private:
  // What a memory refusal tells apart. Only the samples and the messages
  // are counted as such, the syntax tree as what parsing took, the program's
  // text at its length once it was made (with its copies held), the
  // request's texts at what was taken for them while the request is read, a
  // wave file's text and the planning of the plays only while they are
  // about to be taken; the rest is what remains of the count.
  enum class MemoryPart : std::uint8_t {
    samples,
    syntaxTree,
    messages,
    waveFileText,
    planning,
    image,
    requestText,
    programText,
    rest,
    count
  };
  using MemoryParts = std::array<std::uint64_t, static_cast<std::size_t>(MemoryPart::count)>;

  // What the layers below charge through the thread's meter.
  void addWork(Work kind, std::uint64_t picoseconds) override { chargeWork(kind, picoseconds); }
  void expectWork(Work kind, std::uint64_t picoseconds) override;
  void addSamples(std::uint64_t count) override { chargeSamples(count); }
  void expectBytes(Memory kind, std::uint64_t bytes) override;
  void becameCurrent() override;
  // The heap count's handler of a block past the ceiling.
  static void overCeiling(void* budget, std::size_t size);
  [[noreturn]] void refuseBlock(std::size_t size);
  // Reads the wall clock, and once a stride of it passed, the thread's
  // processor clock: refuses once the compilation used more than its
  // ceiling.
  void lookAtClock();
  [[noreturn]] void refuseProcessorTime();

  // Every instruction entry made is charged once, when the count of entries
  // the thread has numbered is read: handing entries up costs a splice, not
  // a pass over them. Checks the memory held too.
  void checkEntriesAndMemory();

  // Adds the work of another kind than nodes and entries; chargeWork
  // refuses too once the sum passes the limit.
  void addOtherWork(Work kind, std::uint64_t picoseconds);
  void chargeWork(Work kind, std::uint64_t picoseconds);
  // Sums the work, refuses once it passes the limit, and else sets the
  // marks the charges may reach before the next reckoning: nodes, entries
  // and the other kinds each get a third of what is left, so that together
  // they stay within it.
  void reckon();
  std::uint64_t workLeft() const;
  [[noreturn]] void refuseWork(Work most);
  std::string workRefusal(Work most) const;
  // What a refusal for work says took the most.
  std::string workCause(Work most) const;
  Work mostWork() const;
  // Checks what is held once the heap count rose by a stride since the last
  // check: a cheap look for every charge.
  void lookAtMemory() {
    if (HeapCounter::bytesHeld() >= nextMemoryLook) checkMemory();
  }
  // Refuses when what is held, with `more` bytes about to be taken for
  // `part`, passes the memory limit.
  void checkMemory(std::uint64_t more = 0, MemoryPart part = MemoryPart::rest);
  [[noreturn]] void refuseMemory(std::uint64_t held, std::uint64_t more, MemoryPart part);
  void chargeFreshMemory(std::uint64_t heldBesideSamples);
  std::uint64_t sampleBytes() const;
  std::uint64_t plannedBytes() const;
  [[noreturn]] void refuse(const std::string& text);
  [[noreturn]] void throwRefusal() const;

  // Entries are made by the emitters, which know no budget: the entries
  // made and what the code holds are looked at every so many evaluated
  // nodes, each of which makes a few.
  static constexpr std::uint64_t memoryCheckInterval = 256;
  // The rise of the heap count after which a charge looks at the memory.
  static constexpr std::int64_t memoryLookStride = 64 * 1024;
  // The wall time after which a check reads the processor clock, and the
  // charges after which one looks at the wall clock.
  static constexpr std::uint64_t clockLookStride = 1'000'000;
  static constexpr std::uint32_t chargesPerClockLook = 64;
  // What a compilation refused for its memory may take beyond it: its
  // refusal's text, its report and what unwinding makes.
  static constexpr std::int64_t memoryAfterRefusal = 64 << 20;

  Limits limits;
  std::uint64_t nodes = 0;
  std::uint64_t entries = 0;
  // The counts the charges may reach before the next reckoning.
  std::uint64_t nodeMark = 0;
  std::uint64_t entryMark = 0;
  std::uint64_t otherMark = 0;
  // The work of the other kinds, in picoseconds, each and in all.
  std::array<std::uint64_t, static_cast<std::size_t>(Work::count)> work{};
  std::uint64_t otherWork = 0;
  std::uint64_t samples = 0;
  // The generator whose samples cost the most beyond plain ones, and that
  // extra.
  std::string costliestGenerator;
  std::uint64_t costliestExtra = 0;
  std::uint64_t messageBytes = 0;
  std::uint64_t syntaxBytes = 0;
  // What the planning of the plays was to take, when it started.
  std::uint64_t planningBytes = 0;
  std::uint64_t programTextBytes = 0;
  // What the request's texts took while it was read; not carried into the
  // compilation, which the texts no longer hold.
  std::uint64_t requestTextBytes = 0;
  bool parsing = false;
  std::uint64_t peakBytes = 0;
  // The thread's heap count when the compilation started, and where the
  // next look at it is due.
  std::int64_t heapAtStart = 0;
  std::int64_t nextMemoryLook = 0;
  // Whether a block was refused: the ceiling then leaves room for the
  // refusal's way out.
  bool blockRefused = false;
  // The thread's processor clock when the request started, in nanoseconds,
  // the wall time of the next look at it, and the charges left before a
  // look at the wall clock.
  std::uint64_t clockAtStart = 0;
  std::uint64_t nextClockLook = 0;
  std::uint32_t chargesToClockLook = chargesPerClockLook;
  // The most held beside the samples, where fresh memory was charged up to.
  std::uint64_t freshMemoryPeak = 0;
  // The scopes the thread had climbed when the compilation started, and
  // the scopes climbed and nodes evaluated at the last look.
  std::uint64_t scopesAtStart = 0;
  std::uint64_t scopesSeen = 0;
  std::uint64_t nodesSeen = 0;
  // The entries the thread had numbered when the compilation started.
  std::uint64_t numbersAtStart = 0;
  // The blocks the system had refused the thread when the request started.
  std::uint64_t systemRefusalsAtStart = 0;
  std::string refusalText;
  std::function<Multiplier()> multiplierProbe;
};

}  // namespace vexor
