// Built-ins that act while the program is compiled (randomSeed) or leave
// only a message entry in the program (info, error), and the formatter
// behind the messages.
#include "builtins/CustomFunctions.h"

#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "builtins/FormatDirectives.h"
#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/GlobalResources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace vexor {

namespace {

// The longest text a number may print as before width and precision: a
// double in fixed notation has up to 309 integer digits, a sign and a point.
constexpr uint64_t longestNumberText = 330;

[[noreturn]] void refuseFormat(const std::string& name) {
  VX_THROW(CustomFunctionsValueException(
      ErrorMessages::format(ErrorMessageT::formatNotUnderstood, name), 0));
}

// The estimate of the formatted length passes the bound: said as such, since
// the format itself may be perfectly readable.
[[noreturn]] void refuseLength(const std::string& name) {
  VX_THROW(CustomFunctionsValueException(
      "function '" + name + "' may produce a text longer than the limit of " +
          std::to_string(CustomFunctions::maxFormattedLength) + " characters",
      0));
}

[[noreturn]] void refuseType(const EvalResultValue& argument, const std::string& name,
                             std::size_t position) {
  VX_THROW(CustomFunctionsException(ErrorMessages::format(
      ErrorMessageT::invalidArgumentType, str(argument.varType), name, position, "string")));
}

bool isNumber(const EvalResultValue& argument) {
  return argument.varType == VarType::eCONST || argument.varType == VarType::eCVAR;
}

uint64_t longestArgumentText(const CustomFunctions::Arguments& arguments) {
  uint64_t longest = 0;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const EvalResultValue& argument = arguments[i];
    const uint64_t length = argument.varType == VarType::eSTRING && argument.value.isString()
                                ? argument.value.textLength()
                                : longestNumberText;
    longest = std::max(longest, length);
  }
  return longest;
}

// The formatting's work, charged before it starts: the formatter and its
// stream made, each argument fed through it, the format text read twice
// (for its directives, then by Boost), and every string argument copied
// into Boost's stream and out of it whole, whatever precision cuts it to.
void chargeFormatting(const std::string& format, const CustomFunctions::Arguments& arguments) {
  WorkMeter::charge(WorkMeter::Work::messages,
                    WorkMeter::plus(workPrices::formatCall,
                                    WorkMeter::times(arguments.size() - 1, workPrices::formatArgument)));
  std::uint64_t argumentCharacters = 0;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const EvalResultValue& argument = arguments[i];
    if (argument.varType == VarType::eSTRING && argument.value.isString()) {
      argumentCharacters = WorkMeter::plus(argumentCharacters, argument.value.textLength());
    }
  }
  WorkMeter::charge(WorkMeter::Work::messages,
                    WorkMeter::plus(WorkMeter::times(format.size(), workPrices::formatCharacter),
                                    WorkMeter::times(argumentCharacters, workPrices::formatArgumentCharacter)));
}

// A check of the format alone, for a text that is dropped unread: the
// directives scanned and Boost's parse, nothing formatted.
void chargeChecking(const std::string& format) {
  WorkMeter::charge(WorkMeter::Work::messages,
                    WorkMeter::plus(workPrices::formatChecked,
                                    WorkMeter::times(format.size(), workPrices::formatCharacterChecked)));
}

// The numbers of the directives are refused before Boost reads them, and
// so is a text that could grow past the length limit. The escapes, which
// Boost reads one by one, are charged before it does.
void refuseDirectives(const std::string& format, const CustomFunctions::Arguments& arguments,
                      const std::string& name) {
  const FormatDirectives directives(format);
  WorkMeter::charge(WorkMeter::Work::messages, WorkMeter::times(directives.escapeCount(), workPrices::formatEscape));
  if (directives.largestNumber() > CustomFunctions::maxFormatNumber || directives.overrunsFormatterItems()) {
    refuseFormat(name);
  }
  if (directives.lengthBound(longestArgumentText(arguments)) > CustomFunctions::maxFormattedLength) {
    refuseLength(name);
  }
}

void checkArgumentType(const EvalResultValue& argument, const std::string& name, std::size_t position) {
  if (argument.varType != VarType::eSTRING && !isNumber(argument)) refuseType(argument, name, position);
}

// A whole number prints as a 32-bit integer (beyond that range toInt fails),
// any other number as a double in the stream's default notation.
void feed(boost::format& formatter, const EvalResultValue& argument) {
  if (argument.varType == VarType::eSTRING) {
    formatter % argument.value.toString();
    return;
  }
  const double number = argument.value.toDouble();
  if (std::round(number) == number) {
    formatter % argument.value.toInt();
  } else {
    formatter % number;
  }
}

