#pragma once
// The result of evaluating one syntax-tree node: the items it yields, the
// instructions generated for it and its program-flow chain. Parents take over
// their children's instructions and chains. Always held by shared ownership;
// an empty pointer (a missing result) differs from an empty result.

#include "eval/EvalResultValue.h"
#include "foundation/RecycledAllocator.h"
#include "frontend/Value.h"
#include "frontend/VarType.h"
#include "ir/AsmList.h"
#include "ir/NodeChain.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

class Node;
class WaveformFront;

class EvalResults {
 public:
  // Nearly every result is one value, and many lists (arguments, short
  // blocks) join two: those are held in place, not on the heap. More slots
  // make every result bigger and cost more than they save.
  using Values = boost::container::small_vector<EvalResultValue, 2>;

  // The empty result: no items, no instructions, no chain. User-provided,
  // so that make() with no arguments (value-initialisation) does not first
  // zero the whole object: every member initialises itself.
  EvalResults() {}  // NOLINT(modernize-use-equals-default)
  // One item of type t, without value or register (a built-in's result).
  explicit EvalResults(VarType t);

  // A new shared result built from the arguments. Every evaluated node makes
  // one and drops it soon after: their memory is taken from, and given back
  // to, a few blocks that the thread keeps, not the heap each time.
  template <typename... Args>
  static std::shared_ptr<EvalResults> make(Args&&... args) {
    return std::allocate_shared<EvalResults>(RecycledAllocator<EvalResults>(),
                                             std::forward<Args>(args)...);
  }

  // Every setValue replaces the items by exactly one. A register number
  // below 0 stands for no register.
  void setValue(const EvalResultValue& item);
  void setValue(VarType t);
  void setValue(VarType t, int reg);
  void setValue(VarType t, const Value& v);
  void setValue(VarType t, const Value& v, int reg);
  void setValue(VarType t, VarSubType s, const Value& v);
  void setValue(VarType t, VarSubType s, const Value& v, int reg);
  // A const item with that value.
  void setValue(const Value& v);
  void setValue(const char* text) { setValue(Value(text)); }
  // An item of type t holding the text.
  void setValue(VarType t, const std::string& text);
  void setValue(VarType t, const char* text) { setValue(t, std::string(text)); }
  // A const item holding the double.
  void setValue(double d);

  // A number after a type would silently become a register number: pass the
  // value as a Value instead.
  void setValue(VarType t, double) = delete;
  void setValue(VarType t, bool) = delete;

  // Appends one instruction entry.
  void addAssembler(const AsmList::Asm& entry) { asmList.append(entry); }
  void addAssembler(AsmList::Asm&& entry) { asmList.append(std::move(entry)); }

  // Takes over a part's instructions or items: they are moved and the part
  // is left without them. Results nest as deep as the program, so a parent
  // never copies what a child hands up; the instructions are spliced, at a
  // cost independent of their number. Most parts (numbers, names) have no
  // instructions: they cost a test, not a call.
  void takeAsmOf(EvalResults& part) {
    if (!part.asmList.empty()) asmList.splice(std::move(part.asmList));
  }
  void takeValuesOf(EvalResults& part);

  // The wave of a wave result; empty for any other.
  const std::shared_ptr<WaveformFront>& waveform() const { return rare ? rare->waveform : noWave; }
  // The element of an indexed wave access; empty for any other result.
  const std::shared_ptr<EvalResults>& element() const { return rare ? rare->element : noElement; }
  void setWaveform(std::shared_ptr<WaveformFront> wave) { rareParts().waveform = std::move(wave); }
  void setElement(std::shared_ptr<EvalResults> part) { rareParts().element = std::move(part); }
  void dropElement() {
    if (rare) rare->element.reset();
  }
  // Whether the result has a wave or an element.
  bool hasWaveOrElement() const { return rare && (rare->waveform || rare->element); }

  Values values;
  AsmList asmList;
  NodeChain chain;                          // the program-flow chain
  std::string text;                         // the expression as written
  bool returned = false;                    // a return statement ran on every path
  // Read from a variable: the result keeps to itself rather than stand for
  // a list. A mark, not the name: every use of a name would copy it.
  bool readFromVariable = false;

 private:
  // Few results have a wave or an element: both are kept apart, made on
  // first use, so that every other result is smaller and has two shared
  // pointers less to make and to drop.
  // Their memory is recycled as the results' own: a program of many waves
  // makes and drops one per wave.
  struct RareParts {
    std::shared_ptr<WaveformFront> waveform;
    std::shared_ptr<EvalResults> element;
  };
  struct DropRareParts {
    void operator()(RareParts* parts) const noexcept {
      parts->~RareParts();
      RecycledAllocator<RareParts>().deallocate(parts, 1);
    }
  };
  RareParts& rareParts() {
    if (!rare) rare.reset(new (RecycledAllocator<RareParts>().allocate(1)) RareParts());
    return *rare;
  }
  static inline const std::shared_ptr<WaveformFront> noWave{};
  static inline const std::shared_ptr<EvalResults> noElement{};

  std::unique_ptr<RareParts, DropRareParts> rare;
};

}  // namespace vexor
