#pragma once
// The ordered instruction list in which generated code travels through the
// compiler. Each entry carries a number drawn from a per-thread counter, so
// the program-flow node of a placeholder can name the entry it belongs to.

#include "ir/Assembler.h"

#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

class Node;

class AsmList {
 public:
  class Asm {
   public:
    // An empty entry (command -1) at the given source line. Entries are
    // made by the thousand: the constructors are inline.
    explicit Asm(int line) : id(createUniqueID()), line(line), optDisabled(false) {}
    // An entry holding the record; message, comment and error entries are
    // never touched by the optimiser.
    Asm(const Assembler& instruction, int line)
        : id(createUniqueID()), line(line), instruction(instruction),
          optDisabled(isNeverOptimised(instruction.command)) {}
    Asm(Assembler&& instruction, int line)
        : id(createUniqueID()), line(line), instruction(std::move(instruction)),
          optDisabled(isNeverOptimised(this->instruction.command)) {}

    // An entry holding the record that draws no number (id -1): what the
    // msg, err and comment lines of a list read back from text become.
    static Asm unnumbered(const Assembler& instruction, int line);

    // The compact JSON text of the node, its placeholder entry named by its
    // index in `dense` (entry number to dense index); "null" without node.
    std::string serializeNodeToJsonString(const std::unordered_map<int, int>& dense) const;

    // Messages, comments and errors, which the optimiser leaves alone.
    static bool isNeverOptimised(Assembler::Command command) {
      return command == Assembler::MSG || command == Assembler::COMMENT ||
             command == Assembler::ERR;
    }

    // The next number of this thread's counter.
    static int createUniqueID();
    // Starts the numbering again at 0 (once per compilation).
    static void resetUniqueID();

    // The two numbers side by side and the flag last: no padding between
    // fields, so an entry is smaller to move.
    int id;
    int line;
    Assembler instruction;
    std::shared_ptr<Node> node;
    bool optDisabled;

   private:
    struct NoNumber {};
    Asm(const Assembler& instruction, int line, NoNumber);

    static thread_local int nextID;
  };

  AsmList() = default;
  AsmList(const Asm& entry);  // NOLINT: a single entry is a list
  AsmList(Asm&& entry);       // NOLINT: a single entry is a list
  AsmList(std::initializer_list<Asm> entries);
  AsmList(const AsmList& other);
  AsmList& operator=(const AsmList& other);
  AsmList(AsmList&& other) noexcept;
  AsmList& operator=(AsmList&& other) noexcept;
  // Most lists were never spliced into: they have no chain to walk.
  ~AsmList() {
    if (spliced_) release(std::move(spliced_));
  }

  void append(const Asm& entry) { roomForOne().push_back(entry); countAppended(); }
  void append(Asm&& entry) { roomForOne().push_back(std::move(entry)); countAppended(); }
  // Moves every entry of `other` behind the last one of this list (ids
  // kept) and leaves `other` empty. Costs a constant, whatever the length of
  // either list: code is handed up through as many levels as the program
  // nests, and moving it entry by entry at each level would make nesting
  // quadratic.
  void splice(AsmList&& other);

  // Inserts copies of the other list's entries before pos (ids kept).
  std::vector<Asm>::iterator insert(std::vector<Asm>::const_iterator pos, const AsmList& other) {
    other.flatten();
    return entries_.insert(pos, other.entries_.begin(), other.entries_.end());
  }
  // The same, moving the entries out of the other list.
  std::vector<Asm>::iterator insert(std::vector<Asm>::const_iterator pos, AsmList&& other) {
    other.flatten();
    return entries_.insert(pos, std::make_move_iterator(other.entries_.begin()),
                           std::make_move_iterator(other.entries_.end()));
  }
  std::vector<Asm>::iterator insert(std::vector<Asm>::const_iterator pos, const Asm& entry) {
    return entries_.insert(pos, entry);
  }

  // One listing line per entry; see AsmList.cpp.
  void print(bool showPlaceholders, std::ostream& out, bool withLineAndId) const;
  // The list as assembly text, one line per entry; see AsmList.cpp.
  std::string serialize() const;
  // The highest register number of any entry; 0 when none uses a register.
  int maxRegister() const;

  // Every access to the entries but appending, splicing and counting gathers
  // the spliced lists into one vector first (once: the list then stays
  // whole until the next splice). Iterators and positions are those of that
  // vector.
  std::vector<Asm>& entries() { flatten(); return entries_; }
  const std::vector<Asm>& entries() const { flatten(); return entries_; }
  std::size_t size() const { return entries_.size() + splicedCount_; }
  void reserve(std::size_t count) { flatten(); entries_.reserve(count); }
  bool empty() const { return size() == 0; }
  Asm& operator[](std::size_t i) { return entries()[i]; }
  const Asm& operator[](std::size_t i) const { return entries()[i]; }
  std::vector<Asm>::iterator begin() { return entries().begin(); }
  std::vector<Asm>::iterator end() { return entries().end(); }
  std::vector<Asm>::const_iterator begin() const { return entries().begin(); }
  std::vector<Asm>::const_iterator end() const { return entries().end(); }

 private:
  // A spliced list's entries, linked behind the vector in splice order.
  struct Segment {
    std::vector<Asm> entries;
    std::unique_ptr<Segment> next;
  };

  // Where an appended entry goes: behind the last spliced list, if any.
  std::vector<Asm>& tail() { return last_ != nullptr ? last_->entries : entries_; }
  // The tail, with room for one more entry. Most lists are a node's few
  // entries: growing them one by one from a single slot would move every
  // entry at each doubling, so a full small list grows to a few slots at
  // once.
  std::vector<Asm>& roomForOne() {
    constexpr std::size_t smallListSlots = 4;
    std::vector<Asm>& to = tail();
    if (to.size() == to.capacity() && to.capacity() < smallListSlots) to.reserve(smallListSlots);
    return to;
  }
  void countAppended() {
    if (last_ != nullptr) ++splicedCount_;
  }
  // Moves the spliced entries into the vector. A read through a const list
  // does it as well: the gathered list holds the same entries in the same
  // order, and a list is never read by two threads.
  void flatten() const {
    if (spliced_) gather();
  }
  void gather() const;
  // Releases a chain of segments one at a time: a long chain would otherwise
  // be destroyed by one nested destructor call per segment.
  static void release(std::unique_ptr<Segment> chain) noexcept;

  mutable std::vector<Asm> entries_;
  mutable std::unique_ptr<Segment> spliced_;
  mutable Segment* last_ = nullptr;
  mutable std::size_t splicedCount_ = 0;  // entries held by the segments
};

}  // namespace vexor
