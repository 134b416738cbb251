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
#include <vector>

namespace vexor {

class Node;

class AsmList {
 public:
  class Asm {
   public:
    // An empty entry (command -1) at the given source line.
    explicit Asm(int line);
    // An entry holding the record; message, comment and error entries are
    // never touched by the optimiser.
    Asm(const Assembler& instruction, int line);

    // An entry holding the record that draws no number (id -1): what the
    // msg, err and comment lines of a list read back from text become.
    static Asm unnumbered(const Assembler& instruction, int line);

    // The compact JSON text of the node, its placeholder entry named by its
    // index in `dense` (entry number to dense index); "null" without node.
    std::string serializeNodeToJsonString(const std::unordered_map<int, int>& dense) const;

    // The next number of this thread's counter.
    static int createUniqueID();
    // Starts the numbering again at 0 (once per compilation).
    static void resetUniqueID();

    int id;
    Assembler instruction;
    int line;
    std::shared_ptr<Node> node;
    bool optDisabled;

   private:
    struct NoNumber {};
    Asm(const Assembler& instruction, int line, NoNumber);

    static thread_local int nextID;
  };

  AsmList() = default;
  AsmList(const Asm& entry);  // NOLINT: a single entry is a list
  AsmList(std::initializer_list<Asm> entries);

  void append(const Asm& entry) { entries_.push_back(entry); }
  // Inserts copies of the other list's entries before pos (ids kept).
  std::vector<Asm>::iterator insert(std::vector<Asm>::const_iterator pos, const AsmList& other) {
    return entries_.insert(pos, other.entries_.begin(), other.entries_.end());
  }
  // The same, moving the entries out of the other list.
  std::vector<Asm>::iterator insert(std::vector<Asm>::const_iterator pos, AsmList&& other) {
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

  std::vector<Asm>& entries() { return entries_; }
  const std::vector<Asm>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  void reserve(std::size_t count) { entries_.reserve(count); }
  bool empty() const { return entries_.empty(); }
  Asm& operator[](std::size_t i) { return entries_[i]; }
  const Asm& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<Asm>::iterator begin() { return entries_.begin(); }
  std::vector<Asm>::iterator end() { return entries_.end(); }
  std::vector<Asm>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Asm>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Asm> entries_;
};

}  // namespace vexor
