#pragma once
// What one compilation may spend while it evaluates the program. The unroll
// limit bounds each loop on its own, but nested unrolled loops multiply, a
// repeat whose body emits code is evaluated twice (trial and real), and
// recursive user functions expand until the nesting limit: a short program
// could keep the compiler busy for hours or fill the memory. The budget
// counts the work of the whole compilation instead: evaluated nodes and
// unrolled iterations, the instruction entries that evaluations hand up
// (each is copied by the parent), generated wave samples and the text of
// recorded messages. Errors count as evaluation steps too, at what reporting
// one costs: a loop around an error reports it again at every pass, and each
// report formats its text, often after an exception, which takes as long as
// evaluating a hundred nodes. Names are charged by their length where they
// are looked up, hashed and compared.
//
// The budget bounds the memory the program's code holds as well: its syntax
// tree with its text, and the instruction entries alive with the texts they
// carry. That is memory, not work: code that is dropped (the branch a
// compile-time condition does not take, a trial, what a compile-time call
// made) is released, and no longer counts.
//
// Once any limit is passed the budget stays exhausted: every later node
// charge throws again, so a construct that catches the refusal and goes on
// (a switch case) is stopped at its next evaluation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vexor {

class EvaluationBudget {
 public:
  struct Limits {
    std::uint64_t nodes;
    std::uint64_t entries;
    std::uint64_t samples;  // Signal::bytesPerSample bytes each
    std::uint64_t messageBytes;
    // Memory rather than work, so the same whatever the unroll limit: the
    // bytes the program's code holds while it is compiled (its syntax tree
    // and its instructions), and those its instructions hold.
    std::uint64_t codeBytes;
    std::uint64_t entryBytes;
  };

  // Generous for the longest loop the unroll limit admits (unrollLimit + 1
  // iterations of a body of some dozens of nodes), plus a fixed allowance for
  // the rest of the program.
  static Limits forUnrollLimit(std::int32_t unrollLimit);

  explicit EvaluationBudget(const Limits& limits) : limits(limits) {}

  // Starts a compilation with nothing spent.
  void restart();
  const Limits& getLimits() const { return limits; }
  void setLimits(const Limits& newLimits) { limits = newLimits; }

  // One evaluated node. Throws CompilerException with the refusal when a
  // limit is passed, or was passed before. Charged for every node and every
  // result: inline, the refusal out of line.
  void chargeNode() {
    if (exhausted()) throwRefusal();
    if (++nodes > limits.nodes) refuseNodes();
    if (nodes % codeCheckInterval == 0) checkCodeBytes();
  }
  // A name of that many characters looked up (hashed and compared on the
  // way), charged as evaluation steps beyond the node that names it: a long
  // name in an unrolled loop costs its length at every pass. Inline: nearly
  // every name is short, and costs nothing.
  void chargeName(std::size_t characters) {
    if (characters >= charactersPerNameStep) chargeLongName(characters);
  }
  // The characters a join of compile-time strings copied, charged as
  // evaluation steps: a long string joined anew in an unrolled loop is
  // copied at every pass.
  void chargeCopy(std::size_t characters) {
    if (characters >= charactersPerCopyStep) chargeLongCopy(characters);
  }
  // Throws as chargeNode when a node is certain to be evaluated `count`
  // times in all, more than the limit admits, without charging: a nest of
  // repeats, each of which evaluates its body twice or more, is refused
  // before the evaluations are made.
  void expectEvaluations(std::uint64_t count);
  // One error reported, with a text of that many characters, charged as
  // evaluation steps. A program that reports errors makes no image, so the
  // charge takes the whole cost without ever refusing a valid program. Never
  // throws (it is charged where exceptions are caught): once the limit is
  // passed, the next charge throws.
  void chargeError(std::size_t characters);
  // What multiplies the evaluations when the node limit is passed, for the
  // refusal to say what ran out: loops the compiler unrolls or user function
  // calls it expands, or else repeats, which evaluate their body twice (a
  // trial, then the loop). The first is taken without a probe.
  enum class Multiplier { unrolledLoopsOrCalls, repeats };
  void setMultiplierProbe(std::function<Multiplier()> probe) { multiplierProbe = std::move(probe); }
  // The instruction entries an evaluation hands to its parent; throws as
  // chargeNode.
  void chargeEntries(std::uint64_t count) {
    if (exhausted()) throwRefusal();
    entries += count;
    if (entries > limits.entries) refuseEntries();
  }
  // The samples of a newly generated wave; throws as chargeNode.
  void chargeSamples(std::uint64_t samples);
  // Throws as chargeSamples would, without charging: a wave of that many
  // samples is refused before its memory is taken.
  void checkSamples(std::uint64_t samples);
  // The samples of a wave about to be made by a generator `name` that takes
  // `cost` times as long a sample as a plain one: the time beyond a plain
  // sample's is charged now, as that many samples more, and the wave is
  // refused while all of it would pass the limit. The samples themselves
  // are charged once the wave is made.
  void chargeSampleWork(std::uint64_t samples, std::uint64_t cost, const std::string& name);
  // Whether a message of that many characters may still be stored; a refused
  // one exhausts the budget (the refusal text is then `refusal()`).
  bool admitsMessage(std::size_t characters);

