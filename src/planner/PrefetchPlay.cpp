// Play instructions: byte counts beyond the 20-bit immediate, dummy plays,
// plays streamed through a double buffer, whether a play needs its own
// configuration word, and the channel reports.

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"
#include "waveforms/WaveformIR.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vexor {

using NodeType = Node::NodeType;

namespace {

const AsmRegister R0(0);

// The largest byte count an immediate of the play instructions holds.
constexpr int32_t kMaxPlayImmediate = 0xFFFFF;

AsmRegister newRegister() { return AsmRegister(Resources::getRegisterNumber()); }

void append(AsmList& list, AsmList&& more) { list.splice(std::move(more)); }

int64_t roundUp(int64_t n, int64_t granule) {
  if (granule <= 0) return n;
  return (n + granule - 1) / granule * granule;
}

}  // namespace

// A byte count of a play that the 32-bit play instructions can hold. The
// counts are computed in 64 bits, so a count beyond that is refused rather
// than wrapped into a short or negative play.
uint32_t Prefetch::checkedPlayBytes(int64_t bytes) {
  if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) {
    VX_THROW(VXAWGCompilerException(ErrorMessages::format(
        ErrorMessageT::prefetchError, "a play of " + std::to_string(bytes) +
                                          " bytes is out of range (at most 2147483647 bytes)")));
  }
  return static_cast<uint32_t>(bytes);
}

uint32_t Prefetch::clampToCache(AddressImpl<uint32_t> n) const {
  const uint64_t count = n.value();
  if (!fixedPlacement()) return static_cast<uint32_t>(std::min<uint64_t>(count, kMaxPlayImmediate));
  const uint64_t line = deviceConstants.cacheLineSize;
  const uint64_t lines = deviceConstants.cacheLinesPerLoad[config.fifoMode ? 1 : 0];
  uint64_t clamped = std::min<uint64_t>({count, line * lines, kMaxPlayImmediate});
  // In FIFO play mode a prefetch moves whole cache lines.
  if (config.fifoMode && line > 0) clamped = (clamped + line - 1) / line * line;
  return static_cast<uint32_t>(clamped);
}

AsmList::Asm Prefetch::playInstruction(AsmRegister a, AsmRegister b, int32_t n, bool now) const {
  return now ? asmCommands->wvfi(a, b, n) : asmCommands->wvf(a, b, n);
}

AsmList Prefetch::wvfImpl(AsmRegister a, int32_t n, bool now) const {
  AsmList list;
  appendPlay(list, a, n, now);
  return list;
}

// The play goes straight into the caller's list: a list of its own for one
// or two instructions would cost an allocation per play.
void Prefetch::appendPlay(AsmList& into, AsmRegister a, int32_t n, bool now) const {
  if (n <= kMaxPlayImmediate) {
    into.append(playInstruction(a, R0, n, now));
    return;
  }
  const AsmRegister count = newRegister();
  asmCommands->addi(into, count, R0, n);
  into.append(playInstruction(a, count, 0, now));
}

// The register holds samples; one shift makes them bytes.
AsmList Prefetch::wvfRegImpl(AsmRegister a, AsmRegister r, bool now) const {
  const AsmRegister bytes = newRegister();
  AsmList list;
  asmCommands->addi(list, bytes, r, 0);
  list.append(asmCommands->ssl(bytes));
  list.append(playInstruction(a, bytes, 0, now));
  return list;
}

// Bytes of a dummy play of `length` samples: at least the minimum play
// length, in whole play granules.
int64_t Prefetch::dummyPlayBytes(int64_t length) const {
  const int64_t samples = std::max<int64_t>(deviceConstants.minPlayLength,
                                            roundUp(length, deviceConstants.playGranularity));
  return (samples * deviceConstants.bitsPerSample + 7) / 8;
}

AsmList Prefetch::wvfs(Assembler::PlayDummyType d, AsmRegister r, int32_t len) const {
  const bool absent = !r.isValid();
  const AsmRegister source = absent ? R0 : r;
  if (len <= kMaxPlayImmediate) return AsmList(asmCommands->wvfs(d, source, len));
  const AsmRegister count = newRegister();
  AsmList list;
  asmCommands->addi(list, count, source, len - kMaxPlayImmediate);
  // The cores of a group must spend the same cycles on a long dummy play: a
  // count that fitted one addi gets the addiu it would have needed.
  if (absent && deviceCount() >= 2 && list.size() == 1 &&
      list[0].instruction.command == Assembler::ADDI && dummyPlayBytes(len) >= 0x100000) {
    list.append(asmCommands->addiu(count, count, Immediate(0)));
  }
  list.append(asmCommands->wvfs(d, count, kMaxPlayImmediate));
  return list;
}

