// Instruction emission: every node of the planned tree becomes its load,
// configuration, play, table and synchronisation instructions, placed before
// its placeholder entry.
//
// The blocks are collected per placeholder while the tree is walked and the
// list is built once at the end, rather than searching the list for each
// node and inserting into it: the result is the same (blocks of one
// placeholder stand in emission order before its first entry), and the cost
// stays linear in the program.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/HostCallbacks.h"
#include "ir/Node.h"
#include "ir/NumberedTable.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

const AsmRegister R0(0);

// The I/O address whose write tells that the core is ready.
constexpr uint32_t kAwgReadyAddress = 146;
// cwvf holds words below this; larger ones go through a register.
constexpr uint32_t kCwvfImmediateLimit = 0x1000000;
// Play-table entries: the start address at the entry's index, the word and
// the byte count in the two banks above it.
constexpr int32_t kTableWordBank = 1024;
constexpr int32_t kTableCountBank = 2048;

AsmRegister newRegister() { return AsmRegister(Resources::getRegisterNumber()); }

// Moves the entries of `more` behind those of `list`. Blocks are made
// straight into the emission's one list of made entries, which a splice
// would break into segments to be gathered again.
void append(AsmList& list, AsmList&& more) {
  for (AsmList::Asm& entry : more) list.append(std::move(entry));
}

AddressImpl<uint32_t> address(uint32_t a) { return AddressImpl<uint32_t>(a); }

// A list's entries where they lie, read by position without gathering
// them first: the list's pieces and the position behind each.
struct EntryPieces {
  explicit EntryPieces(AsmList& list) : pieces(list.pieces()) {
    std::size_t end = 0;
    for (std::span<AsmList::Asm> piece : pieces) ends.push_back(end += piece.size());
  }

  std::size_t size() const { return ends.empty() ? 0 : ends.back(); }
  std::size_t begin(std::size_t k) const { return k == 0 ? 0 : ends[k - 1]; }
  // The piece that holds `position`. Positions are mostly asked for in
  // order, so the piece found last, or else the one behind it, mostly holds
  // the next one.
  std::size_t pieceOf(std::size_t position) {
    if (position >= begin(last) && position < ends[last]) return last;
    if (position >= ends[last] && last + 1 < ends.size() && position < ends[last + 1]) return ++last;
    last = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), position) -
                                    ends.begin());
    return last;
  }
  AsmList::Asm& at(std::size_t position) {
    const std::size_t k = pieceOf(position);
    return pieces[k][position - begin(k)];
  }

  // Moves the entries [from, to) behind those of `out`, as ranges of
  // entries that lie side by side in one piece.
  void move(std::size_t from, std::size_t to, std::vector<AsmList::Asm>& out) {
    while (from < to) {
      const std::size_t k = pieceOf(from);
      const std::size_t stop = std::min(to, ends[k]);
      const auto first = pieces[k].begin() + static_cast<std::ptrdiff_t>(from - begin(k));
      out.insert(out.end(), std::make_move_iterator(first),
                 std::make_move_iterator(first + static_cast<std::ptrdiff_t>(stop - from)));
      from = stop;
    }
  }

  std::vector<std::span<AsmList::Asm>> pieces;
  std::vector<std::size_t> ends;  // the position behind each piece
  std::size_t last = 0;           // the piece found last
};

}  // namespace

// The input list, the blocks made for its entries in emission order, and
// the climbs already made by needsNewCwvf.
struct Prefetch::Emission {
  // Entry numbers count up from 0 in each compilation, so most are held
  // flat, the flat part growing to the highest number met; one far beyond
  // what the list could use goes to a map. One walk over the list, which
  // records only the entries that own a node: every node is numbered after
  // such an entry, and a copy of an entry owns its node as well.
  //
  // The input is read where its entries lie and each is moved once, from
  // there into the assembled list: gathering it first would move every
  // entry twice.
  Emission(AsmList& list, std::shared_ptr<CancelCallback> cancel)
      : source(list), input(list), firstOf(list.size(), 8 * list.size() + 4096, kNone),
        cancel(std::move(cancel)) {
    record(true);
  }

  std::size_t inputSize() const { return input.size(); }
  // Only placeholders are looked up, so a search costs less than a table
  // of every entry; the tree is walked in program order.
  const AsmList::Asm& inputAt(std::size_t position) { return input.at(position); }

