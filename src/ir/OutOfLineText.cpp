/*
 * Frees a heap text out of line, away from every owner's destructor.
 */
#include "ir/OutOfLineText.h"

namespace vexor {

void OutOfLineText::release() noexcept { text_.reset(); }

}  // namespace vexor