void Prefetch::insertPlay(AsmList& list, bool now, const std::string& label, AsmRegister a,
                          AddressImpl<uint32_t> n, AddressImpl<uint32_t> toggleMask) const {
  list.append(asmCommands->asmLabel(label));
  appendPlay(list, a, static_cast<int32_t>(n.value()), now);
  append(list, asmCommands->xnori(a, a, Immediate(toggleMask)));
}

// The load has put the first half buffer in place. The loop plays one half
// while the next chunk is fetched into the other, until the source address
// reaches the end of the whole chunks; a remainder shorter than a chunk is
// played last.
AsmList Prefetch::splitPlay(const NodePtr& node) const {
  const PrefetcherNodeState& playState = existingState(node);
  NodePtr load = node->loadNode.lock();
  const Cache::Pointer::Ptr slot = load ? existingState(load).cachePointer : nullptr;
  if (!slot) {
    VX_THROW(VXAWGCompilerException(
        ErrorMessages::format(ErrorMessageT::prefetchError, "play without load")));
  }
  const WaveformIR* wave = requireWave(*node);
  const uint32_t channels = wave->signal.channels;
  const bool now = node->config.now;
  const int64_t slotSize = slot->size.value();
  const int64_t half = slotSize / 2;
  const int64_t chunks = slot->chunkCount.value();

  int64_t whole =
      node->length != 0 ? int64_t{node->length} * channels * 2 : int64_t{wave->getSizePerDevice()};
  checkedPlayBytes(whole);
  int64_t rest = 0;
  if (whole < chunks * slotSize / 2) {
    int64_t chunked = (chunks - 1) * slotSize / 2;
    // A play shorter than the one the slot was sized for (a load shared by
    // plays of different lengths) streams the chunks it has.
    if (whole < chunked) chunked = half > 0 ? whole / half * half : 0;
    rest = whole - chunked;
    whole = chunked;
  }
  // Shorter than one half buffer: the load fetched all of it.
  if (whole == 0) return wvfImpl(playState.cacheAddressReg, static_cast<int32_t>(rest), now);

  AsmList list;
  const AsmRegister end = newRegister();
  asmCommands->addi(list, end, R0,
                    Immediate(static_cast<uint32_t>(whole) + wave->globalAddress.value()));
  if (isIndexed(*node)) {
    const AsmRegister offset = newRegister();
    append(list, indexOffset(offset, *node, *wave));
    list.append(asmCommands->addr(end, offset));
  }
  const AsmRegister cacheAddress = newRegister();
  asmCommands->addi(list, cacheAddress, playState.cacheAddressReg, 0);
  const AsmRegister source = newRegister();
  asmCommands->addi(list, source, existingState(load).waveAddressReg, 0);
  const std::string playLabel = Resources::newLabel("play");
  const std::string lastLabel = Resources::newLabel("last");
  const std::string doneLabel = Resources::newLabel("done");
  const auto chunk = AddressImpl<uint32_t>(static_cast<uint32_t>(half));
  insertPlay(list, now, playLabel, cacheAddress, chunk, slot->toggleMask);
  asmCommands->addi(list, source, source, static_cast<int32_t>(half));
  const AsmRegister pastEnd = newRegister();
  asmCommands->addi(list, pastEnd, source, 1);
  list.append(asmCommands->subr(pastEnd, end));
  if (rest == 0) list.append(asmCommands->brgz(pastEnd, doneLabel, false));
  list.append(asmCommands->prf(source, cacheAddress, static_cast<int32_t>(half)));
  list.append(asmCommands->wprf());
  if (rest != 0) list.append(asmCommands->brgz(pastEnd, lastLabel, false));
  list.append(asmCommands->brz(R0, playLabel, false));
  if (rest != 0) {
    insertPlay(list, now, lastLabel, cacheAddress,
               AddressImpl<uint32_t>(static_cast<uint32_t>(rest)), slot->toggleMask);
  }
  list.append(asmCommands->asmLabel(doneLabel));
  return list;
}

// target = the index register, shifted once per channel: the byte offset of
// an indexed play.
AsmList Prefetch::indexOffset(AsmRegister target, const Node& node, const WaveformIR& wave) const {
  AsmList list;
  asmCommands->addi(list, target, node.indexOffsetReg, 0);
  for (uint32_t c = 0; c < wave.signal.channels; ++c) list.append(asmCommands->ssl(target));
  return list;
}

bool Prefetch::differs(const Node& a, const Node& b) { return a.currentCwvf != b.currentCwvf; }