  // The first position of the entry number `id`; kNone when no entry has
  // it. A number that no entry owning a node has is looked up among all
  // entries, so a list built otherwise finds its placeholders all the same.
  std::size_t positionOf(int id) {
    const std::size_t found = firstOf.get(id);
    if (found != kNone || allRecorded) return found;
    record(false);
    return firstOf.get(id);
  }

  void record(bool ownersOnly) {
    std::size_t i = 0;
    for (std::span<AsmList::Asm> piece : input.pieces) {
      for (const AsmList::Asm& entry : piece) {
        if (!ownersOnly || entry.node) {
          std::size_t& first = firstOf[entry.id];
          if (first == kNone || first > i) first = i;
        }
        ++i;
      }
    }
    allRecorded = !ownersOnly;
  }

  // Ends the block that was made into `made` from `begin` on, for the
  // entry at `position`; an empty block is no block.
  void close(std::size_t position, std::size_t begin) {
    if (made.size() > begin) blocks.push_back({position, begin, made.size()});
  }

  // The input with each block before the entry it was made for, blocks of
  // one entry in the order they were made; the entries of both are moved
  // from where they lie. The input between two block positions moves as one
  // run, so the cost is one move per entry and nothing per position. The
  // tree is walked in program order, so the blocks mostly come sorted by
  // position already.
  AsmList assemble() {
    const auto byPosition = [](const Block& a, const Block& b) { return a.position < b.position; };
    if (!std::is_sorted(blocks.begin(), blocks.end(), byPosition)) {
      std::stable_sort(blocks.begin(), blocks.end(), byPosition);
    }
    EntryPieces blockEntries(made);
    AsmList out;
    std::vector<AsmList::Asm>& to = out.entries();
    to.reserve(inputSize() + blockEntries.size());
    std::size_t moved = 0;
    std::size_t blockSizes = 0;
    for (const Block& block : blocks) {
      input.move(moved, block.position, to);
      moved = block.position;
      blockEntries.move(block.begin, block.end, to);
      blockSizes += block.end - block.begin;
    }
    input.move(moved, inputSize(), to);
    source.releaseMovedOut();
    // Every entry made lies in a block, and so was moved out; were one left,
    // the list gives back what it holds as it goes.
    if (blockSizes == blockEntries.size()) made.releaseMovedOut();
    return out;
  }

  // The input list, and its entries where they lie.
  AsmList& source;
  EntryPieces input;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  NumberedTable<std::size_t> firstOf;  // entry number to its first position
  bool allRecorded = false;            // firstOf holds every entry, not only owners
  // The entries of every block, each block a run of them, in the order made:
  // one list for all rather than a list per block.
  AsmList made;
  struct Block {
    std::size_t position;    // of the input entry the block goes before
    std::size_t begin, end;  // its run in `made`
  };
  std::vector<Block> blocks;
  CwvfClimbs climbs;
  // Held for the whole walk rather than locked at every chain.
  std::shared_ptr<CancelCallback> cancel;
};

AsmList Prefetch::fillInPlaceholders(AsmList list) {
  Emission emission(list, cancelCallback.lock());
  placeCommands(emission, root);
  return emission.assemble();
}

void Prefetch::placeCommands(Emission& emission, const NodePtr& node) {
  if (!node) return;
  if (node == root && !hasGlobalCwvf) placeDefaultWord(emission);
  // Emission relinks nothing, so the walk follows the links themselves.
  for (const NodePtr* n = &node; *n; n = &(*n)->next) {
    placeSingleCommand(emission, *n);
    if (emission.cancel && emission.cancel->isCancelled()) return;
  }
}

// Without one configuration for the whole program, the program starts with
// the default rate and every output suppressed until its first play sets
// its own word.
void Prefetch::placeDefaultWord(Emission& emission) const {
  std::size_t position = 0;
  while (position < emission.inputSize() &&
         emission.inputAt(position).instruction.command == Assembler::COMMENT) {
    ++position;
  }
  if (position < emission.inputSize()) asmCommands->currentLine = emission.inputAt(position).line;
  const uint32_t word = ((1u << PlayConfig::defaultRateShift) & PlayConfig::defaultRateMask) |
                        ((0x3FFFu << PlayConfig::suppressShift) & PlayConfig::suppressMask);
  const std::size_t begin = emission.made.size();
  wordInstruction(emission.made, word);
  emission.close(position, begin);
}

std::size_t Prefetch::findPlaceholder(Emission& emission, const NodePtr& node) const {
  const std::size_t found = emission.positionOf(node->asmId);
  if (found == Emission::kNone) {
    VX_THROW(VXAWGCompilerException(errMsg[ErrorMessageT::invalidFetchPlayIdentifier]));
  }
  return found;
}

