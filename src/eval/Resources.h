#pragma once
// One scope of a compilation's symbol table. Scopes form a tree: each refers
// weakly to its parent and strongly to the root, the static scope with the
// predefined constants, where every lookup ends. The scope tree also hands
// out the compilation's register numbers and label names.

#include "foundation/ComponentException.h"
#include "foundation/WorkMeter.h"

#include "eval/EvalResultValue.h"
#include "eval/ResourcesStore.h"
#include "foundation/NameIndex.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "frontend/Value.h"
#include "frontend/VarType.h"
#include "ir/AsmRegister.h"

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

VX_COMPONENT_EXCEPTION(ResourcesException, "Resource Exception");

class Resources : public std::enable_shared_from_this<Resources> {
 public:
  // A name shares its parent's parts instead of copying them: the scopes of
  // deeply nested loops are made in constant time, not in time of their
  // depth. A part is a record of its tree's store with its text behind it,
  // counted by the scopes and parts that name it: a scope is made with one
  // block for its name, and gives it back without a destructor to run.
  struct NamePart {
    NamePart* prefix;  // counted; null for the first part
    std::size_t refs;
    std::size_t length;
    std::string_view text() const { return {reinterpret_cast<const char*>(this + 1), length}; }
  };

  // Loop and Branch mark scopes whose code runs a number of times, or at all,
  // only as decided at run time; a scope marked twice is a LoopedBranch.
  enum class State : int32_t { None = 0, Loop = 1, Branch = 2, LoopedBranch = 3 };

  // One named entry: a var, string, const, wave or cvar.
  struct Variable {
    Variable(std::string name, VarType type) : type(type), name(std::move(name)) {}
    Variable(std::string_view name, VarType type, Value&& value, VarSubType subType, bool initialised)
        : type(type), subType(subType), value(std::move(value)), name(name), initialised(initialised) {}

    VarType type;
    VarSubType subType = VarSubType::eNONE;
    Value value;      // const/cvar: a number; string: a text; wave: the waveform name
    AsmRegister reg;  // absent until bound
    std::string name;
    bool initialised = false;
    bool dryRunAccess = false;  // the last lookup passed a scope in dry-run mode
    // Declared while its scope ran dry (a case a compile-time switch does
    // not take): the trial owns it, and that mark of its scope does not
    // keep its writes, as it keeps those of what was declared before.
    bool madeInDryRun = false;
  };

  class Function;

  // A link to another scope that does not keep it alive. It keeps the
  // scope's address too: a walk up the scopes checks that the scope lives
  // and reads it without locking the weak reference at every step.
  class Link {
   public:
    Link() = default;
    Link(std::weak_ptr<Resources> scope) : raw(scope.lock().get()), weak(std::move(scope)) {}
    Link(const std::shared_ptr<Resources>& scope) : raw(scope.get()), weak(scope) {}
    // A link to a scope that is alive, with its own weak reference: made
    // without locking it.
    Link(Resources* scope, std::weak_ptr<Resources> weak) : raw(scope), weak(std::move(weak)) {}

    // Following a link is a step up a chain of scopes, which the nesting
    // of the program makes as long as it likes: each is counted as work.
    std::shared_ptr<Resources> lock() const {
      WorkMeter::countScopePassed();
      return weak.lock();
    }
    bool expired() const { return weak.expired(); }
    // The linked scope while it lives, else null.
    Resources* get() const {
      WorkMeter::countScopePassed();
      return weak.expired() ? nullptr : raw;
    }
    // Whether a scope was ever linked: a walk passes the many scopes
    // without a caller without looking at a weak reference.
    bool everLinked() const { return raw != nullptr; }
    operator std::weak_ptr<Resources>() const { return weak; }

   private:
    Resources* raw = nullptr;
    std::weak_ptr<Resources> weak;
  };

