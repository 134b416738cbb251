#include "eval/Resources.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkPrices.h"
#include "ir/CompileCounters.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

namespace vexor {

namespace {

template <typename... Args>
[[noreturn]] void fail(ErrorMessageT id, Args... args) {
  VX_THROW(ResourcesException(ErrorMessages::format(id, args...)));
}

// Names are short: compared in place, a few bytes at a time, rather than
// through a call to the library's comparison, which costs more than the
// name. The two reads of each length overlap: every byte is read without
// reading past the name.
template <typename Word>
bool sameWords(const char* left, const char* right, std::size_t at) {
  Word a;
  Word b;
  std::memcpy(&a, left + at, sizeof(Word));
  std::memcpy(&b, right + at, sizeof(Word));
  return a == b;
}

template <typename Word>
bool sameEnds(const char* left, const char* right, std::size_t length) {
  return sameWords<Word>(left, right, 0) && sameWords<Word>(left, right, length - sizeof(Word));
}

[[gnu::always_inline]] inline bool sameName(std::string_view a, std::string_view b) {
  const std::size_t length = a.size();
  if (length != b.size()) {
    return false;
  }
  const char* left = a.data();
  const char* right = b.data();
  if (length >= 8) {
    for (std::size_t at = 0; at + 8 < length; at += 8) {
      if (!sameWords<std::uint64_t>(left, right, at)) {
        return false;
      }
    }
    return sameWords<std::uint64_t>(left, right, length - 8);
  }
  if (length >= 4) {
    return sameEnds<std::uint32_t>(left, right, length);
  }
  if (length >= 2) {
    return sameEnds<std::uint16_t>(left, right, length);
  }
  return length == 0 || left[0] == right[0];
}

// Most scopes hold a handful of names: a scan is cheapest there. Above this
// many a scope finds its names through its index.
constexpr std::size_t scanLimit = 16;

// Every growth of a list moves each entry, two texts apiece: a list past
// the scan limit, which mostly goes on to hold hundreds of names (a
// program's globals), grows four times over rather than twice, so that its
// entries are moved about a third as often. The room stays within a few
// times the names the program defines.
void growForNextEntry(std::vector<Resources::Variable>& entries) {
  if (entries.size() == entries.capacity() && entries.size() >= scanLimit) {
    entries.reserve(4 * entries.size());
  }
}

// The number of the last walk up the scopes on this thread.
thread_local std::uint64_t scopeWalks = 0;

// A link that would make the scope its own ancestor.
[[noreturn]] void refuseLoop(const std::string& scopeName) {
  VX_THROW(ResourcesException("Internal compiler error: scope '" + scopeName +
                              "' cannot become its own ancestor"));
}

// The var entry that the last read of an assignment's target (eIN) found,
// and the scope it was read from: the write that follows takes the entry
// from here instead of walking the scopes again. Whatever may change the
// entry a walk finds (a definition, a changed link, a scope freed or
// emptied) forgets it.
struct LastTarget {
  const Resources* scope = nullptr;
  Resources::Variable* entry = nullptr;
};
thread_local LastTarget lastTarget;

const char* stateText(Resources::State state) {
  switch (state) {
    case Resources::State::Loop: return "Loop";
    case Resources::State::Branch: return "Branch";
    case Resources::State::LoopedBranch: return "LoopedBranch";
    default: return "";
  }
}

}  // namespace

Resources::Resources(std::string name, std::weak_ptr<Resources> parent)
    : parent(std::move(parent)), ownName(std::move(name)) {
  if (const Resources* live = this->parent.get()) {
    root = live->root;
  }
}

// The list of sub-scopes is made before the store is moved in: the members
// are initialised in the order of their declaration.
Resources::Resources(NamePart* name, ResourcesStore::Share store, Link parent)
    : parent(std::move(parent)),
      subScopes(ScopeList::allocator_type(store)),
      recordStorage(std::move(store)),
      namePart(name),
      keepsNameBits(true) {
  if (const Resources* live = this->parent.get()) {
    root = live->root;
  }
}

Resources::~Resources() {
  forgetLastTarget();
  if (namePart) {
    releaseNamePart(*recordStorage, namePart);
  }
}

// ---- structure -------------------------------------------------------------

const ResourcesStore::Share& Resources::recordStore() {
  if (!recordStorage) {
    recordStorage = ResourcesStore::Share::ofNewStore();
  }
  return recordStorage;
}

Resources::NamePart* Resources::makeNamePart(ResourcesStore& store, NamePart* prefix,
                                             std::string_view text) {
  return makeJoinedNamePart(store, prefix, {}, text);
}

// The part reads "outer:text", as the two parts of a scope `outer` and its
// sub-scope `text` read in a name; without `outer`, "text".
Resources::NamePart* Resources::makeJoinedNamePart(ResourcesStore& store, NamePart* prefix,
                                                   std::optional<std::string_view> outer,
                                                   std::string_view text) {
  const std::size_t length = outer ? outer->size() + 1 + text.size() : text.size();
  void* block = store.take(sizeof(NamePart) + length);
  auto* part = ::new (block) NamePart{prefix, 1, length};
  char* out = reinterpret_cast<char*>(part + 1);
  if (outer) {
    out += outer->copy(out, outer->size());
    *out++ = ':';
  }
  text.copy(out, text.size());
  if (prefix) {
    ++prefix->refs;
  }
  return part;
}

// A loop rather than a recursion: a chain is as long as the scopes are deep.
void Resources::releaseNamePart(ResourcesStore& store, NamePart* part) noexcept {
  while (part && --part->refs == 0) {
    NamePart* prefix = part->prefix;
    store.give(part, sizeof(NamePart) + part->length);
    part = prefix;
  }
}

std::shared_ptr<Resources> Resources::createSubScope(const std::string& childName) {
  return makeSubScope(childName);
}

// The link to this scope is made from its weak reference, without locking
// it: the scope is alive while it makes a sub-scope. A scope that no shared
// pointer owns cannot be linked to, as shared_from_this would refuse it.
std::shared_ptr<Resources> Resources::makeSubScope(std::string_view childName, const char* hiddenName) {
  std::weak_ptr<Resources> self = weak_from_this();
  if (self.expired()) {
    throw std::bad_weak_ptr();
  }
  const ResourcesStore::Share& records = recordStore();
  if (!namePart) {
    namePart = makeNamePart(*records, nullptr, ownName);
  }
  // The hidden scope's name and the child's share one part: no scope is
  // named by the hidden one's alone.
  const std::optional<std::string_view> outer =
      hiddenName ? std::optional<std::string_view>(hiddenName) : std::nullopt;
  NamePart* childPart = makeJoinedNamePart(*records, namePart, outer, childName);
  std::shared_ptr<Resources> child;
  try {
    child = std::allocate_shared<Resources>(ResourcesStoreAllocator<Resources>(records), childPart,
                                            records, Link(this, std::move(self)));
  } catch (...) {
    releaseNamePart(*records, childPart);
    throw;
  }
  subScopes.push_back(child);
  return child;
}

// A part that already reads "outer:inner" (a body served again by a branch
// of the same kind) is kept as it is.
void Resources::renameBody(std::string_view outerName, std::string_view innerName) {
  const std::string_view current = namePart->text();
  const bool named = current.size() == outerName.size() + 1 + innerName.size() &&
                        current.substr(0, outerName.size()) == outerName &&
                        current[outerName.size()] == ':' &&
                        current.substr(outerName.size() + 1) == innerName;
  if (!named) {
    NamePart* renamed = makeJoinedNamePart(*recordStorage, namePart->prefix, outerName, innerName);
    releaseNamePart(*recordStorage, namePart);
    namePart = renamed;
  }
  forgetLastTarget();
}

// The served scope keeps its place in the list, its parent and its records:
// it differs from a new one in nothing a lookup, a mark or its name shows.
std::shared_ptr<Resources> Resources::serveLastBody(std::string_view outerName, State outerMark,
                                                    std::string_view innerName) {
  const std::shared_ptr<Resources>& last = subScopes.back();
  const bool servable = last.use_count() == 1 && outerMark != State::None &&
                        last->markAbove == outerMark && last->parent.get() == this &&
                        last->leftAsMade();
  if (!servable) {
    return nullptr;
  }
  last->renameBody(outerName, innerName);
  return last;
}

std::string Resources::name() const {
  if (!namePart) {
    return ownName;
  }
  std::size_t length = 0;
  for (const NamePart* part = namePart; part != nullptr; part = part->prefix) {
    length += part->length + 1;
  }
  // Filled from the end: the parts run from this scope's up to the first.
  std::string text(length - 1, ':');
  std::size_t end = text.size();
  for (const NamePart* part = namePart; part != nullptr; part = part->prefix) {
    end -= part->length;
    part->text().copy(text.data() + end, part->length);
    --end;
  }
  return text;
}

bool Resources::subScopesUnshared() const {
  for (const auto& child : subScopes) {
    if (child.use_count() != 1) {
      return false;
    }
  }
  return true;
}

void Resources::forgetLastTarget() noexcept { lastTarget = LastTarget{}; }

void Resources::clearForNextCall() {
  forgetLastTarget();
  subScopes.clear();
  functions.clear();
  functionIndex.reset();
  variables.clear();
  variableIndex.clear();
  indexedCount = 0;
  nameBits[0] = nameBits[1] = 0;
  nameBitsCount = 0;
  state = State::None;
  dryRun = false;
  caseMatched = false;
  caller = Link();
}

void Resources::setState(State newState) {
  state = state == State::None ? newState : State::LoopedBranch;
}

void Resources::updateParent(const std::shared_ptr<Resources>& newParent) {
  if (newParent && isAboveOrSame(*newParent)) {
    refuseLoop(name());
  }
  forgetLastTarget();
  parent = newParent;
}

void Resources::setCaller(const std::shared_ptr<Resources>& callingScope) {
  if (callingScope && isAboveOrSame(*callingScope)) {
    refuseLoop(name());
  }
  // No target read is forgotten: the caller changes the marks a walk sees,
  // not the entry it finds.
  caller = callingScope;
}

// ---- counters --------------------------------------------------------------

int Resources::getRegisterNumber() { return CompileCounters::nextRegister(); }

// The prefix and the number written on the stack and made into a string at
// once: the compiler's prefixes are short, and a string made at its full
// length first would have its room filled only to be written over.
std::string Resources::labelText(std::string_view prefix) {
  const int number = CompileCounters::nextLabel();
  if (prefix.empty()) {
    prefix = "label";
  }
  constexpr std::size_t kDigitsRoom = 12;  // a sign and ten digits
  char label[48];
  if (prefix.size() <= sizeof label - kDigitsRoom) {
    std::memcpy(label, prefix.data(), prefix.size());
    const char* end = std::to_chars(label + prefix.size(), label + sizeof label, number).ptr;
    return std::string(label, static_cast<std::size_t>(end - label));
  }
  char digits[16];
  const std::size_t length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  std::string text(prefix.size() + length, '\0');
  char* out = text.data();
  prefix.copy(out, prefix.size());
  std::copy_n(digits, length, out + prefix.size());
  return text;
}

std::string Resources::newLabel(const std::string& prefix) { return labelText(prefix); }

// ---- return bookkeeping ----------------------------------------------------

VarType Resources::getReturnType() const {
  if (isFunctionScope()) {
    return returnType;
  }
  if (auto live = parent.lock()) {
    return live->getReturnType();
  }
  fail(ErrorMessageT::returnOutsideFunction);
}

// A dry-run scope keeps the climb from storing anything at or above it.
void Resources::setReturnValue(const Value& value) {
  if (dryRun) {
    return;
  }
  if (!isFunctionScope()) {
    auto live = parent.lock();
    if (!live) {
      fail(ErrorMessageT::returnOutsideFunction);
    }
    live->setReturnValue(value);
  }
  returnValue = value;
}

void Resources::setReturnValue(double value) { setReturnValue(Value(value)); }

Value Resources::getReturnValue() const {
  if (isFunctionScope()) {
    return returnValue;
  }
  if (auto live = parent.lock()) {
    return live->getReturnValue();
  }
  fail(ErrorMessageT::returnOutsideFunction);
}

void Resources::setReturnReg(int reg) {
  if (!isFunctionScope()) {
    auto live = parent.lock();
    if (!live) {
      fail(ErrorMessageT::returnOutsideFunction);
    }
    live->setReturnReg(reg);
  }
  returnRegister = AsmRegister(reg);
}

int Resources::getReturnReg() const {
  if (isFunctionScope()) {
    return returnRegister;
  }
  if (auto live = parent.lock()) {
    return live->getReturnReg();
  }
  fail(ErrorMessageT::returnOutsideFunction);
}

// ---- lookups ---------------------------------------------------------------

Resources::Variable* Resources::findDeclared(Wanted& wanted) {
  const std::size_t count = variables.size();
  if (count > scanLimit) {
    return findIndexed(wanted);
  }
  ++wanted.searched;
  if (count > kNamesScannedAnyway && !mayHoldName(wanted)) {
    return nullptr;
  }
  for (auto& entry : variables) {
    if (sameName(entry.name, wanted.text)) {
      return &entry;
    }
  }
  return nullptr;
}

Resources::Variable* Resources::findIndexed(Wanted& wanted) {
  ++wanted.indexed;
  if (!wanted.isNew) {
    if (Variable* recent = findRecent(wanted)) {
      return recent;
    }
  }
  if (indexedCount != variables.size()) {
    updateIndex();
  }
  const NameIndex::Hash hash = wanted.hash();
  const Variable* const entries = variables.data();
  bool stale = false;
  const std::size_t position = variableIndex.find(hash, [&](std::size_t candidate) {
    const std::string& name = entries[candidate].name;
    if (sameName(name, wanted.text)) {
      return true;
    }
    // Another name under the same hash: a collision, or the list was
    // replaced by one of the same length or more.
    stale = stale || NameIndex::hashOf(name) != hash;
    return false;
  });
  if (stale) [[unlikely]] {
    variableIndex.clear();
    indexedCount = 0;
    return findIndexed(wanted);
  }
  if (position == NameIndex::none) {
    return nullptr;
  }
  rememberPosition(position, hash);
  return &variables[position];
}

// Newest first: a name read again and again is mostly the one found last.
// A name already hashed is compared only with the entries of its hash.
Resources::Variable* Resources::findRecent(Wanted& wanted) {
  const std::size_t count = variables.size();
  const bool hashed = wanted.isHashed();
  for (std::uint32_t age = 1; age <= kRecentCount; ++age) {
    const std::uint32_t slot = (nextRecent - age) % kRecentCount;
    const std::uint32_t position = recentPositions[slot];
    if (hashed && recentHashes[slot] != wanted.hash()) {
      continue;
    }
    if (position < count && sameName(variables[position].name, wanted.text)) {
      return &variables[position];
    }
  }
  return nullptr;
}

// Out of the way of the lookups: the index is up to date but after a
// definition made from outside, or a list replaced whole.
void Resources::updateIndex() {
  if (indexedCount > variables.size()) {
    variableIndex.clear();
    indexedCount = 0;
  }
  for (; indexedCount < variables.size(); ++indexedCount) {
    const std::string& name = variables[indexedCount].name;
    const NameIndex::Hash hash = NameIndex::hashOf(name);
    if (indexOf(name, hash) == NameIndex::none) {  // the first of a name wins
      variableIndex.add(hash, indexedCount);
    }
  }
}

std::size_t Resources::indexOf(const std::string& name, NameIndex::Hash hash) const {
  return variableIndex.find(hash, [&](std::size_t position) { return variables[position].name == name; });
}

// Climbs the parents to the top scope and ends in the root. The entry's
// dryRunAccess becomes the OR of the owner's dry-run flag and those of the
// scopes passed below it that have a parent (with the marks their callers
// see); the top scope's own flag does not count for a name of the root.
Resources::Variable* Resources::getVariable(const std::string& name) {
  Wanted wanted(name);
  return lookUp(wanted);
}

// Each scope a walk looks in is counted as it is passed (Link::get), at the
// price of one that the processor's caches hold. A walk up hundreds of
// scopes reads more than they hold: each scope it passed is charged again
// for that, and more for each it searched, which its names spread further.
void Resources::chargeLongWalk(std::uint64_t climbed, const Wanted& wanted) {
  const std::uint64_t picoseconds = climbed * workPrices::scopePassedFar +
                                    wanted.searched * workPrices::scopeSearchedFar +
                                    wanted.indexed * workPrices::scopeIndexedFar;
  WorkMeter::charge(WorkMeter::Work::scopes, picoseconds);
}

Resources::Variable* Resources::lookUp(Wanted& wanted, bool* dependsOnVar) {
  bool passedDryRun = false;
  std::uint64_t climbed = 0;
  for (Resources* scope = this;;) {
    ++climbed;
    // As variableDependsOnVar answers, found on the same walk: the owner's
    // mark counts, and those of the scopes passed below it.
    const bool marked = dependsOnVar && !*dependsOnVar && scope->state != State::None;
    if (Variable* own = scope->findOwn(wanted)) {
      own->dryRunAccess = (scope->dryRun && !own->madeInDryRun) || passedDryRun;
      if (marked) {
        *dependsOnVar = true;
      }
      chargeWalk(climbed, wanted);
      return own;
    }
    if (dependsOnVar && !*dependsOnVar) {
      *dependsOnVar = marked || scope->markAbove != State::None || scope->callerMarked();
    }
    Resources* next = scope->parent.get();
    if (!next) {
      chargeWalk(climbed, wanted);
      Variable* found = scope->root ? scope->root->lookUpInRoot(wanted) : nullptr;
      if (found) {
        found->dryRunAccess = found->dryRunAccess || passedDryRun;
      }
      return found;
    }
    passedDryRun = passedDryRun || scope->dryRun || scope->callerInDryRun();
    scope = next;
  }
}

bool Resources::linkedCallerInDryRun() const {
  const Resources* calling = caller.get();
  return calling && calling->dryRunAbove();
}

template <typename Test>
bool Resources::anyAbove(Test test) const {
  // Every scope met gets the walk's number; one that has it is not entered
  // again, be it reached twice or through a loop of links. The scopes still
  // to look at are few (a chain of parents, a caller now and then): they
  // wait on the stack, and only a tangle of calls spills them to the heap.
  const std::uint64_t walk = ++scopeWalks;
  boost::container::small_vector<const Resources*, 16> pending;
  pending.push_back(this);
  lastWalk = walk;
  while (!pending.empty()) {
    const Resources* scope = pending.back();
    pending.pop_back();
    if (test(*scope)) {
      return true;
    }
    // The caller is looked at before the parent.
    for (const Link* link : {&scope->parent, &scope->caller}) {
      const Resources* next = link->get();
      if (next && next->lastWalk != walk) {
        next->lastWalk = walk;
        pending.push_back(next);
      }
    }
  }
  return false;
}

bool Resources::dryRunAbove() const {
  return anyAbove([](const Resources& scope) { return scope.dryRun; });
}

bool Resources::markedAbove() const {
  return anyAbove([](const Resources& scope) {
    return scope.state != State::None || scope.markAbove != State::None;
  });
}

bool Resources::isAboveOrSame(const Resources& other) const {
  return other.anyAbove([this](const Resources& scope) { return &scope == this; });
}

bool Resources::variableExists(const std::string& name) const {
  Wanted wanted(name);
  std::uint64_t climbed = 0;
  for (const Resources* scope = this;;) {
    ++climbed;
    if (scope->findOwn(wanted)) {
      chargeWalk(climbed, wanted);
      return true;
    }
    const Resources* next = scope->parent.get();
    if (!next) {
      chargeWalk(climbed, wanted);
      return scope->root && scope->root->findOwn(wanted);
    }
    scope = next;
  }
}

bool Resources::variableExistsInScope(const std::string& name) const {
  Wanted wanted(name);
  return definedHereOrInRoot(wanted);
}

// The root is the top of its own chain: it has no parent to look in.
bool Resources::definedHereOrInRoot(Wanted& wanted) const {
  return findOwn(wanted) || (root && root->findOwn(wanted));
}

// The owner's Loop/Branch mark counts, and those of the scopes passed below
// it with the marks their callers see.
bool Resources::variableDependsOnVar(const std::string& name) const {
  Wanted wanted(name);
  std::uint64_t climbed = 0;
  for (const Resources* scope = this;;) {
    ++climbed;
    const bool marked = scope->state != State::None;
    if (scope->findOwn(wanted)) {
      chargeWalk(climbed, wanted);
      return marked;
    }
    if (marked || scope->markAbove != State::None || scope->callerMarked()) {
      chargeWalk(climbed, wanted);
      return true;
    }
    const Resources* next = scope->parent.get();
    if (!next) {
      chargeWalk(climbed, wanted);
      return false;
    }
    scope = next;
  }
}

bool Resources::linkedCallerMarked() const {
  const Resources* calling = caller.get();
  return calling && calling->markedAbove();
}

// ---- definitions -----------------------------------------------------------

// The entry is made in its place in the list, its name copied once.
Resources::Variable& Resources::define(std::string_view name, VarType type, Value&& value,
                                       VarSubType subType, bool initialised) {
  Wanted wanted(name);
  wanted.isNew = true;
  if (definedHereOrInRoot(wanted)) {
    fail(ErrorMessageT::alreadyDefined, std::string(name));
  }
  forgetLastTarget();
  growForNextEntry(variables);
  Variable& entry = variables.emplace_back(name, type, std::move(value), subType, initialised);
  entry.madeInDryRun = dryRun;
  // An index that was up to date takes the new name at once, with the hash
  // the check for an earlier definition made, and without looking for the
  // name again.
  if (variables.size() > scanLimit && indexedCount + 1 == variables.size()) {
    rememberPosition(indexedCount, wanted.hash());
    variableIndex.add(wanted.hash(), indexedCount++);
  }
  if (keepsNameBits && nameBitsCount + 1 == variables.size()) {
    addNameBits(wanted.hash());
    ++nameBitsCount;
  }
  return entry;
}

// A new var answers with its register, numbered when it is made. A var is
// mostly declared with a value, which the write that follows stores in this
// very entry: the entry is remembered as a target's read would leave it, so
// that the write takes it without walking the scopes.
int Resources::addVar(const std::string& varName, VarSubType subType) {
  Variable& entry = define(varName, VarType::eVAR, Value(0), VarSubType::eNONE, subType == VarSubType::eARG);
  entry.reg = AsmRegister(getRegisterNumber());
  lastTarget = LastTarget{this, &entry};
  return bindRegister(entry);
}

void Resources::addString(const std::string& varName, VarSubType subType) {
  define(varName, VarType::eSTRING, Value(std::string()), subType, subType == VarSubType::eARG);
}

void Resources::addString(const std::string& varName, const std::string& text) {
  define(varName, VarType::eSTRING, Value(text), VarSubType::eNONE, true);
}

void Resources::addWave(const std::string& varName, VarSubType subType) {
  define(varName, VarType::eWAVE, Value(std::string()), subType, true);
}

void Resources::addWave(const std::string& varName, const std::string& waveName) {
  define(varName, VarType::eWAVE, Value(waveName), VarSubType::eNONE, true);
}

void Resources::addConst(const std::string& varName, VarSubType subType) {
  define(varName, VarType::eCONST, Value(0), subType, subType == VarSubType::eARG);
}

void Resources::addConst(const std::string& varName, double value, VarSubType subType) {
  define(varName, VarType::eCONST, Value(value), subType, true);
}

void Resources::addCvar(const std::string& varName, VarSubType subType) {
  define(varName, VarType::eCVAR, Value(0), subType, subType == VarSubType::eARG);
}

void Resources::addCvar(const std::string& varName, double value, VarSubType subType) {
  define(varName, VarType::eCVAR, Value(value), subType, true);
}

// ---- writes ----------------------------------------------------------------

Resources::Variable& Resources::lookUpKnown(const std::string& wanted) {
  Variable* entry = getVariable(wanted);
  if (!entry) {
    fail(ErrorMessageT::uninitializedVariable, wanted);
  }
  return *entry;
}

// One walk finds the entry and whether it depends on a var.
Resources::Variable& Resources::checkCompileTimeWrite(const std::string& name, VarType kind,
                                                      const char* kindText) {
  Wanted wanted(name);
  bool dependsOnVar = false;
  Variable* entry = lookUp(wanted, &dependsOnVar);
  if (!entry) {
    fail(ErrorMessageT::uninitializedVariable, name);
  }
  if (entry->type != kind) {
    fail(ErrorMessageT::cannotWriteAs, kindText, str(entry->type));
  }
  if (dependsOnVar) {
    fail(ErrorMessageT::modifiedDependingOnVar, kindText);
  }
  return *entry;
}

namespace {

// A write below a dry-run scope counts as a definition but keeps the value.
void store(Resources::Variable& entry, Value value, VarSubType subType) {
  if (!entry.dryRunAccess) {
    entry.value = std::move(value);
    entry.subType = subType;
  }
  entry.initialised = true;
}

}  // namespace

// The target's entry was mostly just read as an operand from this scope.
// Taken from there, the entry's dry-run access is not brought up to this
// walk: a var's is never read.
void Resources::updateVar(const std::string& varName) {
  if (lastTarget.scope == this && sameName(lastTarget.entry->name, varName)) {
    lastTarget.entry->initialised = true;
    return;
  }
  Variable& entry = lookUpKnown(varName);
  if (entry.type != VarType::eVAR) {
    fail(ErrorMessageT::cannotWriteAs, "var", str(entry.type));
  }
  entry.initialised = true;
}

void Resources::updateString(const std::string& varName, const Value& text, VarSubType subType) {
  Variable& entry = checkCompileTimeWrite(varName, VarType::eSTRING, "string");
  store(entry, text.isString() ? text : Value(text.toString()), subType);
}

void Resources::updateWave(const std::string& varName, const std::string& waveName,
                           VarSubType subType) {
  store(checkCompileTimeWrite(varName, VarType::eWAVE, "wave"), Value(waveName), subType);
}

void Resources::updateConst(const std::string& varName, double value, VarSubType subType,
                            bool allowReassign) {
  Variable& entry = checkCompileTimeWrite(varName, VarType::eCONST, "const");
  if (entry.initialised && !allowReassign) {
    fail(ErrorMessageT::constModified);
  }
  store(entry, Value(value), subType);
}

void Resources::updateCvar(const std::string& varName, double value, VarSubType subType) {
  store(checkCompileTimeWrite(varName, VarType::eCVAR, "cvar"), Value(value), subType);
}

// ---- reads -----------------------------------------------------------------

// An entry that is read for its value must hold one; the target of an
// assignment (eIN) need not.
EvalResultValue Resources::readEntry(const Variable* entry, const std::string& wanted,
                                     EDirection direction) {
  EvalResultValue item;
  readEntryInto(item, entry, wanted, direction);
  return item;
}

void Resources::readEntryInto(EvalResultValue& item, const Variable* entry, const std::string& wanted,
                              EDirection direction) {
  if (!entry || (direction != EDirection::eIN && !entry->initialised)) {
    fail(ErrorMessageT::uninitializedVariable, wanted);
  }
  item.varType = entry->type;
  item.subType = entry->subType;
  item.reg = AsmRegister();
  // A text is shared with the entry, not copied: a string may be long.
  if ((item.varType == VarType::eSTRING || item.varType == VarType::eWAVE) && !entry->value.isString()) {
    item.value = Value(entry->value.toString());
  } else {
    item.value = entry->value;
  }
}

EvalResultValue Resources::readString(const std::string& varName, EDirection direction) {
  EvalResultValue item = readEntry(getVariable(varName), varName, direction);
  if (item.varType != VarType::eSTRING) {
    fail(ErrorMessageT::cannotReadAs, str(item.varType), "string");
  }
  return item;
}

EvalResultValue Resources::readWave(const std::string& varName, EDirection direction) {
  EvalResultValue item = readEntry(getVariable(varName), varName, direction);
  if (item.varType != VarType::eWAVE) {
    fail(ErrorMessageT::cannotReadAs, str(item.varType), "wave");
  }
  return item;
}

EvalResultValue Resources::readConst(const std::string& varName, EDirection direction) {
  EvalResultValue item = readEntry(getVariable(varName), varName, direction);
  if (item.varType != VarType::eCONST) {
    fail(ErrorMessageT::cannotWriteAs, "const", str(item.varType));
  }
  return item;
}

EvalResultValue Resources::readCvar(const std::string& varName, EDirection direction) {
  EvalResultValue item = readEntry(getVariable(varName), varName, direction);
  if (item.varType != VarType::eCVAR) {
    fail(ErrorMessageT::cannotWriteAs, "CVAR", str(item.varType));
  }
  return item;
}

void Resources::checkVar(const std::string& varName) {
  Variable* entry = getVariable(varName);
  if (!entry || !entry->initialised) {
    fail(ErrorMessageT::uninitializedVariable, varName);
  }
  if (entry->type == VarType::eSTRING) {
    fail(ErrorMessageT::cannotReadAs, "string", "var");
  }
}

VarType Resources::getVariableType(const std::string& varName) {
  Variable* entry = getVariable(varName);
  if (!entry) {
    fail(ErrorMessageT::unknownVariable, varName);
  }
  return entry->type;
}

VarSubType Resources::getVariableSubType(const std::string& varName) {
  Variable* entry = getVariable(varName);
  if (!entry) {
    fail(ErrorMessageT::unknownVariable, varName);
  }
  return entry->subType;
}

bool Resources::constIsSet(const std::string& varName) { return lookUpKnown(varName).initialised; }

int Resources::getRegister(const std::string& varName) { return bindRegister(lookUpKnown(varName)); }

// A lookup of the entry's name would stop at this very entry, names being
// unique in a scope, and note this scope's dry-run mode on it.
int Resources::parameterRegister(std::size_t position) {
  Variable& entry = variables.at(position);
  entry.dryRunAccess = dryRun;
  return bindRegister(entry);
}

// Register 0 counts as unbound.
int Resources::bindRegister(Variable& entry) {
  if (!entry.reg.isValid() || entry.reg == AsmRegister(0)) {
    entry.reg = AsmRegister(getRegisterNumber());
  }
  return entry.reg;
}

EvalResultValue Resources::readOperand(const std::string& varName, EDirection direction,
                                       bool varMayBeUnset) {
  EvalResultValue item;
  readOperandInto(item, varName, direction, varMayBeUnset);
  return item;
}

// A var's item keeps the new item's unset value.
void Resources::readOperandInto(EvalResultValue& item, const std::string& varName, EDirection direction,
                                bool varMayBeUnset) {
  Variable* entry = getVariable(varName);
  if (!entry) {
    fail(ErrorMessageT::unknownVariable, varName);
  }
  switch (entry->type) {
    case VarType::eVAR:
      if (direction == EDirection::eIN) {
        lastTarget = LastTarget{this, entry};
      } else if (!varMayBeUnset && !entry->initialised) {
        fail(ErrorMessageT::uninitializedVariable, varName);
      }
      item.varType = VarType::eVAR;
      item.subType = VarSubType::eNONE;
      item.reg = AsmRegister(bindRegister(*entry));
      return;
    case VarType::eSTRING:
    case VarType::eCONST:
    case VarType::eWAVE:
    case VarType::eCVAR:
      return readEntryInto(item, entry, varName, direction);
    default:
      return;
  }
}

// ---- text form -------------------------------------------------------------

std::string Resources::toString() const {
  std::ostringstream out;
  out << "scope " << name() << " (" << static_cast<const void*>(this) << ", " << stateText(state)
      << (dryRun ? " L" : "") << ")\n"
      << std::string(36, '-') << "\n";
  for (const auto& function : functions) {
    out << "f: " << function->name << function->argString << "\n";
  }
  out << "\n";
  return out.str();
}

void Resources::print(std::ostream& out) const {
  if (auto live = parent.lock()) {
    live->print(out);
  }
  out << toString();
}

void Resources::printScopes(std::ostream& out) const {
  for (const auto& child : subScopes) {
    out << child->toString();
    child->printScopes(out);
  }
}

void Resources::printAll(std::ostream& out) const {
  out << toString();
  printScopes(out);
}

}  // namespace vexor