bool Prefetch::needsNewCwvf(const NodePtr& node) const {
  CwvfClimbs climbs;
  return needsNewCwvf(node, climbs);
}

// The word in force at the play is the one left by what runs before it: the
// node before it on its chain, or, at the start of a loop body or branch
// alternative, what runs before the loop or branch. Loops passed on the way
// up must agree with it, since their bodies may or may not have run.
bool Prefetch::needsNewCwvf(const NodePtr& play, CwvfClimbs& climbs) const {
  if (play->type == NodeType::play && isWvfsPlay(*play, play->globalRate)) return false;
  NodePtr node = play;
  while (true) {
    const CwvfClimb& climb = climbAbove(node, climbs);
    if (climb.loops == CwvfClimb::Loops::several) return true;
    if (climb.loops == CwvfClimb::Loops::one && climb.loopCwvf != node->currentCwvf) return true;
    if (climb.remember && climb.stop && differs(*climb.stop, *node)) return true;

    NodePtr parent = node->parent.lock();
    // A node without a parent has nothing before it to rely on: a spare
    // word is harmless.
    if (!parent) return true;
    if (parent->next == node) return differs(*parent, *node);
    if (parent->loop == node) {
      if (differs(*parent, *node)) return true;
      NodePtr before = parent->parent.lock();
      if (before && before->next == parent) return differs(*before, *node);
      node = parent;  // the loop opens a body or alternative itself: ask for it
      continue;
    }
    if (std::find(parent->branches.begin(), parent->branches.end(), node) ==
        parent->branches.end()) {
      return true;
    }
    return branchStartDiffers(parent, *node);
  }
}

// For a node opening an alternative of `branch`: the configuration before
// the branch, found climbing through the branches it opens in turn.
bool Prefetch::branchStartDiffers(const NodePtr& branch, const Node& node) const {
  for (NodePtr x = branch;;) {
    NodePtr parent = x->parent.lock();
    if (!parent) return true;  // ran out of parents: a spare word is harmless
    if (parent->next == x) return differs(*parent, node);
    if (parent->loop == x) {
      if (differs(*parent, node)) return true;
      NodePtr before = parent->parent.lock();
      return before ? differs(*before, node) : true;
    }
    x = parent;
  }
}

// The climb from `node` up to the first play (or loop whose body runs at
// least once, reached from behind), through every loop in between. Climbs
// from later nodes pass the same ancestors, so each node's climb is kept and
// a climb stops at the first node whose climb is known.
const Prefetch::CwvfClimb& Prefetch::climbAbove(const NodePtr& node, CwvfClimbs& climbs) const {
  std::vector<const Node*> path;
  const Node* child = node.get();
  CwvfClimb above;
  while (true) {
    if (auto known = climbs.find(child); known != climbs.end()) {
      above = known->second;
      break;
    }
    const NodePtr parent = child->parent.lock();
    const bool fromBehind = parent && parent->type == NodeType::loop && parent->loop.get() != child;
    if (!parent || parent->type == NodeType::play) {
      above = CwvfClimb{CwvfClimb::Loops::none, PlayConfig(), parent.get(), false};
      climbs.emplace(child, above);
      break;
    }
    if (fromBehind && parent->loopBodyRunsAtLeastOnce) {
      above = CwvfClimb{CwvfClimb::Loops::one, parent->currentCwvf, parent.get(), false};
      climbs.emplace(child, above);
      break;
    }
    path.push_back(child);
    child = parent.get();
  }
  // Each node on the path adds its parent to the climb of that parent.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const NodePtr parent = (*it)->parent.lock();
    if (parent->type == NodeType::loop) {
      if (above.loops == CwvfClimb::Loops::none) {
        above.loops = CwvfClimb::Loops::one;
        above.loopCwvf = parent->currentCwvf;
      } else if (above.loops == CwvfClimb::Loops::one && above.loopCwvf != parent->currentCwvf) {
        above.loops = CwvfClimb::Loops::several;
      }
      if (parent->loop.get() != *it) above.remember = true;
    }
    climbs.emplace(*it, above);
  }
  return climbs.at(node.get());
}

int32_t Prefetch::getUsedChannels() const {
  uint32_t channels = 0;
  for (const PlayConfig& c : usedConfigs) channels |= ~c.suppress;
  return static_cast<int32_t>(channels);
}

bool Prefetch::getUsedFourChannelMode() const {
  return std::any_of(usedConfigs.begin(), usedConfigs.end(),
                     [](const PlayConfig& c) { return c.is4Channel; });
}

}  // namespace vexor
