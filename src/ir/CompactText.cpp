#include "ir/CompactText.h"

namespace vexor {
namespace {

// Namespace scope rather than a local static: reading it needs no guard.
const std::string kNoText;

}  // namespace

const std::string& CompactText::none() noexcept { return kNoText; }

}  // namespace vexor
