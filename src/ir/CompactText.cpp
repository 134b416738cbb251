#include "ir/CompactText.h"

namespace vexor {

// The text may be a view of this one's own characters: what is held goes
// only after the new text has been copied.
void CompactText::assign(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    std::string* const old = onHeap() ? heap() : nullptr;
    setInline(text);
    delete old;
  } else if (onHeap()) {
    heap()->assign(text.data(), text.size());
  } else {
    setHeap(new std::string(text));
  }
}

void CompactText::assign(std::string&& text) {
  if (text.size() <= kInlineCapacity) {
    assign(std::string_view(text));
  } else if (onHeap()) {
    *heap() = std::move(text);
  } else {
    setHeap(new std::string(std::move(text)));
  }
}

CompactText& CompactText::operator+=(std::string_view more) {
  if (more.empty()) return *this;
  if (onHeap()) {
    heap()->append(more);
    return *this;
  }
  const std::size_t held = inlineSize();
  const std::size_t total = held + more.size();
  if (total <= kInlineCapacity) {
    std::memmove(bytes_ + held, more.data(), more.size());
    bytes_[total] = '\0';
    bytes_[kTagAt] = static_cast<char>(total);
    return *this;
  }
  auto* const text = new std::string();
  text->reserve(total);
  text->append(bytes_, held).append(more);
  setHeap(text);
  return *this;
}

}  // namespace vexor
