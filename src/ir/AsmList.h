#pragma once
// The ordered instruction list in which generated code travels through the
// compiler. Each entry carries a number drawn from a per-thread counter, so
// the program-flow node of a placeholder can name the entry it belongs to.
//
// Code is generated node by node, each node's entries handed up to its
// parent, and most entries are appended right after those of the node
// evaluated before. So a list being built keeps its entries in one store per
// thread, in the order they were appended: a list is a few runs of positions
// there, and handing a list up mostly lengthens the parent's last run. No
// list allocates for its entries, and each entry is moved once more only,
// when its list is first read.

#include "ir/Assembler.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <span>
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
    explicit Asm(int line) : Asm(line, createUniqueID()) {}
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

    // The next number of this thread's counter, which its entry store
    // keeps.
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
    friend class AsmList;
    struct NoNumber {};
    Asm(const Assembler& instruction, int line, NoNumber);
    // An empty entry with the given number: the list makes its entries in
    // the store that keeps the counter, and draws the number there.
    Asm(int line, int number) : id(number), line(line), optDisabled(false) {}
  };

  AsmList() = default;
  AsmList(const Asm& entry);  // NOLINT: a single entry is a list
  AsmList(Asm&& entry);       // NOLINT: a single entry is a list
  AsmList(std::initializer_list<Asm> entries);
  AsmList(const AsmList& other);
  AsmList& operator=(const AsmList& other);
  AsmList(AsmList&& other) noexcept;
  AsmList& operator=(AsmList&& other) noexcept;
  // Most lists hand their stored entries on before they go: only the others
  // have store entries to give back.
  ~AsmList() {
    if (!runs_.empty()) dropRuns(true);
  }

  // Small enough to be inlined where entries are made: the common case goes
  // straight to the store, the rare one (a list read before) out of line.
  void append(const Asm& entry) {
    if (appendsToOwn()) {
      appendOwn(Asm(entry));
    } else {
      store(entry);
    }
  }
  void append(Asm&& entry) {
    if (appendsToOwn()) {
      appendOwn(std::move(entry));
    } else {
      store(std::move(entry));
    }
  }
  // A new empty entry (command -1, numbered now) at `line`, made in its
  // place behind the last one: an emitter fills it there rather than
  // building an entry apart and moving it in. The reference holds until the
  // list next changes.
  Asm& appendEmpty(int line);
  // Moves every entry of `other` behind the last one of this list (ids
  // kept) and leaves `other` empty. Costs the number of runs of `other`
  // (mostly one), whatever the length of either list: code is handed up
  // through as many levels as the program nests, and moving it entry by
  // entry at each level would make nesting quadratic. Only a list that was
  // read before (its own entries) has them moved.
  void splice(AsmList&& other);

  // A place for an entry made later, kept among the entries appended now.
  // An entry draws its number when it is made; one that must number after
  // entries appended behind it (a label made once both arms of a branch are
  // done) is made then and put in its place, so the list need not be split
  // around it. The list must be neither read nor handed on before `fill`.
  struct Slot {
    std::uint32_t position;
    bool stored;
  };
  Slot reserveSlot();
  void fill(Slot slot, Asm&& entry);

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

  // Every access to the entries but appending, splicing and counting moves
  // the list's stored entries into its own vector first (once: the list then
  // stays whole until it next takes stored entries). Iterators and positions
  // are those of that vector.
  std::vector<Asm>& entries() { flatten(); return entries_; }
  const std::vector<Asm>& entries() const { flatten(); return entries_; }
  std::size_t size() const { return entries_.size() + storedCount_; }
  // Room for `count` entries in all; a list that appends to the store needs
  // none.
  void reserve(std::size_t count) {
    if (appendsToOwn()) entries_.reserve(count);
  }
  bool empty() const { return size() == 0; }
  Asm& operator[](std::size_t i) { return entries()[i]; }
  const Asm& operator[](std::size_t i) const { return entries()[i]; }
  std::vector<Asm>::iterator begin() { return entries().begin(); }
  std::vector<Asm>::iterator end() { return entries().end(); }
  std::vector<Asm>::const_iterator begin() const { return entries().begin(); }
  std::vector<Asm>::const_iterator end() const { return entries().end(); }

  // The entries where they lie, in order, without moving them: the own
  // entries, then the stored ones in pieces that each lie within one chunk
  // of the store. A pass that edits entries in place, or moves each once to
  // where it ends up, reads them so rather than gathering them into the
  // list's own vector first, which would move every entry once more. The
  // pieces hold until the list next changes; entries moved out of them are
  // given back with the list.
  std::vector<std::span<Asm>> pieces();
  // Empties the list after every entry was moved out of its pieces: the
  // positions go back to the store as they are, since a moved-out entry
  // holds nothing to let go of, and testing each for it would cost a walk.
  void releaseMovedOut() noexcept;

  // How many positions of this thread's store are taken, given back or
  // not: 0 once no list holds any of them.
  static std::size_t storedEntries();
  // How many entries this thread has numbered since the numbering last
  // started again: the entries made.
  static std::uint64_t numbersDrawn();
  // How many entries this thread's store has room for without growing.
  static std::size_t storeCapacity();

 private:
  // The entries of one thread's lists being built, in the order they were
  // appended; see AsmList.cpp.
  class Store;
  // Positions [begin, end) of the store, all of one list.
  struct Run {
    std::uint32_t begin;
    std::uint32_t end;
  };

  // A list that has entries of its own and none stored keeps appending to
  // its own vector (a list being edited after it was read); any other list
  // appends to the store, where its entries lie beside those of the lists
  // appended before and after it.
  bool appendsToOwn() const { return runs_.empty() && !entries_.empty(); }
  // Appends to the own vector. A full small list grows to a few slots at
  // once rather than one by one.
  void appendOwn(Asm&& entry);
  // appendEmpty to the own vector, which is rare: out of line, so that the
  // common case needs no room for an entry made aside.
  Asm& appendOwnEmpty(int line);
  void store(const Asm& entry);
  void store(Asm&& entry);
  // Whether the store's next position lengthens the last run; where it
  // starts a new one, room for the run is made before the position is
  // taken. Then takes the position the store gave the newest entry.
  bool roomForRun(const Store& to);
  void growRuns(std::size_t count);
  void addStored(std::uint32_t position, Store& to, bool lengthens) noexcept;
  // Moves the stored entries behind the own ones. A read through a const list
  // does it as well: the list then holds the same entries in the same order,
  // and a list is never read by two threads.
  void flatten() const {
    if (!runs_.empty()) gather();
  }
  void gather() const;
  // Calls visit(first, count) for each piece of the stored entries in order.
  template <typename Visit>
  void forEachStoredPiece(Visit visit) const;
  // Gives the stored positions back; those at the store's end are freed at
  // once, in the store's order whatever the list's, so a list made and
  // dropped (a trial, an untaken branch) leaves nothing behind. With
  // `hollow` the others let go of what they hold.
  void dropRuns(bool hollow) const noexcept;

  // The own entries come first, then the stored ones, run by run.
  mutable std::vector<Asm> entries_;
  mutable boost::container::small_vector<Run, 1> runs_;
  mutable Store* store_ = nullptr;   // set while runs_ is not empty
  mutable std::size_t storedCount_ = 0;  // entries held by the runs
};

}  // namespace vexor
