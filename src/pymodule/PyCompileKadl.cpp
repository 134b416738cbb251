#include "pymodule/PyCompileKadl.h"

#include "codegen/EvaluationBudget.h"
#include "driver/CompileKadl.h"
#include "foundation/AttributeValue.h"
#include "foundation/CalVer.h"
#include "foundation/HeapTuning.h"
#include "foundation/ScopedSpan.h"
#include "foundation/Exception.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "pymodule/BoundedRepr.h"
#include "pymodule/KeywordSettings.h"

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

// What the binding layer's text conversion makes of an object, read from
// the object: its UTF-8 bytes and newlines, or that it converts to no text
// (no text or bytes, or a text holding a surrogate).
struct TextSize {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  bool converts = true;
};

std::uint64_t newlines(const char* data, std::size_t size) {
  return static_cast<std::uint64_t>(std::count(data, data + size, '\n'));
}

TextSize unicodeSize(py::handle text) {
  const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text.ptr()));
  const void* data = PyUnicode_DATA(text.ptr());
  if (PyUnicode_IS_ASCII(text.ptr())) return {length, newlines(static_cast<const char*>(data), length)};
  const int kind = PyUnicode_KIND(text.ptr());
  TextSize size;
  for (std::size_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c >= 0xD800 && c <= 0xDFFF) return {0, 0, false};
    size.bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    size.lines += c == '\n';
  }
  return size;
}

TextSize textSize(py::handle object) {
  if (PyUnicode_Check(object.ptr())) return unicodeSize(object);
  if (PyBytes_Check(object.ptr())) {
    const auto size = static_cast<std::size_t>(PyBytes_GET_SIZE(object.ptr()));
    return {size, newlines(PyBytes_AS_STRING(object.ptr()), size)};
  }
  if (PyByteArray_Check(object.ptr())) {
    const auto size = static_cast<std::size_t>(PyByteArray_GET_SIZE(object.ptr()));
    return {size, newlines(PyByteArray_AS_STRING(object.ptr()), size)};
  }
  return {0, 0, false};
}

// Raises the binding layer's cast error for an element it cannot convert.
[[noreturn]] void refuseElement(py::handle element) {
  (void)element.cast<std::string>();
  throw py::cast_error("Unable to cast Python instance to C++ type");
}

// The first character of a text that the binding layer cannot convert.
py::object firstUnconvertible(py::handle text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(text.ptr(), i);
    if (c >= 0xD800 && c <= 0xDFFF) return py::reinterpret_steal<py::object>(PyUnicode_FromOrdinal(static_cast<int>(c)));
  }
  return py::str("");
}

// The options as one text: a text as it is, any other object iterated and
// each element followed by a newline. Sizes are read from the objects and
// refused (expectRequestText) before they are converted: a list's or a
// tuple's elements all before the first, any other iterable's one by one.
// A text that the binding layer cannot convert is iterated, and fails with
// its first character that does not convert: that character is cast
// alone, without the others.
std::string optionsText(const py::object& options, std::uint64_t devtypeBytes) {
  const bool array = py::hasattr(options, "ndim") && options.attr("ndim").cast<std::int64_t>() != 0;
  if (!array && (PyUnicode_Check(options.ptr()) || PyBytes_Check(options.ptr()) || PyByteArray_Check(options.ptr()))) {
    const TextSize size = textSize(options);
    if (!size.converts) refuseElement(firstUnconvertible(options));
    expectRequestText({devtypeBytes, size.bytes, size.lines, 0}, size.bytes);
    return std::move(*tryCastText(options));
  }
  std::string joined;
  RequestTextSizes sizes{devtypeBytes};
  if (PyList_CheckExact(options.ptr()) || PyTuple_CheckExact(options.ptr())) {
    for (py::handle element : options) {
      const TextSize size = textSize(element);
      if (!size.converts) refuseElement(element);
      sizes.optionBytes += size.bytes + 1;
      sizes.optionLines += size.lines + 1;
    }
    expectRequestText(sizes, sizes.optionBytes);
    joined.reserve(sizes.optionBytes);
    for (py::handle element : options) joined += element.cast<std::string>() + "\n";
    return joined;
  }
  for (py::handle element : options) {
    const TextSize size = textSize(element);
    if (!size.converts) refuseElement(element);
    sizes.optionBytes += size.bytes + 1;
    sizes.optionLines += size.lines + 1;
    expectRequestText(sizes, sizes.optionBytes - joined.size());
    joined += element.cast<std::string>() + "\n";
  }
  return joined;
}

