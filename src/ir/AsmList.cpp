#include "ir/AsmList.h"

#include "foundation/HeapCounter.h"
#include "ir/ListText.h"
#include "ir/Node.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cstddef>
#include <cassert>
#include <iomanip>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>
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

bool isMessage(Assembler::Command command) {
  return command == Assembler::MSG || command == Assembler::ERR;
}

// Whether an operand is written otherwise than the listing shows it.
bool isRewritten(const Immediate& immediate, bool inMessage) {
  return immediate.isAddress() ||
         (inMessage && immediate.isLabel() && ListText::needsQuotes(immediate.label()));
}

template <typename List>
void rewriteOperands(List& immediates, bool inMessage) {
  for (Immediate& immediate : immediates) {
    if (!isRewritten(immediate, inMessage)) continue;
    immediate = Immediate(immediate.isAddress() ? ListText::addressOperand(immediate)
                                                : ListText::messageOperand(immediate.label()));
  }
}

// The record whose listing line is its line of the text form: address
// immediates and message texts that would not read back as they are take
// their written forms (as names, which print unchanged). Most records need
// no copy.
const Assembler& writtenRecord(const Assembler& record, Assembler& copy) {
  const bool inMessage = isMessage(record.command);
  const auto rewritten = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Immediate& immediate) { return isRewritten(immediate, inMessage); });
  };
  if (!rewritten(record.leadingImmediates) && !rewritten(record.immediates)) return record;
  copy = record;
  rewriteOperands(copy.leadingImmediates, inMessage);
  rewriteOperands(copy.immediates, inMessage);
  return copy;
}

// The record's text form with " #disableOpt" when its flag is set. The
// marker goes in front of the comment: behind "//" it would read back as
// comment text and the flag would be lost.
std::string instructionLine(const AsmList::Asm& entry) {
  Assembler copy;
  const Assembler& record = writtenRecord(entry.instruction, copy);
  if (!entry.optDisabled || Asm::isNeverOptimised(record.command)) return record.str(true);
  std::string line = record.str(false) + " #disableOpt";
  if (record.command != Assembler::LABEL && !record.comment.empty()) {
    Assembler::appendComment(line, record.comment);
  }
  return line;
}

// A placeholder line holds one "#", the one in front of the JSON: a "#" in
// the JSON (in a wave file's name) is written as the escape \u0023, which
// JSON reads as the same text. "#" stands only inside strings of JSON.
void appendPlaceholderJson(std::string& text, std::string_view json) {
  for (char c : json) {
    if (c == '#') {
      text += "\\u0023";
    } else {
      text += c;
    }
  }
}

}  // namespace

// The store of one thread's lists being built. Entries live in chunks of a
// fixed size that never move, so the store grows without moving an entry.
// Each list holding runs counts as one holder; when the last one lets go,
// every position is free again. Positions that a list gave back from the
// middle stay taken until then: they were filled by the same work as the
// rest, so the store stays within what that work made.
//
// A chunk is raw room, its entries made one by one as positions are first
// taken. A freed entry is left empty (moved out, or hollowed), not
// destroyed: an empty entry holds nothing to let go of, so the next one is
// made right over it, as over fresh room, which costs half of assigning it.
class AsmList::Store {
 public:
  static Store& local();

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // Every chunk counts before it is freed, the freeing taking it off.
  ~Store() {
    destroyFrom(0);
    countChunksBelow(chunks_.size());
  }

  Asm& operator[](std::uint32_t position) {
    return chunks_[position >> kChunkBits]->at(position & (kChunkSize - 1));
  }
  // The first position of the chunk behind the one holding `position`.
  static std::uint32_t chunkEnd(std::uint32_t position) {
    return (position | (kChunkSize - 1)) + 1;
  }
  std::uint32_t top() const { return top_; }
  // The thread's entry numbers, kept here: a list making an entry in its
  // store draws the number there, without a thread-local lookup.
  int drawNumber() { return nextNumber_++; }
  std::uint64_t numbersDrawn() const { return static_cast<std::uint32_t>(nextNumber_); }
  void restartNumbers() { nextNumber_ = 0; }
  std::size_t size() const { return top_; }
  std::size_t capacity() const { return chunks_.size() * kChunkSize; }