  // The syntax tree of a text of `length` characters: the most nodes it may
  // have, and once parsed, how many it has (held until the compilation
  // ends). A tree that would pass the limit is refused with
  // syntaxTreeRefusal() at its first node too many.
  std::uint64_t mostSyntaxNodes(std::size_t length) const;
  void holdSyntaxTree(std::uint64_t nodeCount, std::size_t length);
  std::string syntaxTreeRefusal() const;
  // What the program's code holds now: its syntax tree, the instruction
  // entries alive with their texts, and its compile-time strings.
  std::uint64_t codeBytesHeld() const { return syntaxBytes + entryBytesHeld() + stringBytesHeld(); }

  bool exhausted() const { return !refusalText.empty(); }
  const std::string& refusal() const { return refusalText; }

 private:
  [[noreturn]] void refuse(const std::string& text);
  [[noreturn]] void refuseNodes();
  // Why the node limit was passed: the errors when they took most of the
  // steps, else what the probe names.
  std::string nodeRefusal() const;
  [[noreturn]] void refuseEntries();
  [[noreturn]] void throwRefusal() const;
  [[gnu::noinline]] void chargeLongName(std::size_t characters);
  // Entries are made by the emitters, which know no budget: what they hold
  // is looked at every so many evaluated nodes, each of which makes a few.
  static constexpr std::uint64_t codeCheckInterval = 256;
  // Hashing and comparing a name takes about a step (some 60 ns) for every
  // hundred characters: half that is charged.
  static constexpr std::size_t charactersPerNameStep = 64;
  // A step copies some 600 characters: half that is charged.
  static constexpr std::size_t charactersPerCopyStep = 256;
  [[gnu::noinline]] void chargeLongCopy(std::size_t characters);
  // Steps charged beside the nodes; throws as chargeNode.
  void chargeSteps(std::uint64_t steps);
  void checkCodeBytes();
  std::uint64_t entryBytesHeld() const;
  std::uint64_t stringBytesHeld() const;

  Limits limits;
  std::uint64_t nodes = 0;
  std::uint64_t errorSteps = 0;  // the part of `nodes` charged for errors
  std::uint64_t nameSteps = 0;   // the part charged for long names
  std::uint64_t entries = 0;
  std::uint64_t samples = 0;
  std::uint64_t messageBytes = 0;
  std::uint64_t syntaxBytes = 0;
  // What the thread's entries and their texts held when the compilation
  // started: lists of an earlier one may still be alive.
  std::uint64_t entriesAtStart = 0;
  std::int64_t textBytesAtStart = 0;
  std::int64_t stringBytesAtStart = 0;
  std::string refusalText;
  std::function<Multiplier()> multiplierProbe;
};

}  // namespace vexor
