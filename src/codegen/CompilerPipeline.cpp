// The stages of compile, in the order they run.
#include "codegen/Compiler.h"

#include "asm/AsmListReader.h"
#include "asm/AsmOptimize.h"
#include "codegen/SourceLineComments.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommands.h"
#include "eval/CompilerException.h"
#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "frontend/Expression.h"
#include "frontend/KadlParser.h"
#include "ir/Node.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

namespace {

constexpr const char* outOfMemoryText =
    "out of memory: the program needs more memory than the compiler can take";

void printHeader(std::ostream& out, const char* title) { out << title << std::string(47, '-') << '\n'; }

}  // namespace

Compiler::CompileResult Compiler::compile(const std::string& source) { return compileCounting(source, nullptr); }

Compiler::CompileResult Compiler::compile(const std::string& source, const EvaluationBudget& earlier) {
  return compileCounting(source, &earlier);
}

Compiler::CompileResult Compiler::compileCounting(const std::string& source, const EvaluationBudget* earlier) {
  clearMessages();
  lineRows.clear();
  mainNodes.reset();
  returnLabels.clear();
  if (config.deviceNumber >= config.channelGrouping) {
    throw CompilerException(ErrorMessages::format(ErrorMessageT::invalidDeviceNumber,
                                                  config.deviceNumber, config.channelGrouping));
  }
  AsmList::Asm::resetUniqueID();
  // The tree the literals were made from is gone; their texts go before the
  // budget counts what this compilation holds.
  literalValues.clear();
  budget.restart();
  if (earlier != nullptr) budget.carryOver(*earlier);
  // Whatever the layers below do for this compilation is charged to it.
  WorkMeter::Session metering(budget);
  try {
    CompileResult result = compileMetered(source);
    budget.throwIfRefused();
    return result;
  } catch (const CompilerException&) {
    budget.allowWayOut();
    reportRefusal();
    throw;
  }
}

// A refusal may stop the compilation outside any evaluation (a block of
// memory refused while the scopes are made or the plays planned): it is
// reported as an error then, as it is when it stops an evaluation.
void Compiler::reportRefusal() {
  if (!budget.exhausted()) return;
  const std::vector<CompilerMessage>& recorded = getCompileMessages();
  if (!recorded.empty() && recorded.back().text == budget.refusal()) return;
  errorMessage(budget.refusal(), currentLine);
}

Compiler::CompileResult Compiler::compileMetered(const std::string& source) {
  if (auto progress = progressCallback.lock()) progress->setProgress(0.0);

  // Most texts hold no CR: they are parsed as they are, without a copy.
  const bool hasCarriageReturn = source.find('\r') != std::string::npos;
  if (hasCarriageReturn) budget.expectTextCopy(source.size());
  const std::string unified = hasCarriageReturn ? unifyLineEndings(source) : std::string();
  if (hasCarriageReturn) budget.textCopyHeld(unified.size());
  const std::string& text = hasCarriageReturn ? unified : source;
  ExprPtr root = parse(text);
  // Only the source line comments read the lines.
  if (config.sourceLineComments) splitSourceLines(text);
  if (!root || isCancelled(cancelCallback)) return emptyResult();
  if (config.debugPrintFlags & debugPrint::syntaxTree) {
    printHeader(std::cout, "Generated Abstract Syntax Tree:\n");
    printAST(std::cout, root, "");
  }

  std::shared_ptr<GlobalResources> global = createScopes();
  EvalPtr program = evaluateProgram(root, global);
  if (!program) return emptyResult();
  if (hadError) VX_THROW(CompilerException("Compiler error while evaluating sequence"));

  AsmList::Asm loadPlaceholder = buildFrame(*program);
  // Neither the tree nor the results are read again: the later stages and the
  // image get their memory.
  program.reset();
  root.reset();
  budget.syntaxTreeReleased();
  // What the later passes spend on each instruction kept, charged once the
  // code is known: the code of dropped trials is never optimised, planned
  // or encoded.
  WorkMeter::charge(WorkMeter::Work::nodes, WorkMeter::times(asmList.size(), workPrices::entryKept));
  followRenamedWaves(loadPlaceholder.node);
  AsmOptimize optimizer(
      static_cast<int>(deviceConstants.registerCount), config.optimizerPasses,
      [this](const std::string& text, int line) { errorMessage(text, line); },
      [this](const std::string& text, int line) { infoMessage(text, line); }, cancelCallback);
  asmList = optimizer.optimizePreWaveform(std::move(asmList));
  if (config.asmListDumpPath) writeFile(*config.asmListDumpPath, asmList.serialize());
  if (config.serializationCheck) checkSerialization(loadPlaceholder);

  std::shared_ptr<WavetableIR> wavetable;
  std::tie(asmList, wavetable) = runPrefetcher(makeWavetable(), std::move(asmList), asmCommands,
                                               loadPlaceholder, deviceConstants, config);
  optimizeAfterPlanning(optimizer);
  if (config.deviceType == AwgDeviceType::Doravi || config.deviceType == AwgDeviceType::Pinvel) {
    asmList.insert(asmList.begin(), asmCommands->unsyncDoravi());
  }
  if (config.sourceLineComments) addSourceLineComments(asmList, sourceLines);
  if (config.debugPrintFlags & debugPrint::listing) {
    std::cout << '\n';
    printHeader(std::cout, "Output file:\n");
    asmList.print(false, std::cout, true);
  }
  if (hadError) VX_THROW(CompilerException("Compiler error while assembling output file"));
  if (config.debugPrintFlags & debugPrint::scopes) global->printAll(std::cout);

  deviceSampleRateUsed = staticScope->deviceSampleRateUsed;
  return {takeFinalRecords(), wavetable};
}