  std::uint32_t push(Asm&& entry) {
    ::new (static_cast<void*>(placeOfTop())) Asm(std::move(entry));
    ++next_;
    return top_++;
  }
  // A new empty entry at the top with the given number.
  Asm& pushEmpty(int line, int number) {
    Asm* place = ::new (static_cast<void*>(placeOfTop())) Asm(line, number);
    ++next_;
    ++top_;
    return *place;
  }

  // Whether the entry holds nothing of its own: what a free position holds.
  static bool isEmptied(const Asm& entry) {
    const Assembler& record = entry.instruction;
    return !entry.node && record.label.empty() && record.comment.empty() &&
           record.immediates.empty() && record.leadingImmediates.empty();
  }

  // What the entry holds goes; the entry stays, empty, till it is freed.
  // Most entries given back were moved out of already: those hold nothing,
  // and testing that costs less than emptying them again.
  static void hollow(Asm& entry) noexcept {
    if (isEmptied(entry)) return;
    entry.node.reset();
    entry.instruction = Assembler();
  }

  // Empties the entries [begin, end), chunk by chunk: within a chunk they
  // lie side by side.
  void hollow(std::uint32_t begin, std::uint32_t end) noexcept {
    while (begin < end) {
      const std::uint32_t pieceEnd = std::min(end, chunkEnd(begin));
      Asm* entry = &(*this)[begin];
      for (Asm* const last = entry + (pieceEnd - begin); entry != last; ++entry) hollow(*entry);
      begin = pieceEnd;
    }
  }

  // Frees the positions from `position` on, the entries there emptied.
  void truncate(std::uint32_t position) noexcept {
    hollow(position, top_);
    lower(std::min(top_, position));
  }

  // With no holder left, every entry was moved out of its list or emptied:
  // all positions are free, and the entries stay to be made anew.
  void hold() { ++holders_; }
  void letGo() noexcept {
    if (--holders_ != 0) return;
    lower(0);
    if (orphaned_) {
      delete this;
      return;
    }
    // The thread keeps what an ordinary compile needs; what one very large
    // compile made beyond that goes back rather than staying for good.
    if (chunks_.size() > kKeptChunks) {
      countChunksBelow(chunks_.size());
      destroyFrom(kKeptChunks * kChunkSize);
      chunks_.resize(kKeptChunks);
      countedChunks_ = std::min(countedChunks_, chunks_.size());
    }
    setChunksAside();
  }

 private:
  static constexpr std::uint32_t kChunkBits = 8;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr std::size_t kKeptChunks = 256;  // 65,536 entries

  // Where the next entry is made: over an emptied one of an earlier list,
  // or in raw room. Entries are made one behind the other within a chunk,
  // so the place is a pointer bumped along it; stepping into the next chunk
  // (made when new) is rare and out of line.
  Asm* placeOfTop() {
    if (next_ == chunkEnd_) [[unlikely]] seek();
    assert(top_ >= made_ || isEmptied(*next_));
    return next_;
  }

  // Points next_ at the place of position top_, within its chunk.
  [[gnu::noinline]] void seek() {
    if (top_ == capacity()) addChunk();
    countChunksBelow((top_ >> kChunkBits) + 1);
    next_ = &(*this)[top_];
    chunkEnd_ = next_ + (kChunkSize - (top_ & (kChunkSize - 1)));
  }

  // The chunks kept while no list holds the store wait for the thread's
  // next compile, set aside from the heap count (see HeapCounter); each
  // counts again once an entry is placed in it, so that a compile counts
  // the chunks it uses, whether made or kept, and never those it does not.
  void countChunksBelow(std::size_t count) noexcept {
    for (; countedChunks_ < count; ++countedChunks_) HeapCounter::takeBack(chunkBytes(countedChunks_));
  }
  void setChunksAside() noexcept {
    for (; countedChunks_ > 0; --countedChunks_) HeapCounter::setAside(chunkBytes(countedChunks_ - 1));
  }
  std::int64_t chunkBytes(std::size_t chunk) const noexcept {
    return HeapCounter::bytesOf(chunks_[chunk].get(), sizeof(Chunk));
  }