  Resources(std::string name, std::weak_ptr<Resources> parent);
  // A sub-scope named by `name`, a part of `store` that the new scope takes
  // over the count of.
  Resources(NamePart* name, ResourcesStore::Share store, Link parent);
  virtual ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  // Scope structure.
  std::shared_ptr<Resources> createSubScope(const std::string& name);
  // The same for a literal name, without a string made for it first; inline,
  // so that the literal's length is known where it is named.
  std::shared_ptr<Resources> createSubScope(const char* name) { return makeSubScope(name); }
  // A sub-scope `innerName` of a scope `outerName` marked `outerMark` that
  // would hold nothing but it: the outer scope is not made. Lookups, marks
  // and the name read as through both scopes, as the new scope keeps the
  // outer one's mark as the mark above it and its name as a part of its own.
  // Not while the scopes are dumped: the dump prints every scope made.
  std::shared_ptr<Resources> createSubScopeUnder(const char* outerName, State outerMark,
                                                 const char* innerName) {
    std::shared_ptr<Resources> inner = makeSubScope(innerName, outerName);
    inner->markAbove = outerMark;
    return inner;
  }
  // The last sub-scope of this scope, made by createSubScopeUnder with the
  // same mark, served again as a new one `innerName` under `outerName`
  // would be made: it must be left as it was made, and nothing but this
  // scope's list may hold it any more. Null otherwise. A run of branches
  // whose bodies declare nothing, an else after its then among them, then
  // makes one scope, not one each. Not
  // while the scopes are dumped: the dump prints every scope made.
  // Inline, as the last sub-scope is mostly held by its maker still (a body
  // that declared), which one test tells.
  std::shared_ptr<Resources> serveLastBodyAgain(const char* outerName, State outerMark,
                                                const char* innerName) {
    if (subScopes.empty() || subScopes.back().use_count() != 1) {
      return nullptr;
    }
    return serveLastBody(outerName, outerMark, innerName);
  }
  void setState(State newState);
  // Both refuse, with ResourcesException, a link that would make this scope
  // its own ancestor: the walks up the scopes would never end.
  void updateParent(const std::shared_ptr<Resources>& newParent);
  void setCaller(const std::shared_ptr<Resources>& callingScope);
  bool hasMain() const;

  // Per-compilation counters (thread-local, reset by a new global scope).
  static int getRegisterNumber();
  static std::string newLabel(const std::string& prefix);
  static std::string newLabel(const char* prefix) { return labelText(prefix); }

  // Return bookkeeping; the nearest function scope answers. Outside a
  // function these throw message 173.
  void setReturnType(VarType type) { returnType = type; }
  VarType getReturnType() const;
  void setReturnValue(const Value& value);
  void setReturnValue(double value);
  Value getReturnValue() const;
  void setReturnReg(int reg);
  int getReturnReg() const;

  // Lookups. The entry pointer stays valid until the next definition in the
  // scope that owns it. None of them throws.
  virtual Variable* getVariable(const std::string& name);
  bool variableExists(const std::string& name) const;
  bool variableExistsInScope(const std::string& name) const;
  bool variableDependsOnVar(const std::string& name) const;

  // Definitions in this scope; a name already defined here, or predefined,
  // throws message 171. A new var answers with its register, as getRegister
  // would.
  int addVar(const std::string& name, VarSubType subType);
  void addString(const std::string& name, VarSubType subType);
  void addString(const std::string& name, const std::string& text);
  void addWave(const std::string& name, VarSubType subType);
  void addWave(const std::string& name, const std::string& waveName);
  void addConst(const std::string& name, VarSubType subType);
  void addConst(const std::string& name, double value, VarSubType subType);
  void addCvar(const std::string& name, VarSubType subType);
  void addCvar(const std::string& name, double value, VarSubType subType);

  // Writes of entries visible from this scope.
  void updateVar(const std::string& name);
  // The text is shared, not copied: see Value.
  void updateString(const std::string& name, const Value& text, VarSubType subType);
  void updateWave(const std::string& name, const std::string& waveName, VarSubType subType);
  void updateConst(const std::string& name, double value, VarSubType subType, bool allowReassign);
  void updateCvar(const std::string& name, double value, VarSubType subType);