Compiler::CompileResult Compiler::emptyResult() { return {{}, makeWavetable()}; }

// The static scope with the predefined constants, the global scope under it
// (which restarts the register and label numbering and the random engine),
// and the hand-over of the static scope to the built-in table.
std::shared_ptr<GlobalResources> Compiler::createScopes() {
  userFunctionNames.clear();
  staticScope = std::make_shared<StaticResources>(
      [this](const std::string& text) { warningMessage(text, -1); });
  staticScope->init(config, deviceConstants);
  auto global = std::make_shared<GlobalResources>(staticScope);
  customFunctions->setStaticResources(staticScope);
  return global;
}

// Whatever escapes evaluation ends the compilation with one error at the line
// being evaluated.
Compiler::EvalPtr Compiler::evaluateProgram(const ExprPtr& root, const ScopePtr& global) {
  evalDepth = 0;
  leastEvaluations = 1;
  const char* failure = nullptr;
  try {
    return evaluate(root, global);
  } catch (const ResourcesException& e) {
    errorMessage(e.what(), currentLine);
    failure = "Internal compiler error";
  } catch (const boost::numeric::bad_numeric_cast& e) {
    errorMessage(e.what(), currentLine);
    failure = "Numeric error in sequence";
  } catch (const std::bad_alloc&) {
    // What the failed step held is released by now, so the message can be
    // stored; the compilation ends like any other failed evaluation.
    errorMessage(outOfMemoryText, currentLine);
    failure = "Error in sequence";
  } catch (const std::exception& e) {
    errorMessage(e.what(), currentLine);
    failure = "Error in sequence";
  } catch (...) {
    errorMessage(errMsg[ErrorMessageT::unexpectedError], currentLine);
    failure = "Error in sequence";
  }
  throw CompilerException(failure);
}

// The program between a "start" label with the root load placeholder and the
// closing wwvf, nop and end; the program's entries are spliced, not copied.
// Returns the load placeholder.
AsmList::Asm Compiler::buildFrame(EvalResults& program) {
  asmCommands->currentLine = 0;
  asmList = AsmList(asmCommands->asmLabel(Resources::newLabel("start")));
  AsmList::Asm load = asmCommands->asmLoadPlaceholder();
  load.node = std::make_shared<Node>(Node::NodeType::load, load.id, config.channelGrouping);
  // main's chain is part of the program's, where main is defined: linking
  // main's alone would lose the plays of every other top-level statement.
  load.node->next = program.chain.head();
  setParentLinks(load.node);
  asmList.append(load);
  asmList.splice(std::move(program.asmList));
  asmList.append(asmCommands->wwvf());
  asmList.append(asmCommands->nop());
  asmList.append(asmCommands->end());
  return load;
}

// Every node reached through next, branch and loop-body links gets the node
// that reached it as parent. Only parents change, never the links walked, so
// the walk holds the links themselves; each link is adopted as it is pushed,
// in the order a pre-order walk with the bodies first would adopt it.
void Compiler::setParentLinks(const std::shared_ptr<Node>& root) {
  std::vector<const std::shared_ptr<Node>*> pending;
  if (root) pending.push_back(&root);
  while (!pending.empty()) {
    const std::shared_ptr<Node>& node = *pending.back();
    pending.pop_back();
    const auto adopt = [&](const std::shared_ptr<Node>& child) {
      if (!child) return;
      child->parent = node;
      pending.push_back(&child);
    };
    adopt(node->next);
    for (const auto& branch : node->branches) adopt(branch);
    adopt(node->loop);
  }
}

// The self-check: the list goes through its text form and back, with entry
// and node numbers started again, and the load placeholder is taken from the
// list read back.
//
// The text holds no source lines: an entry read back carries its position
// instead. Each written entry reads back as one entry, in order, so the
// lines are carried over from the list written; otherwise the messages of
// the later stages would stand at positions, and one message of a line
// reported once would be reported once per copy of its entry (an unrolled
// loop's, an inlined function's).
void Compiler::checkSerialization(AsmList::Asm& loadPlaceholder) {
  std::vector<int> lines;
  lines.reserve(asmList.size());
  for (const AsmList::Asm& entry : asmList) {
    if (entry.instruction.command != Assembler::EMPTY || entry.node) lines.push_back(entry.line);
  }
  AsmList::Asm::resetUniqueID();
  Node::idCounter_ = 0;
  asmList = deserialize(asmList.serialize());
  if (asmList.size() != lines.size()) {
    VX_THROW(CompilerException("Internal compiler error: the list read back differs from the list written"));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) asmList[i].line = lines[i];
  if (asmList.size() < 2) VX_THROW(CompilerException("Internal compiler error: frame lost in serialization"));
  loadPlaceholder = asmList[1];
}

