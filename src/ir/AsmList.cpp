#include "ir/AsmList.h"

#include "ir/Node.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <iomanip>
#include <ostream>
#include <utility>

namespace vexor {
namespace {

using Asm = AsmList::Asm;

// The entries that a list read back from text numbers: labels, instructions
// and placeholders. Messages, errors and comments come back without a number,
// so they take no dense index either; otherwise every placeholder behind one
// would name the wrong entry.
bool isNumbered(const AsmList::Asm& entry) {
  const Assembler::Command command = entry.instruction.command;
  if (command == Assembler::EMPTY) return entry.node != nullptr;
  return !Asm::isNeverOptimised(command);
}

// The record's text form with " #disableOpt" when its flag is set. The
// marker goes in front of the comment: behind "//" it would read back as
// comment text and the flag would be lost.
std::string instructionLine(const AsmList::Asm& entry) {
  const Assembler& record = entry.instruction;
  if (!entry.optDisabled || Asm::isNeverOptimised(record.command)) return record.str(true);
  std::string line = record.str(false) + " #disableOpt";
  if (record.command != Assembler::LABEL && !record.comment.empty()) {
    Assembler::appendComment(line, record.comment);
  }
  return line;
}

}  // namespace

thread_local int AsmList::Asm::nextID = 0;

AsmList::Asm::Asm(const Assembler& instruction, int line, NoNumber)
    : id(-1),
      line(line),
      instruction(instruction),
      optDisabled(isNeverOptimised(instruction.command)) {}

AsmList::Asm AsmList::Asm::unnumbered(const Assembler& instruction, int line) {
  return Asm(instruction, line, NoNumber{});
}

std::string AsmList::Asm::serializeNodeToJsonString(const std::unordered_map<int, int>& dense) const {
  if (!node) return "null";  // an entry that is no placeholder has no node to write
  return boost::json::serialize(node->toJson(dense));
}

int AsmList::Asm::createUniqueID() { return nextID++; }

void AsmList::Asm::resetUniqueID() { nextID = 0; }

AsmList::AsmList(const Asm& entry) : entries_{entry} {}

AsmList::AsmList(Asm&& entry) { entries_.push_back(std::move(entry)); }

AsmList::AsmList(std::initializer_list<Asm> entries) : entries_(entries) {}

AsmList::AsmList(const AsmList& other) : entries_(other.entries()) {}

AsmList& AsmList::operator=(const AsmList& other) {
  if (this != &other) *this = AsmList(other);
  return *this;
}

AsmList::AsmList(AsmList&& other) noexcept
    : entries_(std::move(other.entries_)),
      spliced_(std::move(other.spliced_)),
      last_(std::exchange(other.last_, nullptr)),
      splicedCount_(std::exchange(other.splicedCount_, 0)) {
  other.entries_.clear();
}

AsmList& AsmList::operator=(AsmList&& other) noexcept {
  if (this == &other) return *this;
  release(std::move(spliced_));
  entries_ = std::move(other.entries_);
  other.entries_.clear();
  spliced_ = std::move(other.spliced_);
  last_ = std::exchange(other.last_, nullptr);
  splicedCount_ = std::exchange(other.splicedCount_, 0);
  return *this;
}

void AsmList::release(std::unique_ptr<Segment> chain) noexcept {
  while (chain) chain = std::move(chain->next);
}

// A list of one entry is moved, which costs less than linking a segment. A
// longer one is linked: its entries then move once, when the list is
// gathered, not once more at every level of nesting they are handed up.
void AsmList::splice(AsmList&& other) {
  if (&other == this || other.empty()) return;
  if (empty()) {
    // Nothing here yet: the lists trade places, and whatever empty storage
    // this one held goes with the other.
    entries_.swap(other.entries_);
    spliced_.swap(other.spliced_);
    std::swap(last_, other.last_);
    std::swap(splicedCount_, other.splicedCount_);
    return;
  }
  if (!other.spliced_ && other.entries_.size() == 1) {
    append(std::move(other.entries_.front()));
    other.entries_.clear();
    return;
  }
  auto segment = std::make_unique<Segment>();
  segment->entries = std::move(other.entries_);
  other.entries_.clear();
  segment->next = std::move(other.spliced_);
  Segment* const newLast = other.last_ != nullptr ? other.last_ : segment.get();
  splicedCount_ += segment->entries.size() + other.splicedCount_;
  other.last_ = nullptr;
  other.splicedCount_ = 0;
  if (last_ != nullptr) {
    last_->next = std::move(segment);
  } else {
    spliced_ = std::move(segment);
  }
  last_ = newLast;
}

void AsmList::gather() const {
  entries_.reserve(entries_.size() + splicedCount_);
  for (Segment* segment = spliced_.get(); segment != nullptr; segment = segment->next.get()) {
    entries_.insert(entries_.end(), std::make_move_iterator(segment->entries.begin()),
                    std::make_move_iterator(segment->entries.end()));
  }
  release(std::move(spliced_));
  last_ = nullptr;
  splicedCount_ = 0;
}

// With withLineAndId each line starts with "line (id): ", both right-aligned
// in three columns. Instructions print their text form; empty entries print
// nothing unless showPlaceholders asks for their description.
void AsmList::print(bool showPlaceholders, std::ostream& out, bool withLineAndId) const {
  for (const Asm& entry : entries()) {
    if (withLineAndId) {
      out << std::setw(3) << entry.line << " (" << std::setw(3) << entry.id << "): ";
    }
    if (entry.instruction.command != Assembler::EMPTY) {
      out << entry.instruction.str(true);
    } else if (showPlaceholders) {
      out << (entry.node ? "// placeholder: " + entry.node->toString() : "// <empty command>");
    }
    out << '\n';
  }
}

// Labels, instructions and pseudo entries write their text form, placeholders
// "placeholder # " and their node's JSON, empty entries nothing. A node names
// its placeholder by the entry's index among the numbered entries (the last
// one, when several share an id), which is the number the entry gets when
// the text is read back after the counter was reset.
std::string AsmList::serialize() const {
  Node::DenseNumbering dense;
  int32_t index = 0;
  for (const Asm& entry : entries()) {
    if (isNumbered(entry)) dense[entry.id] = index++;
  }
  std::string text;
  for (const Asm& entry : entries()) {
    if (entry.instruction.command != Assembler::EMPTY) {
      text += instructionLine(entry) + '\n';
    } else if (entry.node) {
      text += "placeholder # " + entry.serializeNodeToJsonString(dense) + '\n';
    }
  }
  return text;
}

int AsmList::maxRegister() const {
  int highest = 0;
  for (const Asm& entry : entries()) {
    const AsmRegister reg = entry.instruction.highestRegisterNumber();
    if (reg.isValid() && int(reg) > highest) highest = int(reg);
  }
  return highest;
}

}  // namespace vexor
