// User functions: a definition is registered and its body checked once; a
// call expands the body in place, in a fresh scope where the arguments are
// bound to the parameters, ending at a return label of its own. "main" is
// evaluated where it is defined and is the program.
#include "codegen/Compiler.h"

#include "builtins/CustomFunctionsValueException.h"
#include "codegen/DryRunMark.h"
#include "ir/NodeChain.h"
#include "eval/AsmCommands.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ScopedValue.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vexor {

namespace {

// "(const, var)": the declared kinds of the parameters in order.
std::string parameterText(const Compiler::ExprPtr& parameters) {
  if (!parameters) return "()";
  std::vector<VarType> kinds;
  if (parameters->kind == EOperationType::ePARAMLIST) {
    for (const auto& parameter : parameters->children) {
      if (parameter) kinds.push_back(parameter->type);
    }
  } else {
    kinds.push_back(parameters->type);
  }
  std::string text = "(";
  for (std::size_t i = 0; i < kinds.size(); ++i) text += (i ? ", " : "") + str(kinds[i]);
  return text + ")";
}

// A kind's name as str writes it. The names are made once: the argument
// text is made at every call.
const std::string& kindName(VarType type) {
  constexpr std::size_t kKinds = static_cast<std::size_t>(VarType::eCVAR) + 1;
  static const std::array<std::string, kKinds> names = [] {
    std::array<std::string, kKinds> made;
    for (std::size_t i = 0; i < kKinds; ++i) made[i] = str(static_cast<VarType>(i));
    return made;
  }();
  const auto index = static_cast<std::size_t>(type);
  // str names a kind out of range as it names no kind.
  return index < kKinds ? names[index] : names[static_cast<std::size_t>(VarType::eNOTYPE)];
}

// "(var, const)": the kinds of the call's argument values; empty without
// arguments. Made at every call: measured first, then written at its full
// length by copies of known size.
std::string argumentText(const Compiler::EvalPtr& arguments) {
  if (!arguments) return "";
  const auto& values = arguments->values;
  constexpr std::string_view separator = ", ";
  std::size_t length = 2 + (values.empty() ? 0 : separator.size() * (values.size() - 1));
  for (const EvalResultValue& value : values) length += kindName(value.varType).size();
  std::string text(length, '(');
  char* out = text.data() + 1;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += separator.copy(out, separator.size());
    const std::string& kind = kindName(values[i].varType);
    out += kind.copy(out, kind.size());
  }
  *out = ')';
  return text;
}

bool isNumberKind(VarType type) { return type == VarType::eCONST || type == VarType::eCVAR; }


// The call's return label is on the stack while the call is expanded and
// gone after it, however the expansion ends.
class ReturnLabel {
 public:
  ReturnLabel(std::vector<std::string>& labels, std::string label) : labels(labels) {
    labels.push_back(std::move(label));
    depth = labels.size();
  }
  ~ReturnLabel() {
    if (labels.size() == depth) labels.pop_back();
  }
  ReturnLabel(const ReturnLabel&) = delete;
  ReturnLabel& operator=(const ReturnLabel&) = delete;

 private:
  std::vector<std::string>& labels;
  std::size_t depth;
};

}  // namespace