void Compiler::writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::cannotWriteFile, path)));
  out << text;
}

// A failure of the register allocation is reported and ends the compilation;
// the only reader of the list after it is the listing print, which shows the
// list from before the pass. So the list is copied only when that print is
// asked for, and otherwise handed over.
void Compiler::optimizeAfterPlanning(AsmOptimize& optimizer) {
  const bool keepForPrint = (config.debugPrintFlags & debugPrint::listing) != 0;
  try {
    asmList = keepForPrint ? optimizer.optimizePostWaveform(asmList)
                           : optimizer.optimizePostWaveform(std::move(asmList));
  } catch (const OptimizeException& e) {
    errorMessage(e.what(), e.line());
  }
}

// The list is handed out whole: assembling and the image read the records
// in place, and the line map only the rows noted here. Placeholders produce
// no record and take no listing row; labels take a row but produce no
// instruction word. The entries keep their program-flow nodes: released
// with the entries, after the tree has let go of them, the nodes cost less
// than released here one by one ahead of the tree (measured).
// The words are counted on the way, so that a program too large for its
// core is refused before its records are encoded: one a record that makes
// a word, and the end word unless the last of them is an end.
FinalRecords Compiler::takeFinalRecords() {
  lineRows.reserve(asmList.size());
  int position = 1;
  std::uint64_t words = 0;
  Assembler::Command last = Assembler::EMPTY;
  for (const AsmList::Asm& entry : asmList) {
    const Assembler::Command command = entry.instruction.command;
    if (command == Assembler::EMPTY) continue;
    if (command != Assembler::LABEL) lineRows.push_back({position, entry.line});
    ++position;
    if (Assembler::makesWord(command)) {
      ++words;
      last = command;
    }
  }
  if (words != 0 && last != Assembler::END) ++words;
  return FinalRecords(std::exchange(asmList, AsmList()), static_cast<std::size_t>(position - 1), words);
}

std::string Compiler::unifyLineEndings(const std::string& text) const {
  std::string out;
  if (text.find("\r\n") != std::string::npos) {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += text[i];
    }
    return out;
  }
  out = text;
  std::replace(out.begin(), out.end(), '\r', '\n');
  return out;
}

Compiler::ExprPtr Compiler::parse(const std::string& text) {
  // A new tree may take the places of the nodes the literals were made from.
  literalValues.clear();
  parserContext.reset();
  sourceLines.clear();
  warnAboutTextAfterNul(text);
  // The scanner reads its own copy of the text, up to its first NUL, with
  // two bytes that end its buffer: taken with malloc, outside the count,
  // so looked at before it is taken.
  budget.expectTextCopy(std::strlen(text.c_str()) + 2);
  parserContext.startTreeFor(text.size(), budget.mostSyntaxNodes(text.size()));
  budget.syntaxTreeParsing();
  std::unique_ptr<KadlScanner> scanner;
  try {
    scanner = std::make_unique<KadlScanner>(parserContext, text);
  } catch (const Exception&) {
    VX_THROW(CompilerException("Lexer error while parsing sequence"));
  }
  Expression* tree = nullptr;
  int status = 0;
  try {
    parserContext.chargeText(text.size());
    status = kadl_parse(parserContext, &tree, scanner->handle());
  } catch (const std::length_error&) {
    if (!parserContext.treeFull()) throw;
    // The nodes made so far go at once; the line is where the text became
    // too long.
    const int line = parserContext.currentLineNumber();
    parserContext.reset();
    errorMessage(budget.syntaxTreeRefusal(), line);
    VX_THROW(CompilerException("Error in sequence"));
  } catch (const CompilerException& refusal) {
    // The budget refused the parse's work: the same ending.
    const int line = parserContext.currentLineNumber();
    parserContext.reset();
    errorMessage(refusal.what(), line);
    VX_THROW(CompilerException("Error in sequence"));
  }
  budget.syntaxTreeParsed();
  // The parser may have stored a tree before failing on a stray token; it is
  // released either way.
  ExprPtr root = adoptExpression(tree);
  scanner.reset();
  if (status != 0 || parserContext.hadSyntaxError()) {
    VX_THROW(CompilerException("Syntax error while parsing sequence"));
  }
  return root;
}

// The scanner reads a program only up to its first NUL character; what
// follows is dropped, so say so.
void Compiler::warnAboutTextAfterNul(const std::string& text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string::npos || nul + 1 == text.size()) return;
  const auto newlines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
  warningMessage("the program text ends at a NUL character; the text after it is ignored",
                 static_cast<int>(newlines) + 1);
}

void Compiler::splitSourceLines(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    sourceLines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace vexor
