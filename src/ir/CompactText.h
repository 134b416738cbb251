#pragma once
// A text of the size of one pointer: the label and comment of an instruction
// record, which are nearly always empty. An empty text owns nothing, so the
// record moves by copying a pointer and is destroyed without a call, where a
// std::string would copy its short-string buffer at every move. A non-empty
// text lives in a std::string of its own, which readers get as such.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {

class CompactText {
 public:
  CompactText() noexcept = default;
  CompactText(const std::string& text) { assign(text); }        // NOLINT: converts on purpose
  CompactText(std::string&& text) { assign(std::move(text)); }  // NOLINT: converts on purpose
  CompactText(const char* text) { assign(std::string_view(text)); }  // NOLINT: converts on purpose
  CompactText(std::string_view text) { assign(text); }          // NOLINT: converts on purpose

  CompactText(const CompactText& other)
      : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  CompactText(CompactText&&) noexcept = default;
  CompactText& operator=(const CompactText& other) {
    if (this != &other) assign(other.str());
    return *this;
  }
  CompactText& operator=(CompactText&&) noexcept = default;
  CompactText& operator=(const std::string& text) { assign(text); return *this; }
  CompactText& operator=(std::string&& text) { assign(std::move(text)); return *this; }
  CompactText& operator=(const char* text) { assign(std::string_view(text)); return *this; }
  CompactText& operator=(std::string_view text) { assign(text); return *this; }
  ~CompactText() = default;

  // The text; one shared empty string when there is none.
  const std::string& str() const noexcept { return text_ ? *text_ : none(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT: reads as a string
  operator std::string_view() const noexcept { return str(); }     // NOLINT: reads as a string

  bool empty() const noexcept { return !text_; }
  std::size_t size() const noexcept { return text_ ? text_->size() : 0; }
  const char* c_str() const noexcept { return str().c_str(); }
  void clear() noexcept { text_.reset(); }

  CompactText& operator+=(std::string_view more) {
    if (more.empty()) return *this;
    if (text_) {
      *text_ += more;
    } else {
      text_ = std::make_unique<std::string>(more);
    }
    return *this;
  }

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
    return a.str() == b.str();
  }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const CompactText& a, const char* b) noexcept { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const CompactText& text) {
    return out << text.str();
  }

 private:
  // Empty text is kept as no string at all: empty() is then the null test.
  template <typename Text>
  void assign(Text&& text) {
    if (std::string_view(text).empty()) {
      text_.reset();
    } else if (text_) {
      *text_ = std::forward<Text>(text);
    } else {
      text_ = std::make_unique<std::string>(std::forward<Text>(text));
    }
  }
  static const std::string& none() noexcept;

  std::unique_ptr<std::string> text_;
};

}  // namespace vexor