  // Reads of entries visible from this scope.
  EvalResultValue readString(const std::string& name, EDirection direction);
  EvalResultValue readWave(const std::string& name, EDirection direction);
  EvalResultValue readConst(const std::string& name, EDirection direction);
  EvalResultValue readCvar(const std::string& name, EDirection direction);
  void checkVar(const std::string& name);
  VarType getVariableType(const std::string& name);
  VarSubType getVariableSubType(const std::string& name);
  bool constIsSet(const std::string& name);
  int getRegister(const std::string& name);
  // The register of entry `position` of this scope's own list, as
  // getRegister gives it for that entry's name: a call binds its var
  // parameters where they lie, without looking their names up.
  int parameterRegister(std::size_t position);
  // A name used as an operand, found by one lookup: a var as its register
  // (bound on first use), any other entry as its read gives it. An unknown
  // name throws message 177; a name without a value throws message 176,
  // unless it is the target of an assignment (eIN) or a var with
  // `varMayBeUnset`. An entry of another kind reads as an item without type.
  EvalResultValue readOperand(const std::string& name, EDirection direction, bool varMayBeUnset);
  // The same, written into `item`, which must be new (as made by its default
  // constructor): a result's item is filled in its place, not made aside and
  // moved in. An entry of another kind leaves it without type.
  void readOperandInto(EvalResultValue& item, const std::string& name, EDirection direction,
                       bool varMayBeUnset);

  // User functions (defined in the global scope or below).
  std::shared_ptr<Function> addFunction(const std::string& name, const std::string& argString,
                                        VarType returnType);
  bool functionExistsInScope(const std::string& name, const std::string& argString) const;
  bool functionExists(const std::string& name, const std::string& argString) const;
  std::shared_ptr<Function> getFunction(const std::string& name, const std::string& argString) const;
  std::vector<std::string> getPossibleFunctions(const std::string& name) const;

  // Text form for the diagnostic scope dump.
  std::string toString() const;
  // To `out`: this scope's text after its parents' (print), its sub-scopes'
  // texts depth first (printScopes), or its own and then its sub-scopes'
  // (printAll).
  void print(std::ostream& out) const;
  void printScopes(std::ostream& out) const;
  void printAll(std::ostream& out) const;

  // "parent's name:own part" for a sub-scope, as it was named when made.
  std::string name() const;

  std::shared_ptr<Resources> root;  // the static scope; null in the static scope itself
  Link parent;
  State state = State::None;
  // The mark of a scope between this one and its parent that was not made
  // (see createSubScopeUnder); None for most.
  State markAbove = State::None;
  VarType returnType = VarType::eNOTYPE;  // not notype: a function scope
  Value returnValue{0};
  AsmRegister returnRegister{0};
  // While set, compile-time writes and return values reached through this
  // scope leave no lasting value; messages are still reported.
  bool dryRun = false;
  bool caseMatched = false;  // a case of this compile-time switch scope matched
  std::vector<Variable> variables;
  std::vector<std::shared_ptr<Function>> functions;
  // A sub-scope's list of sub-scopes comes from its tree's store: most
  // hold one or two.
  using ScopeList =
      std::vector<std::shared_ptr<Resources>, ResourcesStoreAllocator<std::shared_ptr<Resources>>>;
  ScopeList subScopes;

 protected:
  // A name being looked up: its hash is made when a scope with an index
  // first needs it, so a walk up many scopes, down to the root, hashes the
  // name at most once.
  class Wanted {
   public:
    explicit Wanted(std::string_view text) : text(text) {}
    NameIndex::Hash hash() {
      if (!hashed) {
        hashValue = NameIndex::hashOf(text);
        hashed = true;
      }
      return hashValue;
    }
    bool isHashed() const { return hashed; }
    // The scopes the walk searched: name by name, and through their index.
    std::uint32_t searched = 0;
    std::uint32_t indexed = 0;
    std::string_view text;
    // A name about to be defined, so mostly found nowhere: the entries
    // found last are not compared with it.
    bool isNew = false;

