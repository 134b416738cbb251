// User-function records and the function operations of a scope.

#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <string_view>

namespace vexor {

namespace {

template <typename... Args>
[[noreturn]] void fail(ErrorMessageT id, Args... args) {
  VX_THROW(ResourcesException(ErrorMessages::format(id, args...)));
}

// Reads a parameter list character by character with "cvar" and "const"
// read as "var": var, const and cvar parameters are interchangeable in a
// call. Two lists are compared this way at every call of a user function,
// so the comparison makes no copies of them.
class KindReader {
 public:
  explicit KindReader(std::string_view text) : rest(text) {}

  // The next character, or -1 at the end.
  int next() {
    if (pending.empty()) {
      if (rest.empty()) return -1;
      // Both kinds read as "var" begin with a 'c': other characters are
      // taken as they are, without a look for either.
      if (rest.front() != 'c') return take(rest);
      for (const std::string_view kind : {std::string_view("cvar"), std::string_view("const")}) {
        if (rest.starts_with(kind)) {
          rest.remove_prefix(kind.size());
          pending = "var";
          break;
        }
      }
      if (pending.empty()) return take(rest);
    }
    return take(pending);
  }

 private:
  static int take(std::string_view& text) {
    const auto c = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    return c;
  }

  std::string_view rest;
  std::string_view pending;
};

bool sameKinds(std::string_view a, std::string_view b) {
  KindReader left(a);
  KindReader right(b);
  for (;;) {
    const int c = left.next();
    if (c != right.next()) return false;
    if (c < 0) return true;
  }
}

}  // namespace

Resources::Function::Function(std::string name, std::string argString, VarType returnType,
                              std::weak_ptr<Resources> definingScope)
    : name(std::move(name)), argString(std::move(argString)), returnType(returnType) {
  scope = std::make_shared<Resources>(this->name, std::move(definingScope));
  scope->setReturnType(returnType);
}

void Resources::Function::addArgument(const std::string& argName, VarType kind) {
  switch (kind) {
    case VarType::eVAR:
      if (returnType != VarType::eVOID && returnType != VarType::eVAR) {
        fail(ErrorMessageT::varArgumentWithReturnType, name, str(returnType));
      }
      scope->addVar(argName, VarSubType::eARG);
      break;
    case VarType::eSTRING: scope->addString(argName, VarSubType::eARG); break;
    case VarType::eCONST: scope->addConst(argName, VarSubType::eARG); break;
    case VarType::eWAVE: scope->addWave(argName, VarSubType::eARG); break;
    case VarType::eCVAR: scope->addCvar(argName, VarSubType::eARG); break;
    default:
      fail(ErrorMessageT::invalidArgumentType, str(kind), name, argName,
           "const, cvar, string, wave or var");
  }
  Variable entry(argName, kind);
  entry.initialised = true;
  arguments.push_back(std::move(entry));
}

void Resources::Function::addArguments(const std::shared_ptr<Expression>& parameters) {
  if (!parameters) {
    return;
  }
  if (parameters->kind != EOperationType::ePARAMLIST) {
    addArgument(parameters->name, parameters->type);
    return;
  }
  for (const auto& child : parameters->children) {
    // A list never holds an empty parameter; skip one rather than crash.
    if (child) {
      addArgument(child->name, child->type);
    }
  }
}

void Resources::Function::addBody(const std::shared_ptr<Expression>& bodyNode) {
  body = copyExpression(bodyNode);
}

// Each call starts from the parameters alone: names a previous call's body
// defined are gone. A previous call's scope that nothing but this record
// holds, nor any of its sub-scopes, is left as a new one would be and serves
// again: no scope is made and freed per call. The record's own pointer tells
// how many hold the scope, without the atomic count changes a weak pointer
// made for the question would cost.
void Resources::Function::resetScope() {
  if (scopeMadeForCall && scope.use_count() == 1 && scope->subScopesUnshared()) {
    scope->clearForNextCall();
    scope->variables.assign(arguments.begin(), arguments.end());
    return;
  }
  // The list of the previous scope may move to the new one.
  forgetLastTarget();
  const VarType keptType = scope->returnType;
  const Value keptValue = scope->returnValue;
  const AsmRegister keptRegister = scope->returnRegister;
  const std::weak_ptr<Resources> keptParent = scope->parent;
  // The scopes of all calls come from one store, which reuses the blocks of
  // the scopes of earlier calls.
  ResourcesStore::Share records = scope->recordStore();
  const std::shared_ptr<Resources> previous = scope;
  scope = std::allocate_shared<Resources>(ResourcesStoreAllocator<Resources>(records),
                                          name + argString, keptParent);
  scope->recordStorage = std::move(records);
  scopeMadeForCall = true;
  // A previous scope that nothing else holds any more lends its list to the
  // new one: the parameters are copied into it without a new allocation.
  if (previous.use_count() == 1) {
    scope->variables = std::move(previous->variables);
  }
  scope->variables.assign(arguments.begin(), arguments.end());
  scope->returnType = keptType;
  scope->returnValue = keptValue;
  scope->returnRegister = keptRegister;
}

bool Resources::Function::isSame(const std::string& otherName,
                                 const std::string& otherArgString) const {
  return name == otherName && sameArgString(otherArgString);
}

bool Resources::Function::sameArgString(const std::string& otherArgString) const {
  if (argString.size() < 3) {
    return true;
  }
  if (!matchedArgString.empty() && otherArgString == matchedArgString) {
    return true;
  }
  if (!sameKinds(argString, otherArgString)) {
    return false;
  }
  matchedArgString = otherArgString;
  return true;
}

// ---- function operations of a scope ----------------------------------------

namespace {

// Most scopes hold a few functions: a scan is cheapest there. Above this
// many a scope finds them through its index.
constexpr std::size_t functionScanLimit = 16;
constexpr std::uint32_t noFunction = UINT32_MAX;

}  // namespace

// A list that shrank (dropped for a call) is indexed anew.
void Resources::updateFunctionIndex() const {
  if (!functionIndex) {
    functionIndex = std::make_unique<FunctionIndex>();
  }
  FunctionIndex& index = *functionIndex;
  if (index.chains.size() > functions.size()) {
    index.firsts.clear();
    index.chains.clear();
  }
  for (std::size_t position = index.chains.size(); position < functions.size(); ++position) {
    const std::string& name = functions[position]->name;
    const NameIndex::Hash hash = NameIndex::hashOf(name);
    const auto added = static_cast<std::uint32_t>(position);
    const std::size_t first =
        index.firsts.find(hash, [&](std::size_t at) { return functions[at]->name == name; });
    index.chains.push_back({noFunction, added});
    if (first == NameIndex::none) {
      index.firsts.add(hash, position);
    } else {
      index.chains[index.chains[first].last].next = added;
      index.chains[first].last = added;
    }
  }
}

template <typename Stop>
const std::shared_ptr<Resources::Function>* Resources::findFunction(std::string_view functionName,
                                                                   Stop stop) const {
  if (functions.size() <= functionScanLimit) {
    for (const auto& record : functions) {
      if (record->name == functionName && stop(record)) {
        return &record;
      }
    }
    return nullptr;
  }
  if (!functionIndex || functionIndex->chains.size() != functions.size()) {
    updateFunctionIndex();
  }
  const FunctionIndex& index = *functionIndex;
  const std::size_t first = index.firsts.find(NameIndex::hashOf(functionName), [&](std::size_t at) {
    return functions[at]->name == functionName;
  });
  if (first == NameIndex::none) {
    return nullptr;
  }
  for (std::uint32_t at = static_cast<std::uint32_t>(first); at != noFunction; at = index.chains[at].next) {
    if (stop(functions[at])) {
      return &functions[at];
    }
  }
  return nullptr;
}

std::shared_ptr<Resources::Function> Resources::addFunction(const std::string& functionName,
                                                            const std::string& argString,
                                                            VarType returnType) {
  if (functionExistsInScope(functionName, argString)) {
    fail(ErrorMessageT::alreadyDefined, functionName);
  }
  WorkMeter::charge(WorkMeter::Work::nodes, workPrices::functionDeclared);
  auto record = std::make_shared<Function>(functionName, argString, returnType, shared_from_this());
  functions.push_back(record);
  return record;
}

// Overloads of one name are compared one by one, each kind by kind: past
// the first, each is charged by the characters of the kinds compared.
bool Resources::functionExistsInScope(const std::string& functionName,
                                      const std::string& argString) const {
  return findOverload(functionName, argString) != nullptr;
}

const std::shared_ptr<Resources::Function>* Resources::findOverload(const std::string& functionName,
                                                                   const std::string& argString) const {
  std::uint64_t compared = 0;
  const std::shared_ptr<Function>* found =
      findFunction(functionName, [&](const std::shared_ptr<Function>& record) {
        ++compared;
        return record->sameArgString(argString);
      });
  if (compared > 1) {
    const std::uint64_t characters = WorkMeter::plus(argString.size(), workPrices::overloadCharacters);
    WorkMeter::charge(WorkMeter::Work::nodes,
                      WorkMeter::times(WorkMeter::times(compared - 1, characters), workPrices::overloadCharacter));
  }
  return found;
}

bool Resources::functionExists(const std::string& functionName,
                               const std::string& argString) const {
  if (!argString.empty()) {
    return getFunction(functionName, argString) != nullptr;
  }
  if (firstFunction(functionName)) {
    return true;
  }
  auto live = parent.lock();
  return live && live->functionExists(functionName, argString);
}

// Asked at every call of a user function: the walk up the scopes reads each
// parent while it lives, without taking a share of it.
std::shared_ptr<Resources::Function> Resources::getFunction(const std::string& functionName,
                                                            const std::string& argString) const {
  for (const Resources* scope = this; scope != nullptr; scope = scope->parent.get()) {
    if (const std::shared_ptr<Function>* found = scope->findOverload(functionName, argString)) {
      return *found;
    }
  }
  return nullptr;
}

std::vector<std::string> Resources::getPossibleFunctions(const std::string& functionName) const {
  std::vector<std::string> overloads;
  findFunction(functionName, [&](const std::shared_ptr<Function>& record) {
    overloads.push_back(record->name + record->argString);
    return false;
  });
  if (auto live = parent.lock()) {
    auto inherited = live->getPossibleFunctions(functionName);
    overloads.insert(overloads.end(), inherited.begin(), inherited.end());
  }
  return overloads;
}

const std::shared_ptr<Resources::Function>* Resources::firstFunction(std::string_view functionName) const {
  return findFunction(functionName, [](const std::shared_ptr<Function>&) { return true; });
}

bool Resources::hasMain() const { return firstFunction("main") != nullptr; }

}  // namespace vexor