Compiler::EvalPtr Compiler::evalFunction(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  const ExprPtr& head = node->head();
  if (!head || !head->callee()) {
    errorMessage(errMsg[ErrorMessageT::functionWithoutName], currentLine);
    return result;
  }
  const std::string name = head->callee()->name;
  if (customFunctions->functionExists(name)) {
    errorMessage(ErrorMessages::format(ErrorMessageT::predefinedFunctionRedefined, name), currentLine);
    return result;
  }
  const ExprPtr& parameters = node->parameters();
  const std::string parameterKinds = parameterText(parameters);
  const ExprPtr& returnTypeNode = node->returnType();
  const VarType returnType = returnTypeNode ? returnTypeNode->type : VarType::eVOID;
  std::shared_ptr<Resources::Function> function;
  userFunctionNames.insert(name);
  try {
    function = scope->addFunction(name, parameterKinds, returnType);
  } catch (const ResourcesException& e) {
    errorMessage(e.what(), currentLine);
    return result;
  }
  try {
    function->addArguments(parameters);
  } catch (const ResourcesException& e) {
    errorMessage(e.what(), lineOf(*parameters));
    return result;
  }
  // Formatted only for a function that gets the warning: most do not.
  const auto emptyWarning = [&] {
    return ErrorMessages::format(ErrorMessageT::emptyFunction, str(returnType), name, parameterKinds);
  };
  const ExprPtr& body = node->body();
  if (!body) {
    warningMessage(emptyWarning(), currentLine);
    return result;
  }
  function->scope->updateParent(scope);
  // The body is evaluated in this scope, held here: a call of the function
  // inside its own body replaces the record's scope (resetScope), and the
  // statements after that call, and the call's link to its caller, must
  // still see this one.
  const ScopePtr definitionScope = function->scope;
  EvalPtr checked;
  if (name == "main") {
    checked = evaluate(body, definitionScope);
    if (checked) {
      mainNodes = checked->chain.head();
      result->takeAsmOf(*checked);
      // The chain stands where the code does, among the top-level statements.
      result->chain = checked->chain;
    }
  } else {
    function->addBody(body);
    const ScopedValue<bool> checking(checkingFunctionDefinition, true);
    // The check is a dry run for everything outside the function: a global
    // it writes keeps its value until a call writes it for real.
    DryRunMark outside(*scope, true);
    checked = evaluate(body, definitionScope);
  }
  if (!checked) {
    warningMessage(emptyWarning(), currentLine);
    return result;
  }
  if (returnType != VarType::eVOID && !checked->returned) {
    errorMessage(ErrorMessages::format(ErrorMessageT::functionMissingReturn, name, str(returnType)),
                 lineOf(*node));
    return EvalResults::make();
  }
  return result;
}

Compiler::EvalPtr Compiler::evalUserFunctionCall(const ExprPtr& node, const ScopePtr& scope) {
  auto result = EvalResults::make();
  const std::string& name = node->callee()->name;
  ReturnLabel returnLabel(returnLabels, Resources::newLabel("ret"));
  const ExprPtr& argumentList = node->arguments();
  EvalPtr arguments = evaluate(argumentList, scope);
  const std::string kinds = argumentText(arguments);
  std::shared_ptr<Resources::Function> function = scope->getFunction(name, kinds);
  if (!function) {
    errorMessage(ErrorMessages::format(ErrorMessageT::functionNotFoundAlternatives, name + kinds), currentLine);
    for (const std::string& overload : scope->getPossibleFunctions(name)) {
      errorMessage("\t" + overload, currentLine);
    }
    return result;
  }
  function->resetScope();
  const ScopePtr functionScope = function->scope;
  NodeChain chain;
  if (arguments) {
    result->takeAsmOf(*arguments);
    chain.append(arguments->chain);
  }
  const std::size_t given = arguments ? arguments->values.size() : 0;
  if (given != function->arguments.size()) {
    errorMessage(ErrorMessages::format(ErrorMessageT::userFunctionArgumentCount, name,
                                       function->arguments.size(), given),
                 currentLine);
    return EvalResults::make();
  }
  if (given > 0 && !bindArguments(name, *arguments, *functionScope, *result)) {
    return EvalResults::make();
  }
  if (function->returnType == VarType::eVAR) functionScope->setReturnReg(Resources::getRegisterNumber());
  // Names outside the function are written with the caller's marks: a call
  // in a dry run or a run-time branch may not change them for real.
  functionScope->setCaller(scope);

  // A call's scope, arguments, return label and text cost as much as some
  // nodes beside the ones it evaluates.
  budget.chargeNodes(workPrices::nodesPerCall);
  const int callLine = currentLine;
  const bool outerCall = inFunctionCall;
  EvalPtr body;
  try {
    const ScopedValue<bool> expanding(inFunctionCall, true);
    if (function->body) body = evaluate(function->body, functionScope);
  } catch (CustomFunctionsValueException& e) {
    std::vector<std::string> parameterNames;
    for (const auto& parameter : function->arguments) parameterNames.push_back(parameter.name);
    relayRefusedArgument(e, parameterNames, argumentList, scope, outerCall, callLine);
    return result;
  }
  if (!body) {
    result->chain = std::move(chain);
    return result;
  }
  result->takeAsmOf(*body);
  chain.append(body->chain);
  result->chain = std::move(chain);
  writeCallText(result->text, name, arguments ? std::string_view(arguments->text) : std::string_view());
  if (returnLabels.empty()) throw CompilerException(errMsg[ErrorMessageT::returnLabelStackEmpty]);
  // The label is read no more once written: it moves into its entry.
  asmCommands->asmLabel(result->asmList, std::move(returnLabels.back()));
  returnLabels.pop_back();
  if (function->returnType == VarType::eVOID || body->returned) {
    const int reg = function->returnType == VarType::eVAR ? functionScope->getReturnReg() : -1;
    result->setValue(function->returnType, functionScope->getReturnValue(), reg);
  }
  return result;
}