void Prefetch::placeSingleCommand(Emission& emission, const NodePtr& node) {
  const std::size_t position = findPlaceholder(emission, node);
  asmCommands->currentLine = emission.inputAt(position).line;
  // Each block is made straight into the emission's list: most nodes make
  // none, and the others a few entries.
  AsmList& into = emission.made;
  const std::size_t begin = into.size();
  switch (node->type) {
    case NodeType::load:
      loadSequence(into, node);
      break;
    case NodeType::play:
      playSequence(into, node, emission.climbs);
      break;
    case NodeType::branch:
      for (const NodePtr& alternative : node->branches) placeCommands(emission, alternative);
      return;
    case NodeType::loop:
      placeCommands(emission, node->loop);
      return;
    case NodeType::sync_doravi:
      if (deviceCount() >= 2) {
        const AsmRegister a = newRegister();
        const AsmRegister b = newRegister();
        append(into, asmCommands->syncDoravi(a, b, config.deviceNumber == 0));
      }
      break;
    case NodeType::table:
      append(into, tableSequence(node));
      break;
    case NodeType::sync_kaltor:
      if (deviceCount() >= 2 && config.deviceType == AwgDeviceType::Kaltor) {
        into.append(asmCommands->asmSyncKaltor());
      }
      break;
    case NodeType::plainload:
      append(into, plainLoadSequence(node));
      break;
    case NodeType::awg_ready:
      into.append(asmCommands->st(R0, address(kAwgReadyAddress)));
      break;
    default:
      break;
  }
  emission.close(position, begin);
}

// A register that holds a run-time value: present and not register 0.
bool Prefetch::isPresent(AsmRegister reg) { return reg.isValid() && !(reg == R0); }

bool Prefetch::isIndexed(const Node& node) { return isPresent(node.indexOffsetReg); }

// The wave of a node that emits instructions for it. Earlier passes only put
// names of the wavetable's waves on nodes; one that is missing all the same
// is refused rather than read.
WaveformIR* Prefetch::requireWave(const Node& node) const {
  const auto* name = ownWaveName(node);
  WaveformIR* wave = name ? ownWave(node) : nullptr;
  if (!wave) {
    const std::string missing = name ? **name : std::string();
    VX_THROW(VXAWGCompilerException(
        ErrorMessages::format(ErrorMessageT::prefetchError,
                              ErrorMessages::format(ErrorMessageT::noWaveformNamed, missing))));
  }
  return wave;
}

// --- Configuration words -----------------------------------------------------

// A configuration at the default rate packs the global rate in force, when
// there is one.
void Prefetch::configWord(AsmList& into, const PlayConfig& playConfig, int32_t globalRate) const {
  PlayConfig resolved = playConfig;
  if (resolved.rate < 0) resolved.rate = globalRate;
  wordInstruction(into, resolved.toWord());
}

void Prefetch::wordInstruction(AsmList& into, uint32_t word) const {
  if (word < kCwvfImmediateLimit) {
    into.append(asmCommands->cwvf(static_cast<int>(word)));
    return;
  }
  const AsmRegister held = newRegister();
  asmCommands->addi(into, held, R0, Immediate(word));
  into.append(asmCommands->cwvfr(held));
}

// --- Loads -------------------------------------------------------------------

