#include "asm/WindowMinimum.h"

#include <algorithm>
#include <bit>

namespace vexor {
namespace {

// The indices of the sorted coordinates within from..to: [begin, end).
std::pair<int, int> indicesWithin(const std::vector<int>& coordinates, int from, int to) {
  const auto begin = std::lower_bound(coordinates.begin(), coordinates.end(), from);
  const auto end = std::upper_bound(begin, coordinates.end(), to);
  return {static_cast<int>(begin - coordinates.begin()), static_cast<int>(end - coordinates.begin())};
}

// The index of a coordinate known to be among the sorted ones.
int indexOf(const std::vector<int>& coordinates, int value) {
  return static_cast<int>(std::lower_bound(coordinates.begin(), coordinates.end(), value) -
                          coordinates.begin());
}

// Calls visit(node) for the nodes of a complete tree with `leaves` leaves
// that together cover the leaves [begin, end) exactly.
template <typename Visit>
void coveringNodes(std::size_t leaves, int begin, int end, Visit visit) {
  for (std::size_t lo = leaves + static_cast<std::size_t>(begin),
                   hi = leaves + static_cast<std::size_t>(end);
       lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) visit(lo++);
    if (hi & 1) visit(--hi);
  }
}

// A stretch per key, keys 0..keys-1, laid out key after key in `out`:
// `from[k]` is where key k's stretch starts, `from[keys]` the end.
template <typename T, typename Key>
void layOut(const std::vector<T>& items, std::size_t keys, Key key, std::vector<int>& from,
            std::vector<T>& out) {
  from.assign(keys + 1, 0);
  for (const T& item : items) ++from[key(item) + 1];
  for (std::size_t k = 1; k <= keys; ++k) from[k] += from[k - 1];
  std::vector<int> next(from.begin(), from.end() - 1);
  out.resize(items.size());
  for (const T& item : items) out[static_cast<std::size_t>(next[key(item)]++)] = item;
}

}  // namespace

WindowMinimum::WindowMinimum(std::vector<int> firsts, std::vector<int> lasts)
    : firsts_(std::move(firsts)),
      lasts_(std::move(lasts)),
      firstLeaves_(std::bit_ceil(std::max<std::size_t>(firsts_.size(), 1))),
      lastLeaves_(std::bit_ceil(std::max<std::size_t>(lasts_.size(), 1))) {}

void WindowMinimum::add(const Window& window) {
  // A window over no asked first coordinate is done with after one search.
  const auto [firstBegin, firstEnd] = indicesWithin(firsts_, window.firstFrom, window.firstTo);
  if (firstBegin >= firstEnd) return;
  const auto [lastBegin, lastEnd] = indicesWithin(lasts_, window.lastFrom, window.lastTo);
  if (lastBegin >= lastEnd) return;
  windows_.push_back({firstBegin, firstEnd, lastBegin, lastEnd, window.value});
}

// Without windows nothing can answer a question: it is not kept.
void WindowMinimum::ask(int first, int last, int* answer) {
  if (!windows_.empty()) askAt(indexOf(firsts_, first), indexOf(lasts_, last), answer);
}

void WindowMinimum::run() {
  if (windows_.empty() || questions_.empty()) return;
  std::vector<std::pair<std::size_t, int>> placed;  // (node, window index)
  for (std::size_t w = 0; w < windows_.size(); ++w) {
    coveringNodes(firstLeaves_, windows_[w].firstBegin, windows_[w].firstEnd,
                  [&placed, w](std::size_t node) { placed.emplace_back(node, static_cast<int>(w)); });
  }
  std::vector<std::pair<std::size_t, int>> byNode;
  layOut(placed, 2 * firstLeaves_, [](const auto& p) { return p.first; }, hungFrom_, byNode);
  hung_.resize(byNode.size());
  for (std::size_t k = 0; k < byNode.size(); ++k) hung_[k] = byNode[k].second;
  layOut(questions_, firstLeaves_,
         [](const Question& q) { return static_cast<std::size_t>(q.first); }, askedFrom_, asked_);
  lowest_.assign(2 * lastLeaves_, none);
  walk(1);
}

// The node's windows lower the last tree for the questions below it; a
// subtree without questions is passed by.
void WindowMinimum::walk(std::size_t node) {
  const int height = std::countl_zero(node) - std::countl_zero(firstLeaves_);
  const std::size_t begin = (node << height) - firstLeaves_;
  const std::size_t end = begin + (std::size_t{1} << height);
  if (askedFrom_[std::min(end, firstLeaves_)] == askedFrom_[begin]) return;
  const std::size_t mark = undo_.size();
  for (int k = hungFrom_[node]; k < hungFrom_[node + 1]; ++k) {
    lower(windows_[static_cast<std::size_t>(hung_[static_cast<std::size_t>(k)])]);
  }
  if (height == 0) {
    for (int k = askedFrom_[begin]; k < askedFrom_[begin + 1]; ++k) {
      const Question& q = asked_[static_cast<std::size_t>(k)];
      const int value = lowestAt(q.last);
      if (value != none) *q.answer = value;
    }
  } else {
    walk(2 * node);
    walk(2 * node + 1);
  }
  for (; undo_.size() > mark; undo_.pop_back()) lowest_[undo_.back().first] = undo_.back().second;
}

void WindowMinimum::lower(const Placed& window) {
  coveringNodes(lastLeaves_, window.lastBegin, window.lastEnd, [this, &window](std::size_t node) {
    if (window.value < lowest_[node]) {
      undo_.emplace_back(node, lowest_[node]);
      lowest_[node] = window.value;
    }
  });
}

int WindowMinimum::lowestAt(int last) const {
  int result = none;
  for (std::size_t node = lastLeaves_ + static_cast<std::size_t>(last); node >= 1; node /= 2) {
    result = std::min(result, lowest_[node]);
  }
  return result;
}

}  // namespace vexor
