#pragma once
// A text of the size of two pointers: the label of an instruction record.
// Nearly all are empty or short generated names ("if12_false",
// "else_end_34"), which are held in the object itself: making, moving and
// dropping one then neither allocates nor frees. A longer text lives in a
// std::string of its own on the heap, which a move hands over. Readers get a
// std::string_view.
//
// Both forms keep no pointer into the object, so a text may be relocated as
// plain bytes.

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vexor {

class CompactText {
 public:
  // The longest text held in place; one byte more ends it with a NUL for
  // c_str(), and the last byte tells the form.
  static constexpr std::size_t kInlineCapacity = 14;

  CompactText() noexcept = default;
  CompactText(const std::string& text) { assign(std::string_view(text)); }  // NOLINT: converts on purpose
  CompactText(std::string&& text) { assign(std::move(text)); }              // NOLINT: converts on purpose
  CompactText(const char* text) { assign(std::string_view(text)); }         // NOLINT: converts on purpose
  CompactText(std::string_view text) { assign(text); }                      // NOLINT: converts on purpose

  // A text in place copies as plain bytes; only one on the heap allocates.
  CompactText(const CompactText& other) {
    if (other.onHeap()) {
      setHeap(new std::string(*other.heap()));
    } else {
      std::memcpy(bytes_, other.bytes_, kBytes);
    }
  }
  CompactText(CompactText&& other) noexcept { take(other); }
  CompactText& operator=(const CompactText& other) {
    if (this == &other) return *this;
    if (!onHeap() && !other.onHeap()) {
      std::memcpy(bytes_, other.bytes_, kBytes);
    } else {
      assign(other.str());
    }
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  CompactText& operator=(const std::string& text) { assign(std::string_view(text)); return *this; }
  CompactText& operator=(std::string&& text) { assign(std::move(text)); return *this; }
  CompactText& operator=(const char* text) { assign(std::string_view(text)); return *this; }
  CompactText& operator=(std::string_view text) { assign(text); return *this; }
  ~CompactText() { release(); }

  std::string_view str() const noexcept {
    return onHeap() ? std::string_view(*heap()) : std::string_view(bytes_, inlineSize());
  }
  operator std::string_view() const noexcept { return str(); }  // NOLINT: reads as a string

  bool empty() const noexcept { return tag() == 0; }
  std::size_t size() const noexcept { return onHeap() ? heap()->size() : inlineSize(); }
  const char* c_str() const noexcept { return onHeap() ? heap()->c_str() : bytes_; }
  void clear() noexcept {
    release();
    setEmpty();
  }

  CompactText& operator+=(std::string_view more);

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
    return a.str() == b.str();
  }
  friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const CompactText& a, const char* b) noexcept { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const CompactText& text) {
    return out << text.str();
  }

 private:
  static constexpr std::size_t kBytes = 2 * sizeof(void*);
  static constexpr std::size_t kTagAt = kBytes - 1;
  // The tag of a text on the heap; a text in place has its length there.
  static constexpr unsigned char kOnHeap = 0xFF;
  static_assert(kInlineCapacity < kTagAt && kInlineCapacity < kOnHeap);

  unsigned char tag() const noexcept { return static_cast<unsigned char>(bytes_[kTagAt]); }
  bool onHeap() const noexcept { return tag() == kOnHeap; }
  std::size_t inlineSize() const noexcept { return tag(); }
  std::string* heap() const noexcept {
    std::string* text;
    std::memcpy(&text, bytes_, sizeof text);
    return text;
  }
  void setEmpty() noexcept {
    bytes_[0] = '\0';
    bytes_[kTagAt] = 0;
  }
  // Keeps the text in place: the characters, the closing NUL and the length.
  // The text may overlap what is held.
  void setInline(std::string_view text) noexcept {
    std::memmove(bytes_, text.data(), text.size());
    bytes_[text.size()] = '\0';
    bytes_[kTagAt] = static_cast<char>(text.size());
  }
  void setHeap(std::string* text) noexcept {
    std::memcpy(bytes_, &text, sizeof text);
    bytes_[kTagAt] = static_cast<char>(kOnHeap);
  }
  void release() noexcept {
    if (onHeap()) delete heap();
  }
  // Takes the other text's bytes, leaving it empty; this one holds nothing.
  void take(CompactText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, kBytes);
    other.setEmpty();
  }

  void assign(std::string_view text);
  void assign(std::string&& text);

  alignas(void*) char bytes_[kBytes] = {};
};

}  // namespace vexor
