#include "pymodule/PyCompileKadl.h"

#include "codegen/EvaluationBudget.h"
#include "driver/CompileKadl.h"
#include "eval/CompilerException.h"
#include "foundation/AttributeValue.h"
#include "foundation/CalVer.h"
#include "foundation/HeapTuning.h"
#include "foundation/ScopedSpan.h"
#include "foundation/Exception.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "pymodule/BoundedRepr.h"
#include "pymodule/CompileArguments.h"
#include "pymodule/KeywordPairs.h"
#include "pymodule/KeywordSettings.h"
#include "pymodule/RequestText.h"
#include "pymodule/TextArgument.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace py = pybind11;

namespace vexor {
namespace {

constexpr const char* compileDoc =
    "Compile the sequencer code.\n"
    "\n"
    "This function is a purely static function that does not require an\n"
    "active connection to a Morvane.\n"
    "\n"
    ".. versionadded:: 22.08\n"
    "\n"
    "Args:\n"
    "    code: Kadl input\n"
    "    devtype: target device type, e.g., BELTA8, KIRUNX\n"
    "    options: list of device options, or string of\n"
    "        options separated by newlines as returned by node\n"
    "        /dev.../features/options.\n"
    "    index: index of the AWG core\n"
    "    samplerate: target sample rate of the sequencer\n"
    "        Mandatory and only respected for BELTA. Should match the\n"
    "        value set on the device:\n"
    "        `/dev.../system/clocks/sampleclock/freq`.\n"
    "    sequencer: one of 'qa', 'sg', or 'auto'.\n"
    "        Mandatory for KIRUNX.\n"
    "    wavepath: path to directory with waveforms. Defaults to\n"
    "        path used by Tessora UI or Calvette.\n"
    "    waveforms: list of CSV waveform files separated by ';'.\n"
    "        Defaults to an empty list. Set to `None` to include\n"
    "        all CSV files in `wavepath`.\n"
    "    filename: name of embedded ELF filename.\n"
    "\n"
    "Returns:\n"
    "    Tuple (elf, extra) of binary ELF data for sequencer and extra\n"
    "    dictionary with compiler output.\n";

// Appended to the docstring of the forwarding wrapper.
constexpr const char* forwardingNote =
    "\n"
    "Note:\n"
    "    The same function is available in the `vexor-kadl-compiler`\n"
    "    package. `vexor.core.compile_kadl` will forward the call to\n"
    "    `vexor.kadl_compiler.compile_kadl` if a compatible version of\n"
    "    this package is installed. A version is compatible if major and\n"
    "    minor package versions match, and the revision of\n"
    "    `vexor-kadl-compiler` is greater or equal to the revision of\n"
    "    `vexor-core`. A warning will be issued if the versions do not\n"
    "    match.\n";

constexpr const char* hostCompilerModule = "vexor.kadl_compiler";
constexpr const char* hostErrorsModule = "vexor.core.errors";
// The result code the host's CoreError carries for a failed compile.
constexpr int hostCompileErrorCode = 0x8000;
constexpr const char* incompatibleHostWarning =
    "Installed version of vexor-kadl-compiler is not compatible with this version of "
    "vexor.core. Falling back to own version.";

// A trace attribute of an argument's string form holds at most this many
// characters, as the tracing front's attribute length limit cuts it.
constexpr std::size_t attributeLimit = 4096;

// The device type, refused before it is made as the options are.
std::string deviceTypeText(const TextArgument& devtype) {
  const std::uint64_t size = TextArgument::utf8Size(devtype.object());
  expectRequestText({size}, size);
  return TextArgument::utf8(devtype.object(), size);
}

// The keyword settings as the JSON text json.dumps makes of their reduced
// form (KeywordSettings), refused as it grows when it would pass the
// limits beside the options.
std::string keywordText(const KeywordPairs& kwargs, RequestTextSizes sizes, const EvaluationBudget::Limits& limits) {
  // A text of more characters than this would pass a limit, written.
  const std::uint64_t cap = std::min(limits.work / workPrices::keywordCharacter, limits.memoryBytes) + 1;
  return KeywordSettings::jsonText(kwargs, sizes, cap);
}

// The Python exception a native failure becomes: the binding layer's standard
// mapping, with the text made valid UTF-8 first. A report may quote a cut
// character or a file name of any bytes, and Python would otherwise raise a
// UnicodeDecodeError in place of the failure.
// The failure is released before Python copies its text: the report it
// carries may be long.
[[noreturn]] void raiseNativeFailure(std::exception_ptr failure) {
  PyObject* type = PyExc_RuntimeError;
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc& e) {
    type = PyExc_MemoryError;
    text = e.what();
  } catch (const std::domain_error& e) {
    type = PyExc_ValueError;
    text = e.what();
  } catch (const std::invalid_argument& e) {
    type = PyExc_ValueError;
    text = e.what();
  } catch (const std::length_error& e) {
    type = PyExc_ValueError;
    text = e.what();
  } catch (const std::out_of_range& e) {
    type = PyExc_IndexError;
    text = e.what();
  } catch (const std::range_error& e) {
    type = PyExc_ValueError;
    text = e.what();
  } catch (const std::overflow_error& e) {
    type = PyExc_OverflowError;
    text = e.what();
  } catch (const std::exception& e) {
    text = e.what();
  }  // anything else leaves this function as it is
  failure = nullptr;
  replaceInvalidUtf8(text);
  PyErr_SetString(type, text.c_str());
  throw py::error_already_set();
}

// Leaves as the Python error the failure becomes (the binding layer's own
// translation); a RuntimeError is raised as the host's CoreError instead,
// which is what callers of the host's function catch. Without the host's
// error module its ImportError is raised.
[[noreturn]] void raiseAsHostError(const std::exception_ptr& failure) {
  py::detail::translate_exception(failure);
  py::error_already_set error;
  if (!error.matches(PyExc_RuntimeError)) throw error;
  const py::tuple arguments = error.value().attr("args");
  const py::object text = arguments.empty() ? py::none() : py::object(arguments[0]);
  const py::object coreError =
      py::module_::import(hostErrorsModule).attr("CoreError")(text, hostCompileErrorCode);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(coreError.ptr())), coreError.ptr());
  throw py::error_already_set();
}

