// Calls: a name that no user function visible in the scope bears goes to the
// built-in table.
#include "codegen/Compiler.h"

#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "ir/NodeChain.h"
#include "device/AWGCompilerConfig.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"
#include "foundation/ScopedValue.h"
#include "foundation/WorkMeter.h"
#include "frontend/Expression.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WaveformFront.h"

#include <cstdint>
#include <string_view>


namespace vexor {

namespace {

// The text of a wave's producing call as the wave records it: at most ten
// arguments, the rest replaced by " ...)".
std::string shortCallText(const std::string& text) {
  constexpr int keptCommas = 9;
  int commas = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' && ++commas > keptCommas) return text.substr(0, i) + " ...)";
  }
  return text;
}

}  // namespace

Compiler::EvalPtr Compiler::evalFunctionCall(const ExprPtr& node, const ScopePtr& scope) {
  const Expression* nameNode = node->callee().get();
  if (nameNode == nullptr) throw CompilerException("Internal compiler error: function call without a name.");
  // A name never defined by the program is a built-in's, whatever the scope:
  // the set spares the walk through every enclosing scope for each call.
  if (userFunctionNames.count(nameNode->name) != 0 && scope->functionExists(nameNode->name, "")) {
    return evalUserFunctionCall(node, scope);
  }
  return evalBuiltinCall(node, nameNode->name, scope);
}

// The arguments, then the call; the result carries both one's instructions
// and program-flow chains, and the call's values and wave.
Compiler::EvalPtr Compiler::evalBuiltinCall(const ExprPtr& node, const std::string& name,
                                            const ScopePtr& scope) {
  // Arguments are expressions and declare nothing, so the call's scope serves
  // for them. A scope of their own shows only in the scope dump, and under a
  // scope in dry-run mode: a var read there need not hold a value, while the
  // unmarked argument scope asks for one.
  ScopePtr ownScope;
  if ((config.debugPrintFlags & debugPrint::scopes) != 0 || scope->dryRun) {
    ownScope = scope->createSubScope(name);
  }
  const ScopePtr& argumentScope = ownScope ? ownScope : scope;
  EvalPtr evaluated = evaluate(node->arguments(), argumentScope);
  NodeChain chain;
  CustomFunctions::Arguments values;
  if (evaluated) {
    // The table reads the values where they lie.
    values = CustomFunctions::Arguments(evaluated->values.data(), evaluated->values.size());
    chain.append(evaluated->chain);
  }
  EvalPtr called = callBuiltin(node, name, values, argumentScope, scope);
  if (!called) {
    auto result = EvalResults::make();
    if (evaluated) result->takeAsmOf(*evaluated);
    result->chain = std::move(chain);
    return result;
  }
  // The handler's fresh result becomes the call's: the arguments'
  // instructions go in front of its own, and it keeps its values and wave.
  // Arguments that are constants or variables leave no instructions.
  if (evaluated && !evaluated->asmList.empty()) {
    evaluated->takeAsmOf(*called);
    called->asmList = std::move(evaluated->asmList);
  }
  chain.append(called->chain);
  called->chain = std::move(chain);
  called->returned = false;
  called->readFromVariable = false;
  called->dropElement();
  // Written straight into the result's own text, which the handler left
  // empty or gives up here.
  writeCallText(called->text, name, evaluated ? std::string_view(evaluated->text) : std::string_view());
  if (const auto& wave = called->waveform()) wave->functionArgs = shortCallText(called->text);
  return called;
}

// Made at its full length and filled by copies of known size: no growth
// test per part, and for short calls no call into the library at all.
void Compiler::writeCallText(std::string& text, std::string_view name, std::string_view arguments) {
  const std::size_t open = name.size();
  const std::size_t close = open + 1 + arguments.size();
  text.assign(close + 1, '(');
  char* out = text.data();
  name.copy(out, name.size());
  arguments.copy(out + open + 1, arguments.size());
  out[close] = ')';
}

// The table's call; a refusal becomes an error message and a missing result.
// A refused argument inside an expanded function body is handed on to the
// expansion, named by the variable that carried it.
Compiler::EvalPtr Compiler::callBuiltin(const ExprPtr& node, const std::string& name,
                                        CustomFunctions::Arguments arguments,
                                        const ScopePtr& argumentScope, const ScopePtr& scope) {
  const Expression& nameNode = *node->callee();
  const CustomFunctions::CallSite site{lineOf(nameNode), checkingFunctionDefinition};
  // The arguments left the current line at the last of them; what the call
  // reports at the current line belongs to the line of its name, as its
  // refusals do. Only the messages' line moves: instructions and wave names
  // keep the line they had.
  const ScopedValue<int> atName(currentLine, site.line);
  try {
    return customFunctions->call(name, arguments, scope, site);
  } catch (CustomFunctionsValueException& e) {
    if (!inFunctionCall) {
      errorMessage(e.what(), lineOf(*node));
      return nullptr;
    }
    const auto elements = getListElements(node->arguments(), argumentScope);
    const uint64_t index = e.getArgumentIndex();
    e.setVarName(index < elements.size() ? elements[index] : std::string());
    throw;
  } catch (const CustomFunctionsException& e) {
    errorMessage(e.what(), lineOf(nameNode));
  } catch (const WavetableException& e) {
    errorMessage(e.what(), currentLine);
  }
  return nullptr;
}

std::vector<std::string> Compiler::getListElements(const ExprPtr& node, const ScopePtr& scope) {
  if (!node) return {};
  switch (node->kind) {
    case EOperationType::eARGLIST:
    case EOperationType::eDECLLIST:
    case EOperationType::ePARAMLIST:
    case EOperationType::eSTMTLIST: {
      std::vector<std::string> elements;
      for (const ExprPtr& item : node->children) {
        const auto inner = getListElements(item, scope);
        elements.insert(elements.end(), inner.begin(), inner.end());
      }
      return elements;
    }
    case EOperationType::eVARIABLE:
      return {node->name};
    default:
      return {std::string()};
  }
}

}  // namespace vexor