   private:
    NameIndex::Hash hashValue = 0;
    bool hashed = false;
  };

  // Ends what the last target read remembers (see readOperand): called
  // wherever the entry a walk up the scopes finds may change.
  static void forgetLastTarget() noexcept;

  // Whether nothing but this scope holds its sub-scopes. With a scope that
  // one owner alone holds, no link from another scope's walk can see it
  // change; the owner tells its own count.
  bool subScopesUnshared() const;
  // Whether nothing was declared, made or marked in this scope since it was
  // made as a sub-scope: it reads as a new one of its parent.
  bool leftAsMade() const {
    return subScopes.empty() && variables.empty() && functions.empty() && !caller.everLinked() &&
           !dryRun && !caseMatched && state == State::None && !isFunctionScope() &&
           namePart != nullptr;
  }
  // serveLastBodyAgain past the test of the holders.
  std::shared_ptr<Resources> serveLastBody(std::string_view outerName, State outerMark,
                                           std::string_view innerName);
  // Names this sub-scope `innerName` under `outerName`, as if it were made
  // so by createSubScopeUnder.
  void renameBody(std::string_view outerName, std::string_view innerName);
  // Back to the state of a new scope of the same name, parent and return
  // bookkeeping: without entries, sub-scopes, marks or caller.
  void clearForNextCall();

  // Appends an entry, or throws message 171 for a name defined here or
  // predefined.
  Variable& define(std::string_view name, VarType type, Value&& value, VarSubType subType,
                   bool initialised);

  // Charges a walk that looked in `climbed` scopes and searched those the
  // name counts, if it was long.
  static void chargeWalk(std::uint64_t climbed, const Wanted& wanted) {
    if (climbed > workPrices::longWalk) [[unlikely]] {
      chargeLongWalk(climbed, wanted);
    }
  }
  static void chargeLongWalk(std::uint64_t climbed, const Wanted& wanted);

  // The walk of getVariable for a name being looked up. With
  // `dependsOnVar`, it also tells what variableDependsOnVar would.
  Variable* lookUp(Wanted& wanted, bool* dependsOnVar = nullptr);
  // The last step of a walk: the root's answer. The static scope adds its
  // bookkeeping of what the program asked for.
  virtual Variable* lookUpInRoot(Wanted& wanted) { return lookUp(wanted); }

 private:
  // Where this scope's sub-scopes and name records are made; shared by the
  // whole tree below the scope that first made one.
  ResourcesStore::Share recordStorage;
  const ResourcesStore::Share& recordStore();

  // The name: a sub-scope's is its part, in `recordStorage`. A scope made
  // on its own keeps its name in `ownName`, and makes a part of it only when
  // it gets a sub-scope. Declared after the store, so freed before it.
  std::string ownName;
  NamePart* namePart = nullptr;
  // A new part of `store`: `text` behind `prefix`, counted once; the joined
  // form reads "outer:text".
  static NamePart* makeNamePart(ResourcesStore& store, NamePart* prefix, std::string_view text);
  static NamePart* makeJoinedNamePart(ResourcesStore& store, NamePart* prefix,
                                      std::optional<std::string_view> outer, std::string_view text);
  // Drops one count of `part`, and gives back to `store` the parts that no
  // longer have one.
  static void releaseNamePart(ResourcesStore& store, NamePart* part) noexcept;

