#pragma once
// A text that is mostly absent: the comment of an instruction record, which
// only a listing with source lines or a list read back from text has, and
// the name of a label operand, which only msg and err lines have. The owner
// holds one pointer, null while the text is empty, and a text lives in a
// std::string of its own on the heap: every record is smaller by the room a
// text held in place would take. Readers get a std::string_view. The pointer
// stays valid at any address, so an owner may be relocated as plain bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {

class OutOfLineText {
 public:
  OutOfLineText() noexcept = default;
  OutOfLineText(std::string text) { assign(std::move(text)); }              // NOLINT: converts on purpose
  OutOfLineText(std::string_view text) { assign(std::string(text)); }       // NOLINT: converts on purpose
  OutOfLineText(const char* text) : OutOfLineText(std::string_view(text)) {}  // NOLINT: converts on purpose
  // An empty text copies as a null pointer, with no string made on the way.
  OutOfLineText(const OutOfLineText& other)
      : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  OutOfLineText(OutOfLineText&&) noexcept = default;
  OutOfLineText& operator=(const OutOfLineText& other) {
    if (this != &other) *this = OutOfLineText(other);
    return *this;
  }
  OutOfLineText& operator=(OutOfLineText&& other) noexcept {
    if (this != &other) {
      clear();
      text_ = std::move(other.text_);
    }
    return *this;
  }
  OutOfLineText& operator=(std::string text) { assign(std::move(text)); return *this; }
  OutOfLineText& operator=(std::string_view text) { assign(std::string(text)); return *this; }
  OutOfLineText& operator=(const char* text) { assign(std::string(text)); return *this; }
  ~OutOfLineText() { clear(); }

  std::string_view str() const noexcept { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator std::string_view() const noexcept { return str(); }  // NOLINT: reads as a string

  bool empty() const noexcept { return !text_; }
  std::size_t size() const noexcept { return text_ ? text_->size() : 0; }
  void clear() noexcept {
    if (text_) [[unlikely]] release();
  }

  friend bool operator==(const OutOfLineText& a, const OutOfLineText& b) noexcept {
    return a.str() == b.str();
  }
  friend bool operator==(const OutOfLineText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const OutOfLineText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const OutOfLineText& a, const char* b) noexcept { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const OutOfLineText& text) {
    return out << text.str();
  }

 private:
  // Frees the text; out of line, so that the destructor of an owner without
  // text (nearly every one) stays one test.
  void release() noexcept;
  // An empty text takes no room, so that empty() is one test.
  void assign(std::string&& text) {
    if (text.empty()) {
      clear();
    } else if (text_) {
      *text_ = std::move(text);
    } else {
      text_ = std::make_unique<std::string>(std::move(text));
    }
  }

  std::unique_ptr<std::string> text_;
};

}  // namespace vexor