// The host's compile function when a compatible one is installed, ours when
// the host has no compiler module or an incompatible one (with a warning).
py::object forwardCompileKadl(const std::string& name, const TextArgument& code,
                              const TextArgument& devtype, const py::object& options,
                              std::uint64_t index, const KeywordPairs& kwargs) {
  try {
    py::module_ host;
    try {
      host = py::module_::import(hostCompilerModule);
    } catch (const py::error_already_set& e) {
      if (!e.matches(PyExc_ImportError)) throw;  // ModuleNotFoundError is one too
      return pyCompileKadl(code, devtype, options, index, kwargs);
    }
    const CalVer hostVersion(host.attr("__version__").cast<std::string>());
    if (isCompatibleVersion(hostVersion, getTessoraVersion())) {
      // The host is handed texts, as a native string would be handed on.
      // The pairs hold each key and value while the host's binding reads
      // the dictionary, whatever the caller's code makes of it.
      return host.attr(name.c_str())(code.asStr(), devtype.asStr(), options, index, **keywordDictionary(kwargs));
    }
  } catch (...) {
    raiseAsHostError(std::current_exception());
  }
  // The warning filters may turn the warning into an error.
  if (PyErr_WarnEx(PyExc_UserWarning, incompatibleHostWarning, 1) != 0) throw py::error_already_set();
  return pyCompileKadl(code, devtype, options, index, kwargs);
}

// A failure of a conversion that ran with the request's budget as the
// thread's meter, raised as a failed compilation is: the budget's refusal
// (a size refused before it is taken, a block past the memory limit) and
// the system's want of memory as "Compilation failed: " and their reason,
// the native entry's refusals (already worded so) as they are.
[[noreturn]] void raiseConversionFailure(std::exception_ptr failure) {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const CompilerException& e) {
      VX_THROW(Exception(std::string("Compilation failed: ") + e.what()));
    } catch (const std::bad_alloc&) {
      failForSystemMemory();
    }
  } catch (...) {
    failure = nullptr;
    raiseNativeFailure(std::current_exception());
  }
}

// Runs `conversion` of the caller's arguments with the request's budget as
// this thread's meter, so that what it makes counts in the request's memory.
// The failure is raised once the budget no longer limits the thread: the
// text that reports it may need memory the limit leaves no room for. Errors
// of Python pass as they are.
template <typename Conversion>
void convertMetered(EvaluationBudget& budget, Conversion&& conversion) {
  std::exception_ptr failure;
  {
    const WorkMeter::Session metering(budget);
    try {
      conversion();
    } catch (const Exception&) {
      failure = std::current_exception();
    } catch (const CompilerException&) {
      failure = std::current_exception();
    } catch (const std::bad_alloc&) {
      failure = std::current_exception();
    }
  }
  if (failure) raiseConversionFailure(std::move(failure));
}

// The docstring as the binding layer writes it: the signature line, then
// the text.
std::string docstring(const std::string& name, const char* returns, const std::string& text) {
  return name + CompileArguments::signature(returns) + "\n\n" + text + "\n";
}

// At most attributeLimit bytes of the text, cut before a whole character.
std::string attributeText(const std::string& text) {
  std::string cut = text.substr(0, attributeLimit + 1);
  truncateUtf8Safe(cut, attributeLimit);
  return cut;
}

}  // namespace