  // The entry this scope itself declares under the wanted name, or null.
  // Most scopes a lookup passes declare nothing: they answer without a call.
  Variable* findOwn(Wanted& wanted) { return variables.empty() ? nullptr : findDeclared(wanted); }
  const Variable* findOwn(Wanted& wanted) const {
    return variables.empty() ? nullptr : const_cast<Resources*>(this)->findDeclared(wanted);
  }
  Variable* findDeclared(Wanted& wanted);
  // The same in a scope past the scan limit; out of the way of the scans.
  [[gnu::noinline]] Variable* findIndexed(Wanted& wanted);
  // A walk up deeply nested blocks passes scopes of a few names each, whose
  // entries lie apart in memory: a sub-scope keeps two bits of each name's
  // hash here, and a name whose bits are not all set is not looked for in
  // its entries. Only a sub-scope's own definitions fill its list, so the
  // bits cover all of it while they cover as many entries as it holds.
  // A scope of this many names or fewer reads them, rather than hash the
  // name wanted.
  static constexpr std::uint32_t kNamesScannedAnyway = 2;
  std::uint64_t nameBits[2] = {0, 0};
  std::uint32_t nameBitsCount = 0;
  bool keepsNameBits = false;
  static std::uint64_t nameBit(NameIndex::Hash hash, unsigned shift) {
    return std::uint64_t{1} << (hash >> shift & 63);
  }
  void addNameBits(NameIndex::Hash hash) {
    nameBits[hash >> 6 & 1] |= nameBit(hash, 7);
    nameBits[hash >> 13 & 1] |= nameBit(hash, 14);
  }
  // Whether the name may be among the entries: false only where the bits
  // cover the list.
  bool mayHoldName(Wanted& wanted) {
    if (!keepsNameBits || nameBitsCount != variables.size()) {
      return true;
    }
    const NameIndex::Hash hash = wanted.hash();
    return (nameBits[hash >> 6 & 1] & nameBit(hash, 7)) != 0 &&
           (nameBits[hash >> 13 & 1] & nameBit(hash, 14)) != 0;
  }
  // Brings the index up to the entries of `variables`.
  void updateIndex();
  // The position of the entry `name` in `variableIndex`, or none.
  std::size_t indexOf(const std::string& name, NameIndex::Hash hash) const;
  // Positions of the first `indexedCount` entries of `variables` by name, so
  // that a scope with thousands of names finds one without a scan. Entries
  // are only appended (or the list replaced whole), so the index is brought
  // up to date lazily and rebuilt when it no longer matches.
  NameIndex variableIndex;
  std::size_t indexedCount = 0;
  // The positions of the entries this scope's index found or took last: a
  // name is mostly read a few times soon after it is defined, and is then
  // found by a comparison or two instead of its hash and a probe. A list
  // never holds a name twice, so a remembered position whose entry bears the
  // name is the entry, whatever became of the list since.
  static constexpr std::size_t kRecentCount = 4;
  // Their hashes, so that a walk that has hashed the name (it passed a
  // scope's index or its bits) reads no entry of another name.
  std::uint32_t recentPositions[kRecentCount] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  NameIndex::Hash recentHashes[kRecentCount] = {0, 0, 0, 0};
  std::uint32_t nextRecent = 0;
  Variable* findRecent(Wanted& wanted);
  void rememberPosition(std::size_t position, NameIndex::Hash hash) {
    recentPositions[nextRecent] = static_cast<std::uint32_t>(position);
    recentHashes[nextRecent] = hash;
    nextRecent = (nextRecent + 1) % kRecentCount;
  }
  // Positions in `functions` by name, made once a scope holds more than a
  // few: a program of thousands of functions declares and calls each
  // without a walk through all of them. Functions are only appended (or
  // all dropped), so the index is brought up to date lazily.
  struct FunctionIndex {
    struct Chain {
      std::uint32_t next;  // the next function of the same name
      std::uint32_t last;  // of the first of a name: the last of its name
    };
    NameIndex firsts;  // the first function of each name
    std::vector<Chain> chains;  // one per function indexed
  };
  mutable std::unique_ptr<FunctionIndex> functionIndex;
  void updateFunctionIndex() const;
  // Calls stop(record) for the functions named `name` in the order they
  // were added, until it returns true; returns that record, or null.
  template <typename Stop>
  const std::shared_ptr<Function>* findFunction(std::string_view name, Stop stop) const;
  // The first function of the name, whatever it takes.
  const std::shared_ptr<Function>* firstFunction(std::string_view name) const;
  // The first function of the name that takes the argument kinds.
  const std::shared_ptr<Function>* findOverload(const std::string& name, const std::string& argString) const;
  bool isFunctionScope() const { return returnType != VarType::eNOTYPE; }
  // Whether the name is defined in this scope or predefined in the root.
  bool definedHereOrInRoot(Wanted& wanted) const;
  // With `hiddenName`, the name of an outer scope not made goes between
  // this scope's name and the new one's.
  std::shared_ptr<Resources> makeSubScope(std::string_view name, const char* hiddenName = nullptr);
  // The prefix ("label" if empty) and the next label number.
  static std::string labelText(std::string_view prefix);
  // The entry a write or read names, or ResourcesException with message 176.
  Variable& lookUpKnown(const std::string& name);
  // The write checks shared by string, wave, const and cvar entries.
  Variable& checkCompileTimeWrite(const std::string& name, VarType kind, const char* kindText);
  // The value of `entry`, found for `name`; strings and waves read as text.
  static EvalResultValue readEntry(const Variable* entry, const std::string& name,
                                   EDirection direction);
  // The same, written into `item`.
  static void readEntryInto(EvalResultValue& item, const Variable* entry, const std::string& name,
                            EDirection direction);
  // The entry's register, bound on first use.
  static int bindRegister(Variable& entry);
  // Whether this scope or any above it, through parents and the callers of
  // expansions, is in dry-run mode, or marked Loop or Branch.
  bool dryRunAbove() const;
  // Whether the scope this expansion was called from is under a dry run.
  // Inline, as most scopes a walk passes were never linked to a caller.
  bool callerInDryRun() const { return caller.everLinked() && linkedCallerInDryRun(); }
  bool linkedCallerInDryRun() const;
  // Whether the scope this expansion was called from is marked Loop or
  // Branch, or lies below such a scope.
  bool callerMarked() const { return caller.everLinked() && linkedCallerMarked(); }
  bool linkedCallerMarked() const;
  bool markedAbove() const;
  // Whether `test` holds for this scope or any above it. A loop; each scope
  // is looked at once per walk, so the walk ends whatever the links are.
  template <typename Test>
  bool anyAbove(Test test) const;
  // Whether this scope is `other` or lies above it.
  bool isAboveOrSame(const Resources& other) const;