// The root load (and any load without a wave of this core) sets the
// program's one configuration, when it has one. A load with a slot sets the
// wave's address and fetches it into the cache: whole, in two halves when it
// fills the cache, or the first half buffer of a streamed wave.
void Prefetch::loadSequence(AsmList& list, const NodePtr& node) {
  if (!ownWaveName(*node)) {
    if (!hasGlobalCwvf) return;
    if (globalCwvfNode) globalConfig = globalCwvfNode->config;
    usedConfigs.push_back(globalConfig);
    configWord(list, globalConfig, node->globalRate);
    return;
  }
  PrefetcherNodeState& s = state(node);
  const Cache::Pointer::Ptr slot = s.cachePointer;
  if (!slot || slot->size == 0) return;
  const WaveformIR* wave = requireWave(*node);
  if (!s.waveAddressReg.isValid()) s.waveAddressReg = newRegister();
  const AsmRegister w = s.waveAddressReg;
  const AsmRegister k = s.cacheAddressReg;
  const uint32_t size = slot->size;

  asmCommands->addi(list, w, R0, Immediate(wave->globalAddress));
  if (!fixedPlacement() && node->next) {
    asmCommands->addi(list, k, R0, Immediate(slot->start));
  }
  if (isIndexed(*node)) {
    append(list, indexedLoad(node, *wave, *slot));
    return;
  }
  if (fixedPlacement()) {
    if (s.prefetchAtLoad) {
      list.append(asmCommands->prf(w, R0, static_cast<int>(clampToCache(size))));
    }
    return;
  }
  if (slot->chunkCount >= 2) {
    list.append(asmCommands->prf(w, k, static_cast<int>(size / 2)));
  } else if (size == cache->getSize()) {
    // One prf cannot move the whole cache.
    const uint32_t half = size / 2;
    const AsmRegister cacheHalf = newRegister();
    const AsmRegister waveHalf = newRegister();
    list.append(asmCommands->prf(w, k, static_cast<int>(half)));
    asmCommands->addi(list, cacheHalf, k, static_cast<int>(half));
    asmCommands->addi(list, waveHalf, w, static_cast<int>(half));
    list.append(asmCommands->wprf());
    list.append(asmCommands->prf(waveHalf, cacheHalf, static_cast<int>(half)));
  } else {
    list.append(asmCommands->prf(w, k, static_cast<int>(size)));
  }
  list.append(asmCommands->wprf());
}

// The index offset moves the wave address; a small slot waits for the play
// before it and takes the whole entry, a large one half of it ahead of the
// play.
AsmList Prefetch::indexedLoad(const NodePtr& node, const WaveformIR& wave,
                              const Cache::Pointer& slot) const {
  const PrefetcherNodeState& s = existingState(node);
  const uint32_t size = slot.size;
  AsmList list;
  if (slot.chunkCount >= 2) list.append(asmCommands->wwvf());
  const AsmRegister offset = newRegister();
  append(list, indexOffset(offset, *node, wave));
  list.append(asmCommands->addr(s.waveAddressReg, offset));
  if (size < minIndexedSize) {
    list.append(asmCommands->wwvf());
    list.append(asmCommands->prf(s.waveAddressReg, s.cacheAddressReg,
                                 static_cast<int>(clampToCache(size))));
  } else {
    list.append(asmCommands->prf(s.waveAddressReg, s.cacheAddressReg,
                                 static_cast<int>(clampToCache(size / 2))));
  }
  if (!fixedPlacement()) list.append(asmCommands->wprf());
  return list;
}

// An explicit load requested by the program: the wave (from its index
// offset) is fetched without waiting for it.
AsmList Prefetch::plainLoadSequence(const NodePtr& node) {
  if (!ownWaveName(*node)) return {};
  const WaveformIR* wave = requireWave(*node);
  PrefetcherNodeState& s = state(node);
  if (!s.waveAddressReg.isValid()) s.waveAddressReg = newRegister();
  const AsmRegister w = s.waveAddressReg;
  AsmList list;
  asmCommands->addi(list, w, R0, Immediate(wave->globalAddress));
  int64_t bytes = wave->getSizePerDevice();
  if (isIndexed(*node)) {
    const AsmRegister offset = newRegister();
    append(list, indexOffset(offset, *node, *wave));
    list.append(asmCommands->addr(w, offset));
    bytes = int64_t{node->length} * wave->signal.channels * 2;
  }
  list.append(asmCommands->prf(w, R0, static_cast<int>(clampToCache(checkedPlayBytes(bytes)))));
  return list;
}

// --- Plays -------------------------------------------------------------------

void Prefetch::playSequence(AsmList& list, const NodePtr& node, CwvfClimbs& climbs) {
  NodePtr load = node->loadNode.lock();
  const Cache::Pointer::Ptr slot = load ? state(load).cachePointer : nullptr;
  if (!slot && !node->config.dummy) return;
  if (!hasGlobalCwvf && needsNewCwvf(node, climbs)) {
    usedConfigs.push_back(node->config);
    configWord(list, node->config, node->globalRate);
  }
  if (slot && slot->size != 0) {
    playWave(list, node, load, *slot);
  } else if (node->config.dummy) {
    append(list, dummyPlay(*node));
  }
}