  // Frees the positions from `top` on. The positions made so far are noted
  // only here, where the top comes down, rather than at every entry made.
  void lower(std::uint32_t top) noexcept {
    made_ = std::max(made_, top_);
    top_ = top;
    next_ = chunkEnd_ = nullptr;  // the next entry seeks its place
  }

  // Room for kChunkSize entries, made as they are first needed.
  struct Chunk {
    Asm& at(std::uint32_t slot) { return *std::launder(reinterpret_cast<Asm*>(room) + slot); }
    alignas(Asm) std::byte room[kChunkSize * sizeof(Asm)];
  };

  [[gnu::noinline]] void addChunk() {
    if (top_ > std::numeric_limits<std::uint32_t>::max() - kChunkSize) {
      throw std::length_error("too many instruction entries");
    }
    chunks_.push_back(std::make_unique_for_overwrite<Chunk>());  // raw room: nothing to zero
    HeapCounter::setAside(chunkBytes(chunks_.size() - 1));       // counted once it is used
  }

  // Ends the entries made from `position` on (all of them empty).
  void destroyFrom(std::uint32_t position) noexcept {
    made_ = std::max(made_, top_);
    for (std::uint32_t at = position; at < made_; ++at) std::destroy_at(&(*this)[at]);
    made_ = std::min(made_, position);
  }

  // The thread's store outlives the thread while a list still holds runs in
  // it (a list destroyed by a later thread-exit destructor).
  struct Owner;

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::uint32_t top_ = 0;
  std::uint32_t made_ = 0;  // positions below hold an entry (with those below top_)
  Asm* next_ = nullptr;      // the place of position top_; none before a seek
  Asm* chunkEnd_ = nullptr;  // the end of next_'s chunk
  std::size_t holders_ = 0;
  std::size_t countedChunks_ = 0;  // the chunks below are counted, the others set aside
  int nextNumber_ = 0;
  bool orphaned_ = false;
};

struct AsmList::Store::Owner {
  Store* store = new Store;
  ~Owner() {
    store->orphaned_ = true;
    if (store->holders_ == 0) delete store;
  }
};

AsmList::Store& AsmList::Store::local() {
  thread_local Owner owner;
  return *owner.store;
}

AsmList::Asm::Asm(const Assembler& instruction, int line, NoNumber)
    : id(-1),
      line(line),
      instruction(instruction),
      optDisabled(isNeverOptimised(instruction.command)) {}

AsmList::Asm AsmList::Asm::unnumbered(const Assembler& instruction, int line) {
  return Asm(instruction, line, NoNumber{});
}

int AsmList::Asm::createUniqueID() { return Store::local().drawNumber(); }

void AsmList::Asm::resetUniqueID() { Store::local().restartNumbers(); }

std::string AsmList::Asm::serializeNodeToJsonString(const std::unordered_map<int, int>& dense) const {
  if (!node) return "null";  // an entry that is no placeholder has no node to write
  return boost::json::serialize(node->toJson(dense));
}

AsmList::AsmList(const Asm& entry) { store(entry); }

AsmList::AsmList(Asm&& entry) { store(std::move(entry)); }

AsmList::AsmList(std::initializer_list<Asm> entries) : entries_(entries) {}

AsmList::AsmList(const AsmList& other) : entries_(other.entries()) {}

AsmList& AsmList::operator=(const AsmList& other) {
  if (this != &other) *this = AsmList(other);
  return *this;
}

AsmList::AsmList(AsmList&& other) noexcept
    : entries_(std::move(other.entries_)),
      runs_(std::move(other.runs_)),
      store_(std::exchange(other.store_, nullptr)),
      storedCount_(std::exchange(other.storedCount_, 0)) {
  other.entries_.clear();
  other.runs_.clear();
}