  // The scope a call was expanded from, set on the function scope of that
  // expansion. Names outside the function are reached through the defining
  // scope but written under the caller's dry-run mark and Branch/Loop states.
  Link caller;
  // The number of the last walk up the scopes that looked at this scope.
  mutable std::uint64_t lastWalk = 0;
};

// A user function: its parameters as ready-made entries, its own scope and a
// private copy of its body. Each call expands the body in a fresh scope.
class Resources::Function : public std::enable_shared_from_this<Resources::Function> {
 public:
  Function(std::string name, std::string argString, VarType returnType,
           std::weak_ptr<Resources> definingScope);

  void addArgument(const std::string& name, VarType kind);
  void addArguments(const std::shared_ptr<Expression>& parameters);
  void addBody(const std::shared_ptr<Expression>& bodyNode);
  void resetScope();
  bool isSame(const std::string& otherName, const std::string& otherArgString) const;
  // Parameter kinds match when both are var, const or cvar, or the same other
  // kind; a function without parameters accepts any argument string.
  bool sameArgString(const std::string& otherArgString) const;

  std::string name;
  std::string argString;  // e.g. "(const, var)"; "()" without parameters
  VarType returnType;
  std::vector<Variable> arguments;
  std::shared_ptr<Resources> scope;
  std::shared_ptr<Expression> body;  // null for an empty body

 private:
  // Whether `scope` was made for a call, named by the parameter kinds too;
  // the scope of the definition is not, and never serves a call.
  bool scopeMadeForCall = false;
  // The last argument string found to match: the calls of one function
  // mostly name their argument kinds alike, and the same text is then
  // compared whole rather than kind by kind. Empty until a match.
  mutable std::string matchedArgString;
};

}  // namespace vexor