// A streamed slot plays chunk by chunk. Any other slot holds the whole wave
// (or the indexed entry), so the play takes all of it, not a chunk's share.
void Prefetch::playWave(AsmList& list, const NodePtr& node, const NodePtr& load,
                        const Cache::Pointer& slot) {
  if (!fixedPlacement() && slot.chunkCount >= 2) {
    append(list, splitPlay(node));
    return;
  }
  const WaveformIR* wave = requireWave(*node);
  const bool now = node->config.now;
  const PlaySpan span = playSpan(node, *wave, slot.size, list);
  const auto bytes = static_cast<int32_t>(span.bytes);
  if (config.deviceType != AwgDeviceType::Kaltor && span.bytes == int64_t{cache->getSize()}) {
    // A play of the whole cache goes in two halves.
    const int32_t half = bytes / 2;
    const AsmRegister second = newRegister();
    appendPlay(list, span.address, half, now);
    asmCommands->addi(list, second, span.address, half);
    appendPlay(list, second, half, now);
  } else {
    appendPlay(list, span.address, bytes, now);
  }
  // A large indexed entry fetched only its first half ahead: fetch and play
  // the second half.
  if (isIndexed(*node) && !allFit && slot.size >= minIndexedSize) {
    const AsmRegister source = newRegister();
    const AsmRegister target = newRegister();
    asmCommands->addi(list, source, state(load).waveAddressReg, bytes);
    asmCommands->addi(list, target, state(node).cacheAddressReg, bytes);
    list.append(asmCommands->prf(source, target, bytes));
    list.append(asmCommands->wprf());
    appendPlay(list, target, bytes, now);
  }
}

// Where a play (or table entry) starts and how many bytes it takes: the
// whole wave from the shared register, or an indexed entry from its offset.
// The offset arithmetic, where needed, goes into `list`.
Prefetch::PlaySpan Prefetch::playSpan(const NodePtr& node, const WaveformIR& wave,
                                      uint32_t slotSize, AsmList& list) {
  PrefetcherNodeState& s = state(node);
  if (!isIndexed(*node)) {
    return {sharedRegister(s), checkedPlayBytes(wave.getSizePerDevice())};
  }
  const int64_t entryBytes = int64_t{node->length} * wave.signal.channels * 2;
  if (allFit) {
    const AsmRegister offset = newRegister();
    append(list, indexOffset(offset, *node, wave));
    list.append(asmCommands->addr(offset, sharedRegister(s)));
    return {offset, checkedPlayBytes(entryBytes)};
  }
  return {s.cacheAddressReg,
          checkedPlayBytes(slotSize >= minIndexedSize ? entryBytes / 2 : entryBytes)};
}

// A play without a wave: wvfs where the core keeps the configuration for
// it, else a play of zeros of the given (or held) length from address 0.
AsmList Prefetch::dummyPlay(const Node& node) const {
  const PlayConfig& c = node.config;
  const bool defaultRate = c.rate == 0 || (c.rate == -1 && node.globalRate <= 0);
  if (deviceConstants.playConfigReuse && defaultRate) {
    return wvfs(c.hold ? Assembler::PLAY_HOLD : Assembler::PLAY_DUMMY, node.lengthReg, node.length);
  }
  if (isPresent(node.lengthReg)) return wvfRegImpl(R0, node.lengthReg, c.now);
  const int64_t bytes = node.length == 0 ? 0 : dummyPlayBytes(node.length);
  return wvfImpl(R0, static_cast<int32_t>(checkedPlayBytes(bytes)), c.now);
}

// --- Play tables -------------------------------------------------------------

// Entry T of the play table gets its word at 1024 + T, its start address at
// T and its byte count at 2048 + T. A table entry never emits cwvf.
AsmList Prefetch::tableSequence(const NodePtr& node) {
  NodePtr load = node->loadNode.lock();
  const Cache::Pointer::Ptr slot = load ? state(load).cachePointer : nullptr;
  if (!slot) return {};
  usedConfigs.push_back(node->config);
  const AsmRegister index = newRegister();
  const AsmRegister value = newRegister();
  PlayConfig resolved = node->config;
  if (resolved.rate < 0) resolved.rate = node->globalRate;
  const int32_t entry = node->tableIndex;
  AsmList list;
  asmCommands->addi(list, value, R0, Immediate(resolved.toWord()));
  append(list, asmCommands->smap(index, value, kTableWordBank + entry));
  if (slot->size == 0) return list;
  const WaveformIR* wave = requireWave(*node);
  const PlaySpan span = playSpan(node, *wave, slot->size, list);
  append(list, asmCommands->smap(index, span.address, entry));
  asmCommands->addi(list, value, R0, static_cast<int32_t>(span.bytes));
  append(list, asmCommands->smap(index, value, kTableCountBank + entry));
  return list;
}

}  // namespace vexor