AsmList& AsmList::operator=(AsmList&& other) noexcept {
  if (this == &other) return *this;
  if (!runs_.empty()) dropRuns(true);
  entries_ = std::move(other.entries_);
  other.entries_.clear();
  runs_ = std::move(other.runs_);
  other.runs_.clear();
  store_ = std::exchange(other.store_, nullptr);
  storedCount_ = std::exchange(other.storedCount_, 0);
  return *this;
}

std::size_t AsmList::storedEntries() { return Store::local().size(); }
std::uint64_t AsmList::numbersDrawn() { return Store::local().numbersDrawn(); }
std::size_t AsmList::storeCapacity() { return Store::local().capacity(); }

// Room for the run that the store's next position may start, made before
// the position is taken: a position taken and held by no run would never be
// emptied, and the store reuses free positions as empty ones.
inline bool AsmList::roomForRun(const Store& to) {
  if (!runs_.empty() && runs_.back().end == to.top()) return true;
  if (runs_.size() == runs_.capacity()) [[unlikely]] growRuns(runs_.size() + 1);
  return false;
}

void AsmList::growRuns(std::size_t count) { runs_.reserve(std::max(count, 2 * runs_.capacity())); }

// Taking the position lengthens the last run when the entry lies right
// behind it, as it mostly does; roomForRun said so, or made room for a new
// one.
inline void AsmList::addStored(std::uint32_t position, Store& to, bool lengthens) noexcept {
  if (lengthens) {
    ++runs_.back().end;
  } else {
    if (runs_.empty()) {
      to.hold();
      store_ = &to;
    }
    runs_.push_back(Run{position, position + 1});
  }
  ++storedCount_;
}

void AsmList::store(const Asm& entry) { store(Asm(entry)); }

void AsmList::appendOwn(Asm&& entry) {
  constexpr std::size_t smallListSlots = 4;
  if (entries_.size() == entries_.capacity() && entries_.capacity() < smallListSlots) {
    entries_.reserve(smallListSlots);
  }
  entries_.push_back(std::move(entry));
}

void AsmList::store(Asm&& entry) {
  Store& to = store_ != nullptr ? *store_ : Store::local();
  const bool lengthens = roomForRun(to);
  addStored(to.push(std::move(entry)), to, lengthens);
}

AsmList::Asm& AsmList::appendEmpty(int line) {
  if (appendsToOwn()) [[unlikely]] return appendOwnEmpty(line);
  Store& to = store_ != nullptr ? *store_ : Store::local();
  const bool lengthens = roomForRun(to);
  const std::uint32_t position = to.top();
  Asm& entry = to.pushEmpty(line, to.drawNumber());
  addStored(position, to, lengthens);
  return entry;
}

[[gnu::noinline]] AsmList::Asm& AsmList::appendOwnEmpty(int line) {
  appendOwn(Asm(line));
  return entries_.back();
}

// The place holds an empty entry that draws no number (id -1) till it is
// filled, made where it stands.
AsmList::Slot AsmList::reserveSlot() {
  constexpr int unnumbered = -1;
  if (appendsToOwn()) {
    appendOwn(Asm(0, unnumbered));
    return Slot{static_cast<std::uint32_t>(entries_.size() - 1), false};
  }
  Store& to = store_ != nullptr ? *store_ : Store::local();
  const bool lengthens = roomForRun(to);
  const std::uint32_t position = to.top();
  to.pushEmpty(0, unnumbered);
  addStored(position, to, lengthens);
  return Slot{position, true};
}

// The place holds the empty entry put there, with nothing to let go of: the
// entry is made right over it, as the store makes its entries.
void AsmList::fill(Slot slot, Asm&& entry) {
  Asm& place = slot.stored ? (*store_)[slot.position] : entries_[slot.position];
  assert(Store::isEmptied(place));
  ::new (static_cast<void*>(&place)) Asm(std::move(entry));
}

