#include "asm/WindowMinimum.h"

#include <algorithm>

namespace vexor {
namespace {

// The indices of the sorted coordinates within from..to: [begin, end).
std::pair<int, int> indicesWithin(const std::vector<int>& coordinates, int from, int to) {
  const auto begin = std::lower_bound(coordinates.begin(), coordinates.end(), from);
  const auto end = std::upper_bound(begin, coordinates.end(), to);
  return {static_cast<int>(begin - coordinates.begin()), static_cast<int>(end - coordinates.begin())};
}

}  // namespace

void WindowMinimum::add(const Window& window) {
  // A window over no asked first coordinate is done with after one search.
  const auto [firstBegin, firstEnd] = indicesWithin(firsts_, window.firstFrom, window.firstTo);
  if (firstBegin >= firstEnd) return;
  const auto [lastBegin, lastEnd] = indicesWithin(lasts_, window.lastFrom, window.lastTo);
  if (lastBegin >= lastEnd) return;
  if (empty_) {  // the trees are made only when some window needs them
    hung_.resize(4 * firsts_.size());
    lowest_.assign(4 * lasts_.size(), none);
    asked_.resize(firsts_.size());
    empty_ = false;
  }
  hang(1, 0, firstSize() - 1, {firstBegin, firstEnd - 1, lastBegin, lastEnd - 1, window.value});
}

void WindowMinimum::ask(int first, int last, int* answer) {
  if (empty_) return;
  const auto firstIndex = indicesWithin(firsts_, first, first).first;
  const auto lastIndex = indicesWithin(lasts_, last, last).first;
  asked_[static_cast<std::size_t>(firstIndex)].push_back({lastIndex, answer});
}

void WindowMinimum::run() {
  if (!empty_) walk(1, 0, firstSize() - 1);
}

void WindowMinimum::hang(std::size_t node, int lo, int hi, const Window& window) {
  if (window.firstTo < lo || hi < window.firstFrom) return;
  if (window.firstFrom <= lo && hi <= window.firstTo) {
    hung_[node].push_back(window);
    return;
  }
  const int mid = lo + (hi - lo) / 2;
  hang(2 * node, lo, mid, window);
  hang(2 * node + 1, mid + 1, hi, window);
}

void WindowMinimum::lower(std::size_t node, int lo, int hi, const Window& window) {
  if (window.lastTo < lo || hi < window.lastFrom) return;
  if (window.lastFrom <= lo && hi <= window.lastTo) {
    if (window.value < lowest_[node]) {
      undo_.emplace_back(node, lowest_[node]);
      lowest_[node] = window.value;
    }
    return;
  }
  const int mid = lo + (hi - lo) / 2;
  lower(2 * node, lo, mid, window);
  lower(2 * node + 1, mid + 1, hi, window);
}

int WindowMinimum::lowestAt(int last) const {
  int result = none;
  std::size_t node = 1;
  int lo = 0;
  int hi = lastSize() - 1;
  while (true) {
    result = std::min(result, lowest_[node]);
    if (lo == hi) return result;
    const int mid = lo + (hi - lo) / 2;
    node *= 2;
    if (last <= mid) {
      hi = mid;
    } else {
      lo = mid + 1;
      ++node;
    }
  }
}

void WindowMinimum::walk(std::size_t node, int lo, int hi) {
  const std::size_t mark = undo_.size();
  for (const Window& window : hung_[node]) lower(1, 0, lastSize() - 1, window);
  if (lo == hi) {
    for (const Question& q : asked_[static_cast<std::size_t>(lo)]) {
      const int value = lowestAt(q.last);
      if (value != none) *q.answer = value;
    }
  } else {
    const int mid = lo + (hi - lo) / 2;
    walk(2 * node, lo, mid);
    walk(2 * node + 1, mid + 1, hi);
  }
  for (; undo_.size() > mark; undo_.pop_back()) lowest_[undo_.back().first] = undo_.back().second;
}

}  // namespace vexor
