#include "ir/OutOfLineText.h"

namespace vexor {

thread_local std::int64_t OutOfLineText::held_ = 0;

void OutOfLineText::release() noexcept {
  held_ -= static_cast<std::int64_t>(text_->size());
  text_.reset();
}

}  // namespace vexor