// The other list's own entries (a list read before it is handed up) are
// stored behind this one's; its runs are joined to this one's, the first
// one lengthening the last run here when the two lie side by side.
void AsmList::splice(AsmList&& other) {
  if (&other == this || other.empty()) return;
  if (empty()) {
    // Nothing here yet: the lists trade places, and whatever empty storage
    // this one held goes with the other. The runs first: a swap of runs
    // held in place may take memory, and fails with both lists as they were.
    runs_.swap(other.runs_);
    entries_.swap(other.entries_);
    std::swap(store_, other.store_);
    std::swap(storedCount_, other.storedCount_);
    return;
  }
  if (!other.entries_.empty()) {
    if (appendsToOwn()) {
      entries_.insert(entries_.end(), std::make_move_iterator(other.entries_.begin()),
                      std::make_move_iterator(other.entries_.end()));
    } else {
      for (Asm& entry : other.entries_) store(std::move(entry));
    }
    other.entries_.clear();
  }
  if (other.runs_.empty()) return;
  // The runs are joined whole or not at all: the other list's hold on the
  // store passes to this one. Its first run mostly lengthens the last one
  // here.
  const bool joins = !runs_.empty() && runs_.back().end == other.runs_.front().begin;
  const std::size_t added = other.runs_.size() - (joins ? 1 : 0);
  if (runs_.capacity() - runs_.size() < added) growRuns(runs_.size() + added);
  if (runs_.empty()) {
    store_ = other.store_;  // the other list's hold passes to this one
  } else {
    other.store_->letGo();
  }
  for (const Run& run : other.runs_) {
    if (!runs_.empty() && runs_.back().end == run.begin) {
      runs_.back().end = run.end;
    } else {
      runs_.push_back(run);
    }
  }
  storedCount_ += other.storedCount_;
  other.runs_.clear();
  other.store_ = nullptr;
  other.storedCount_ = 0;
}

// Each run cut where it crosses from one chunk into the next: within a
// piece the entries lie side by side.
template <typename Visit>
void AsmList::forEachStoredPiece(Visit visit) const {
  for (const Run& run : runs_) {
    std::uint32_t position = run.begin;
    while (position != run.end) {
      const std::uint32_t pieceEnd = std::min(run.end, Store::chunkEnd(position));
      visit(&(*store_)[position], pieceEnd - position);
      position = pieceEnd;
    }
  }
}

// A run is moved piece by piece: a range moves without a test of room per
// entry.
void AsmList::gather() const {
  entries_.reserve(entries_.size() + storedCount_);
  forEachStoredPiece([this](Asm* first, std::uint32_t count) {
    entries_.insert(entries_.end(), std::make_move_iterator(first),
                    std::make_move_iterator(first + count));
  });
  dropRuns(false);  // moved out: nothing left to let go of
}

std::vector<std::span<AsmList::Asm>> AsmList::pieces() {
  std::vector<std::span<Asm>> found;
  if (!entries_.empty()) found.emplace_back(entries_);
  forEachStoredPiece([&found](Asm* first, std::uint32_t count) { found.emplace_back(first, count); });
  return found;
}

void AsmList::releaseMovedOut() noexcept {
  entries_.clear();
  if (!runs_.empty()) dropRuns(false);
}

// Entries given back from below the store's end stay until the store is
// emptied; what they hold (a node, a wave) is let go of now, as it would be
// without the store.
//
// A list's order need not be the store's: a run-time loop's label, made
// after its condition, stands ahead of it. The runs are given back in the
// store's order, from its end down, so that a list made and dropped whole
// leaves nothing behind whatever its order: a trial holding such a loop
// would otherwise leave most of its entries taken, and nested trials would
// fill fresh memory with them at every evaluation.
void AsmList::dropRuns(bool hollow) const noexcept {
  Store& from = *store_;
  if (runs_.size() > 1) {
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.begin < b.begin; });
  }
  while (!runs_.empty() && runs_.back().end == from.top()) {
    from.truncate(runs_.back().begin);
    runs_.pop_back();
  }
  if (hollow) {
    for (const Run& run : runs_) from.hollow(run.begin, run.end);
  }
  runs_.clear();
  store_ = nullptr;
  storedCount_ = 0;
  from.letGo();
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
      text += "placeholder # ";
      appendPlaceholderJson(text, entry.serializeNodeToJsonString(dense));
      text += '\n';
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
