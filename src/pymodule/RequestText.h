#pragma once
// The request's texts as the module makes them of the caller's objects,
// object by object: each object's reading charged before it is read, and
// the total so far compared with the limits at each, so that a walk over
// many objects stops at the first one past a limit.

#include "driver/CompileKadl.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace vexor {

// Throws the budget's refusal when reading the request's texts of these
// sizes would pass the work limit, at the prices the native entry charges
// for them (their characters and the options' lines): cheap enough for
// each object of a walk, where expectRequestText looks at the memory too.
void expectRequestWork(const RequestTextSizes& sizes);

// Room for `more` bytes at the end of `text`, which grows by half again at
// least: the larger block is refused (expectRequestText, with the sizes of
// the request's texts so far) before it is taken, while the smaller is
// still held. The sizes' work is compared even when the text has room.
void reserveRequestText(std::string& text, std::uint64_t more, const RequestTextSizes& sizes);

// The work of reading a text's characters one by one (for their UTF-8
// length, their surrogates, their newlines) and again to encode them: none
// for a text whose size its object tells (bytes, ASCII), which the
// request's characters are priced for.
std::uint64_t characterReadingWork(pybind11::handle text);

// The options as one text: a text as it is, any other object iterated and
// each element followed by a newline, refused through this thread's meter
// as it is read, beside a device type of `devtypeBytes`.
std::string optionsText(const pybind11::object& options, std::uint64_t devtypeBytes);

}  // namespace vexor
