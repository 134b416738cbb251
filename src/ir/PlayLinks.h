#pragma once
// The plays a load node serves. Nearly every load serves one play, and the
// planner makes a load for every play: one link is held in the node itself,
// and only a load serving more takes memory of its own for the list, where
// a vector would cost an allocation and a release per load.

#include "foundation/Exception.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

class Node;

class PlayLinks {
 public:
  using value_type = std::weak_ptr<Node>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using size_type = std::size_t;

  PlayLinks() = default;
  PlayLinks(std::initializer_list<value_type> links) {  // NOLINT: a list of links is links
    for (const value_type& link : links) push_back(link);
  }
  PlayLinks(const PlayLinks&) = default;
  PlayLinks& operator=(const PlayLinks&) = default;
  PlayLinks(PlayLinks&& other) noexcept
      : inline_(std::move(other.inline_)), heap_(std::move(other.heap_)),
        size_(std::exchange(other.size_, 0)) {
    other.heap_.clear();
  }
  PlayLinks& operator=(PlayLinks&& other) noexcept {
    if (this != &other) {
      inline_ = std::move(other.inline_);
      heap_ = std::move(other.heap_);
      other.heap_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~PlayLinks() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The links lie in the node while there is one, on the heap from the
  // second on: the heap list, once made, holds all of them.
  iterator begin() { return heap_.empty() ? &inline_ : heap_.data(); }
  iterator end() { return begin() + size_; }
  const_iterator begin() const { return heap_.empty() ? &inline_ : heap_.data(); }
  const_iterator end() const { return begin() + size_; }

  value_type& operator[](std::size_t i) { return begin()[i]; }
  const value_type& operator[](std::size_t i) const { return begin()[i]; }
  value_type& front() { return *begin(); }
  const value_type& front() const { return *begin(); }
  const value_type& at(std::size_t i) const {
    if (i >= size_) {
      VX_THROW(std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(i) +
                                 ") >= this->size() (which is " + std::to_string(size_) + ")"));
    }
    return begin()[i];
  }

  void push_back(value_type link) {
    if (size_ == 0 && heap_.empty()) {
      inline_ = std::move(link);
    } else {
      if (heap_.empty()) {
        heap_.reserve(2);
        heap_.push_back(std::move(inline_));
        inline_.reset();
      }
      heap_.push_back(std::move(link));
    }
    ++size_;
  }

  void clear() {
    inline_.reset();
    heap_.clear();
    size_ = 0;
  }

 private:
  value_type inline_;
  std::vector<value_type> heap_;
  std::size_t size_ = 0;
};

}  // namespace vexor
