#pragma once
// A vector whose copies share one buffer until one of them is written: the
// samples and markers of a wave are copied whenever a wave record is (the
// back wavetable takes every front wave, assigned waves copy theirs), but
// are written again only rarely. Reading never copies; every writing member
// first gives this vector a buffer of its own when another copy still sees
// the current one. A compilation runs on one thread, so the count of sharers
// needs no further synchronisation than shared_ptr gives.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace vexor {

template <class T>
class SharedVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using Vector = std::vector<T>;
  using const_iterator = typename Vector::const_iterator;
  using iterator = typename Vector::iterator;

  SharedVector() = default;
  SharedVector(Vector&& values) : buffer(std::make_shared<Vector>(std::move(values))) {}
  SharedVector(const Vector& values) : buffer(std::make_shared<Vector>(values)) {}
  SharedVector(std::size_t count, const T& value)
      : buffer(std::make_shared<Vector>(count, value)) {}
  SharedVector(std::initializer_list<T> values) : buffer(std::make_shared<Vector>(values)) {}
  template <class It>
  SharedVector(It first, It last) : buffer(std::make_shared<Vector>(first, last)) {}

  SharedVector& operator=(Vector&& values) {
    buffer = std::make_shared<Vector>(std::move(values));
    return *this;
  }
  SharedVector& operator=(const Vector& values) {
    buffer = std::make_shared<Vector>(values);
    return *this;
  }

  // Reading.
  const Vector& get() const { return buffer ? *buffer : none(); }
  operator const Vector&() const { return get(); }
  std::size_t size() const { return buffer ? buffer->size() : 0; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return buffer ? buffer->capacity() : 0; }
  const T& operator[](std::size_t i) const { return get()[i]; }
  const T* data() const { return get().data(); }
  const_iterator begin() const { return get().begin(); }
  const_iterator end() const { return get().end(); }
  const_iterator cbegin() const { return get().begin(); }
  const_iterator cend() const { return get().end(); }
  const T& front() const { return get().front(); }
  const T& back() const { return get().back(); }
  // Whether both see the same buffer (also when both have none).
  bool sharesWith(const SharedVector& other) const { return buffer == other.buffer; }

  // Writing: the buffer is this vector's own first.
  Vector& edit() {
    if (!buffer) {
      buffer = std::make_shared<Vector>();
    } else if (buffer.use_count() != 1) {
      buffer = std::make_shared<Vector>(*buffer);
    }
    return *buffer;
  }
  T& operator[](std::size_t i) { return edit()[i]; }
  T* data() { return edit().data(); }
  iterator begin() { return edit().begin(); }
  iterator end() { return edit().end(); }
  T& front() { return edit().front(); }
  T& back() { return edit().back(); }
  void reserve(std::size_t n) { edit().reserve(n); }
  void resize(std::size_t n) { edit().resize(n); }
  void resize(std::size_t n, const T& value) { edit().resize(n, value); }
  void assign(std::size_t n, const T& value) { edit().assign(n, value); }
  template <class It>
  void assign(It first, It last) {
    edit().assign(first, last);
  }
  void push_back(const T& value) { edit().push_back(value); }
  void pop_back() { edit().pop_back(); }
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    // The position is taken as an offset: making the buffer this vector's
    // own may move it.
    auto offset = at - get().begin();
    Vector& own = edit();
    return own.insert(own.begin() + offset, first, last);
  }
  void clear() { buffer.reset(); }
  // The values, moved out when no other copy sees them.
  Vector take() && {
    if (!buffer) return {};
    Vector values = buffer.use_count() == 1 ? std::move(*buffer) : *buffer;
    buffer.reset();
    return values;
  }

  friend bool operator==(const SharedVector& a, const SharedVector& b) {
    return a.buffer == b.buffer || a.get() == b.get();
  }
  friend bool operator==(const SharedVector& a, const Vector& b) { return a.get() == b; }

 private:
  static const Vector& none() {
    static const Vector nothing;
    return nothing;
  }

  std::shared_ptr<Vector> buffer;
};

}  // namespace vexor