bool isCompatibleVersion(const CalVer& installed, const CalVer& own) {
  return installed.year() == own.year() && installed.month() == own.month() &&
         installed.build() >= own.build();
}

py::tuple pyCompileKadl(const TextArgument& code, const TextArgument& devtype, const py::object& options,
                        std::uint64_t index, const KeywordPairs& kwargs) {
  // The request's processor time counts from here, its conversions too.
  const WorkMeter::Entry entry;
  // The request's budget starts before its texts are made, so that they
  // count in its memory, and texts too long for it are refused before.
  EvaluationBudget budget(EvaluationBudget::standard());
  std::string program;
  std::string device;
  convertMetered(budget, [&] {
    program = code.programText();
    device = deviceTypeText(devtype);
  });

  // The attributes are taken before the span opens: the string forms of
  // the arguments run Python code, which may raise. Each value is made in
  // its place, never copied: the C++ library's copy of a value that holds a
  // text, refused its memory, destroys a text it never made.
  tracing::Attributes attributes;
  attributes.reserve(5);
  attributes.emplace_back("compileKadl.kadlCode.sizeBytes", static_cast<std::int64_t>(program.size()));
  attributes.emplace_back("compileKadl.device.type", attributeText(device));
  attributes.emplace_back("compileKadl.device.awgCore", static_cast<std::int64_t>(index));
  attributes.emplace_back("compileKadl.options", BoundedRepr::strOf(options, attributeLimit));
  attributes.emplace_back("compileKadl.kwargs", BoundedRepr::strOfKeywords(kwargs, attributeLimit));
  const tracing::ScopedSpan span("vexor.core", "compile_kadl()", std::move(attributes));

  std::string optionLines;
  std::string keywords;
  convertMetered(budget, [&] {
    // Handed over, not copied: the texts may be long.
    optionLines = optionsText(options, device.size());
    const auto optionLineCount = static_cast<std::uint64_t>(std::count(optionLines.begin(), optionLines.end(), '\n'));
    keywords = keywordText(kwargs, {device.size(), optionLines.size(), optionLineCount}, budget.getLimits());
  });

  // The image is written straight into the bytes object: its size is known
  // before its first byte, and no other copy of it is made.
  py::object image;
  const auto allocateImage = [&image](std::size_t size) {
    const py::gil_scoped_acquire acquire;
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (!bytes) {
      PyErr_Clear();
      throw std::bad_alloc();
    }
    image = py::reinterpret_steal<py::object>(bytes);
    return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
  };
  CompileKadlResult result;
  std::exception_ptr failure;
  HeapTuning::adviseLargePages();
  {
    const py::gil_scoped_release release;
    try {
      result = compileKadlResult(program, std::move(device), std::move(optionLines), static_cast<std::size_t>(index),
                                 keywords, {}, allocateImage, budget);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) raiseNativeFailure(std::move(failure));
  // The dictionary json.loads makes of compileKadlInto's text, made
  // directly: the messages may be long, and are released once Python holds
  // them, so no more than two copies are alive (parsing the JSON would take
  // a third, and time that grows faster than its length).
  py::dict extra;
  extra["messages"] = py::str(result.messages);
  std::string().swap(result.messages);
  extra["maxelfsize"] = py::int_(result.maxElfSize);
  return py::make_tuple(std::move(image), std::move(extra));
}

void makeKadlCompiler(py::module_& module, const char* name, bool forward) {
  const std::string own = forward ? "_" + std::string(name) : std::string(name);
  // The functions take any arguments and bind them themselves
  // (CompileArguments): the signature line the binding layer would write
  // for their parameters is written into the docstring here.
  py::options options;
  options.disable_function_signatures();
  module.def(
      own.c_str(),
      [own](const py::args& args, const py::kwargs& kwargs) {
        const CompileArguments call = CompileArguments::bind(own.c_str(), "tuple", args, kwargs);
        return pyCompileKadl(call.code, call.devtype, call.options, call.index, call.settings);
      },
      docstring(own, "tuple", compileDoc).c_str());
  if (!forward) return;
  // Set as an attribute, not defined: a definition would add an overload to
  // a function already there instead of replacing it.
  module.attr(name) = py::cpp_function(
      [host = std::string(name)](const py::args& args, const py::kwargs& kwargs) {
        const CompileArguments call = CompileArguments::bind(host.c_str(), "object", args, kwargs);
        return forwardCompileKadl(host, call.code, call.devtype, call.options, call.index, call.settings);
      },
      py::name(name), py::scope(module), docstring(name, "object", std::string(compileDoc) + forwardingNote).c_str());
}

}  // namespace vexor
