#pragma once
// What one compilation may spend while it evaluates the program. The unroll
// limit bounds each loop on its own, but nested unrolled loops multiply, a
// repeat whose body emits code is evaluated twice (trial and real), and
// recursive user functions expand until the nesting limit: a short program
// could keep the compiler busy for hours or fill the memory. The budget
// counts the work of the whole compilation instead: evaluated nodes, the
// instruction entries that evaluations hand up (each is copied by the
// parent), generated wave samples and the text of recorded messages. Errors
// count as evaluation steps too, at what reporting one costs: a loop around
// an error reports it again at every pass, and each report formats its text,
// often after an exception, which takes as long as evaluating a hundred
// nodes. The budget bounds what the program's code holds as well: the nodes
// of its syntax tree and the instruction entries made, which a long text or
// an unrolled loop multiplies.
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
    // nodes of the program's syntax tree, held while it is evaluated, and
    // the instruction entries made while it is evaluated (placeholders,
    // labels and dropped ones included), each counted once.
    std::uint64_t syntaxNodes;
    std::uint64_t entriesMade;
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
    if (nodes % entriesMadeInterval == 0) checkEntriesMade();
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
  // Whether a message of that many characters may still be stored; a refused
  // one exhausts the budget (the refusal text is then `refusal()`).
  bool admitsMessage(std::size_t characters);

  // The refusal of a program whose syntax tree would hold more than
  // limits.syntaxNodes nodes; its parse stops at the first node too many.
  std::string syntaxNodesRefusal() const;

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
  // Entries are made by the emitters, which know no budget: their count is
  // looked at every so many evaluated nodes, each of which makes a few.
  static constexpr std::uint64_t entriesMadeInterval = 256;
  void checkEntriesMade();

  Limits limits;
  std::uint64_t nodes = 0;
  std::uint64_t errorSteps = 0;  // the part of `nodes` charged for errors
  std::uint64_t entries = 0;
  std::uint64_t samples = 0;
  std::uint64_t messageBytes = 0;
  std::string refusalText;
  std::function<Multiplier()> multiplierProbe;
};

}  // namespace vexor