// The conversions of feed, for the same failures, with no text copied.
void convert(const EvalResultValue& argument) {
  if (argument.varType == VarType::eSTRING) {
    if (!argument.value.isString()) static_cast<void>(argument.value.toString());
    return;
  }
  const double number = argument.value.toDouble();
  if (std::round(number) == number) static_cast<void>(argument.value.toInt());
}

// Runs a step of formatting with what Boost refuses said in the built-in's
// own words.
template <class Step>
std::string withFormatErrors(const std::string& name, Step&& step) {
  try {
    return step();
  } catch (const CustomFunctionsException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory is no fault of the format
  } catch (const boost::io::too_many_args&) {
    VX_THROW(CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::formatNeedsFewerArguments, name)));
  } catch (const boost::io::too_few_args&) {
    VX_THROW(CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::formatNeedsMoreArguments, name)));
  } catch (const std::exception&) {
    refuseFormat(name);
  }
}

// Refuses what formatting would refuse, in the same order, without
// formatting: Boost parses the text (for its own refusals, and the
// arguments it takes), each argument is checked and converted as it would
// be fed, and the arguments are counted as Boost counts them, an argument
// too many as it comes, too few at the end.
void checkFormat(const std::string& format, const CustomFunctions::Arguments& arguments,
                 const std::string& name) {
  chargeChecking(format);
  refuseDirectives(format, arguments, name);
  const auto taken = static_cast<std::size_t>(boost::format(format).expected_args());
  withFormatErrors(name, [&] {
    const std::size_t given = arguments.size() - 1;
    for (std::size_t i = 1; i <= given; ++i) {
      checkArgumentType(arguments[i], name, i + 1);
      convert(arguments[i]);
      if (i > taken) throw boost::io::too_many_args(i - 1, taken);
    }
    if (given < taken) throw boost::io::too_few_args(given, taken);
    return std::string();
  });
}

}  // namespace

CustomFunctions::EvalPtr CustomFunctions::randomSeed(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("randomSeed", 0x37);
  if (!args.empty()) {
    VX_THROW(CustomFunctionsException(ErrorMessages::format(
        ErrorMessageT::functionExpectsArgumentCount, "randomSeed", 0, args.size())));
  }
  // A system call and the engine's state made anew: dear beside its node.
  WorkMeter::charge(WorkMeter::Work::nodes, workPrices::randomSeed);
  GlobalResources::randomEngine().seedRandom();
  return EvalResults::make();
}

CustomFunctions::EvalPtr CustomFunctions::error(const Arguments& args, const ScopePtr&) {
  return messageEntry(printF(args, "error"), true);
}

CustomFunctions::EvalPtr CustomFunctions::info(const Arguments& args, const ScopePtr&) {
  return messageEntry(printF(args, "info"), false);
}

// The entry carries the call's line: the optimiser reports it as a message
// of the compile report at that line.
CustomFunctions::EvalPtr CustomFunctions::messageEntry(const std::string& text, bool isError) {
  AsmList::Asm entry = asmCommands->asmMessage(text, isError);
  entry.line = callLine();
  auto result = EvalResults::make();
  result->addAssembler(entry);
  return result;
}

std::string CustomFunctions::printF(const Arguments& arguments, const std::string& name) const {
  if (arguments.empty()) {
    VX_THROW(CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::mathExpectsOneArgument, name)));
  }
  if (arguments[0].varType != VarType::eSTRING) refuseType(arguments[0], name, 1);
  const std::string format = arguments[0].value.toString();
  // A text evaluated only to be checked is dropped: its message entry
  // stays, empty.
  if (!keepsRecords()) {
    checkFormat(format, arguments, name);
    return {};
  }
  chargeFormatting(format, arguments);
  refuseDirectives(format, arguments, name);
  boost::format formatter(format);  // a text Boost cannot parse fails the compilation
  return withFormatErrors(name, [&] {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      checkArgumentType(arguments[i], name, i + 1);
      feed(formatter, arguments[i]);
    }
    return formatter.str();
  });
}

std::optional<std::string> CustomFunctions::parseOptionalString(Arguments& arguments) {
  if (arguments.empty() || arguments.back().varType != VarType::eSTRING) return std::nullopt;
  std::string text = arguments.back().value.toString();
  arguments = arguments.first(arguments.size() - 1);
  return text;
}

}  // namespace vexor
