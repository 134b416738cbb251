#include "pymodule/RequestText.h"

#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "pymodule/TextArgument.h"

#include <algorithm>
#include <cstdint>

namespace py = pybind11;

namespace vexor {
namespace {

// The first character of a text that the binding layer cannot convert.
py::object firstUnconvertible(py::handle text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(text.ptr(), i);
    if (c >= 0xD800 && c <= 0xDFFF) {
      PyObject* character = PyUnicode_FromOrdinal(static_cast<int>(c));
      if (character == nullptr) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(character);
    }
  }
  return py::str("");
}

// Raises the binding layer's cast error for an element it cannot convert.
// A text fails with its first character that does not convert, cast alone:
// the binding layer would encode all the characters before it first.
[[noreturn]] void refuseElement(py::handle element) {
  const py::object culprit =
      PyUnicode_Check(element.ptr()) ? firstUnconvertible(element) : py::reinterpret_borrow<py::object>(element);
  (void)culprit.cast<std::string>();
  throw py::cast_error("Unable to cast Python instance to C++ type");
}

bool isArray(const py::object& options) {
  return py::hasattr(options, "ndim") && options.attr("ndim").cast<std::int64_t>() != 0;
}

}  // namespace

void expectRequestWork(const RequestTextSizes& sizes) {
  using W = WorkMeter;
  const std::uint64_t characters = W::plus(sizes.devtypeBytes, sizes.optionBytes);
  const std::uint64_t work = W::plus(W::plus(W::times(characters, workPrices::optionCharacter),
                                             W::times(sizes.optionLines, workPrices::optionLine)),
                                     W::times(sizes.keywordBytes, workPrices::keywordCharacter));
  WorkMeter::expect(WorkMeter::Work::requestText, work);
}

void reserveRequestText(std::string& text, std::uint64_t more, const RequestTextSizes& sizes) {
  const std::uint64_t needed = WorkMeter::plus(text.size(), more);
  if (needed <= text.capacity()) return expectRequestWork(sizes);
  const std::uint64_t grown = std::max<std::uint64_t>(needed, text.capacity() + text.capacity() / 2);
  expectRequestText(sizes, grown);
  text.reserve(static_cast<std::size_t>(grown));
}

std::uint64_t characterReadingWork(py::handle text) {
  if (!PyUnicode_Check(text.ptr()) || PyUnicode_IS_ASCII(text.ptr())) return 0;
  const auto bytes = WorkMeter::times(static_cast<std::uint64_t>(PyUnicode_GET_LENGTH(text.ptr())),
                                      static_cast<std::uint64_t>(PyUnicode_KIND(text.ptr())));
  return WorkMeter::times(bytes, workPrices::wideCharacterRead);
}

// The options as one text: a text as it is, any other object iterated and
// each element followed by a newline. Sizes are read from the objects
// (each character once) and refused (expectRequestText) before they are
// converted: a list's or a tuple's count before its elements are read
// (each takes a newline at least), then each element's reading charged
// before it is read, and the total so far compared with the limits at
// each element, so that the walk stops at the first element past them,
// however often the same object is given. A text that the binding layer
// cannot convert is iterated, and fails with its first character that
// does not convert. An object with a non-zero `ndim` (an array) is
// iterated, even a text; an `ndim` that is no integer raises the cast
// error.
std::string optionsText(const py::object& options, std::uint64_t devtypeBytes) {
  const bool array = isArray(options);
  if (!array && (PyUnicode_Check(options.ptr()) || PyBytes_Check(options.ptr()) || PyByteArray_Check(options.ptr()))) {
    WorkMeter::charge(WorkMeter::Work::requestText, characterReadingWork(options));
    const TextArgument::Size size = TextArgument::sizeOf(options);
    if (!size.converts) refuseElement(options);
    expectRequestText({devtypeBytes, size.bytes, size.lines, 0}, size.bytes);
    return TextArgument::utf8(options, size.bytes);
  }
  std::string joined;
  RequestTextSizes sizes{devtypeBytes};
  // Nothing here runs the caller's code; each element is owned while it
  // is read.
  const auto append = [&joined, &sizes](py::handle element, std::uint64_t price) {
    WorkMeter::charge(WorkMeter::Work::requestText, WorkMeter::plus(price, characterReadingWork(element)));
    const TextArgument::Size size = TextArgument::sizeOf(element);
    if (!size.converts) refuseElement(element);
    sizes.optionBytes += size.bytes + 1;
    sizes.optionLines += size.lines + 1;
    reserveRequestText(joined, size.bytes + 1, sizes);
    TextArgument::appendUtf8(joined, element, size.bytes);
    joined += '\n';
  };
  if (PyList_CheckExact(options.ptr()) || PyTuple_CheckExact(options.ptr())) {
    const auto count = static_cast<std::uint64_t>(PySequence_Fast_GET_SIZE(options.ptr()));
    expectRequestText({devtypeBytes, count, count, 0}, count);
    joined.reserve(count);
    // By its index, the list's length read again at each step.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(options.ptr()); ++i) {
      append(py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(options.ptr(), i)),
             workPrices::optionListed);
    }
    return joined;
  }
  // Each element is read before the next is asked for: an iterator that
  // never ends is refused for the options it gives, by the work limit or by
  // the ceiling, whichever comes first.
  for (py::handle element : options) append(element, workPrices::optionIterated);
  return joined;
}

}  // namespace vexor