// Binds argument i to parameter i by the parameter's kind: a var parameter
// gets a fresh register loaded with the value, the others the compile-time
// value. The fresh function scope holds the parameters alone, in order.
// False after refusing an argument of the wrong kind.
bool Compiler::bindArguments(const std::string& name, const EvalResults& arguments,
                             Resources& functionScope, EvalResults& result) {
  for (std::size_t i = 0; i < arguments.values.size(); ++i) {
    // Read where it lies: binding updates entries in place and adds none.
    const Resources::Variable& parameter = functionScope.variables[i];
    const EvalResultValue& value = arguments.values[i];
    const VarType kind = value.varType;
    const char* expected = nullptr;
    try {
      switch (parameter.type) {
        case VarType::eVAR: {
          const AsmRegister target(functionScope.parameterRegister(i));
          // Written straight into the call's list, not built apart and spliced.
          if (isNumberKind(kind)) {
            asmCommands->addi(result.asmList, target, AsmRegister(0), value.value);
          } else {
            asmCommands->addi(result.asmList, target, value.reg, 0);
          }
          break;
        }
        case VarType::eSTRING:
          if (kind != VarType::eSTRING) expected = "string";
          else functionScope.updateString(parameter.name, value.value, value.subType);
          break;
        case VarType::eCONST:
          if (!isNumberKind(kind)) expected = "const";
          else functionScope.updateConst(parameter.name, value.value.toDouble(), value.subType, true);
          break;
        case VarType::eWAVE:
          if (kind != VarType::eWAVE) expected = "wave";
          else functionScope.updateWave(parameter.name, value.value.toString(), value.subType);
          break;
        case VarType::eCVAR:
          if (!isNumberKind(kind)) expected = "const";
          else functionScope.updateCvar(parameter.name, value.value.toDouble(), value.subType);
          break;
        default:
          break;
      }
    } catch (const ResourcesException& e) {
      errorMessage(e.what(), currentLine);
      continue;
    }
    if (expected) {
      errorMessage(ErrorMessages::format(ErrorMessageT::invalidArgumentType, str(kind), name,
                                         parameter.name, expected),
                   currentLine);
      return false;
    }
  }
  return true;
}

// A built-in in the body refused a value. When the value came in through a
// parameter, the error belongs to the call that passed it: to this call, or,
// when this call passed it on from a variable of an enclosing expansion, to
// that expansion's call.
void Compiler::relayRefusedArgument(CustomFunctionsValueException& refusal,
                                    const std::vector<std::string>& parameters,
                                    const ExprPtr& argumentList, const ScopePtr& scope,
                                    bool outerCall, int callLine) {
  const std::string carrier = refusal.getVarName();
  const auto parameter = std::find(parameters.begin(), parameters.end(), carrier);
  if (carrier.empty() || parameter == parameters.end()) {
    errorMessage(refusal.what(), currentLine);
    return;
  }
  const auto position = static_cast<std::size_t>(parameter - parameters.begin());
  const std::vector<std::string> passed = getListElements(argumentList, scope);
  const std::string passedName = position < passed.size() ? passed[position] : std::string();
  if (outerCall && !passedName.empty()) {
    refusal.setVarName(passedName);
    throw;
  }
  currentLine = callLine;
  errorMessage(refusal.what(), currentLine);
}

}  // namespace vexor