// The keyword settings as the JSON text json.dumps makes of them, made of
// their reduced form (KeywordSettings), refused before it is made when it
// would pass the limits beside the options.
std::string keywordText(const py::dict& kwargs, RequestTextSizes sizes, const EvaluationBudget::Limits& limits) {
  // Past this length the text would pass a limit: json.dumps' text and its
  // copy are held at once.
  const std::uint64_t cap = std::min(limits.work / workPrices::keywordCharacter, limits.memoryBytes / 2) + 1;
  KeywordSettings::Reduced reduced = KeywordSettings::reduce(kwargs, cap);
  sizes.keywordBytes = reduced.jsonBytes;
  expectRequestText(sizes, 2 * reduced.jsonBytes);
  const py::module_ json = py::module_::import("json");
  return json.attr("dumps")(reduced.settings).cast<std::string>();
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
py::object forwardCompileKadl(const std::string& name, const std::string& code,
                              const std::string& devtype, const py::object& options,
                              std::uint64_t index, const py::kwargs& kwargs) {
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
      return host.attr(name.c_str())(code, devtype, options, index, **kwargs);
    }
  } catch (...) {
    raiseAsHostError(std::current_exception());
  }
  // The warning filters may turn the warning into an error.
  if (PyErr_WarnEx(PyExc_UserWarning, incompatibleHostWarning, 1) != 0) throw py::error_already_set();
  return pyCompileKadl(code, devtype, options, index, kwargs);
}

}  // namespace

bool isCompatibleVersion(const CalVer& installed, const CalVer& own) {
  return installed.year() == own.year() && installed.month() == own.month() &&
         installed.build() >= own.build();
}

std::optional<std::string> tryCastText(py::handle object) {
  if (py::hasattr(object, "ndim") && object.attr("ndim").cast<std::int64_t>() != 0) return std::nullopt;
  py::detail::make_caster<std::string> caster;
  if (!caster.load(object, true)) return std::nullopt;
  return py::detail::cast_op<std::string>(std::move(caster));
}

py::tuple pyCompileKadl(const std::string& code, const std::string& devtype, const py::object& options,
                        std::uint64_t index, const py::kwargs& kwargs) {
  // The request's processor time counts from here, its conversions too.
  const WorkMeter::Entry entry;
  // The attributes are taken before the span opens: the string forms of
  // the arguments run Python code, which may raise.
  tracing::Attributes attributes = {
      {"compileKadl.kadlCode.sizeBytes", static_cast<std::int64_t>(code.size())},
      {"compileKadl.device.type", devtype},
      {"compileKadl.device.awgCore", static_cast<std::int64_t>(index)},
      {"compileKadl.options", BoundedRepr::strOf(options, attributeLimit)},
      {"compileKadl.kwargs", BoundedRepr::strOf(kwargs, attributeLimit)},
  };
  const tracing::ScopedSpan span("vexor.core", "compile_kadl()", std::move(attributes));

  // The request's budget starts before its texts are made, so that they
  // count in its memory, and texts too long for it are refused before.
  EvaluationBudget budget(EvaluationBudget::standard());
  std::string optionLines;
  std::string keywords;
  std::exception_ptr failure;
  {
    const WorkMeter::Session metering(budget);
    try {
      // Handed over, not copied: the texts may be long.
      optionLines = optionsText(options, devtype.size());
      keywords = keywordText(kwargs, {devtype.size(), optionLines.size(),
                                      static_cast<std::uint64_t>(std::count(optionLines.begin(), optionLines.end(), '\n'))},
                             budget.getLimits());
    } catch (const Exception&) {
      failure = std::current_exception();
    }
  }
  if (failure) raiseNativeFailure(std::move(failure));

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
  HeapTuning::adviseLargePages();
  {
    const py::gil_scoped_release release;
    try {
      result = compileKadlResult(code, devtype, std::move(optionLines), static_cast<std::size_t>(index), keywords,
                                 {}, allocateImage, budget);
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
  module.def(own.c_str(), &pyCompileKadl, py::arg("code"), py::arg("devtype"), py::arg("options") = "",
             py::arg("index") = 0, compileDoc);
  if (!forward) return;
  static const std::string forwardingDoc = std::string(compileDoc) + forwardingNote;
  // Set as an attribute, not defined: a definition would add an overload to
  // a function already there instead of replacing it.
  module.attr(name) = py::cpp_function(
      [host = std::string(name)](const std::string& code, const std::string& devtype,
                                 const py::object& options, std::uint64_t index, const py::kwargs& kwargs) {
        return forwardCompileKadl(host, code, devtype, options, index, kwargs);
      },
      py::name(name), py::scope(module), py::arg("code"), py::arg("devtype"), py::arg("options") = "",
      py::arg("index") = 0, forwardingDoc.c_str());
}

}  // namespace vexor
