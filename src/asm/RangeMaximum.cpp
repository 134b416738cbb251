/*
 * Finds the largest value over a stretch of sparse positions with a bottom-up segment tree. Leaves
 * n..2n-1 hold the values in position order, and each parent holds its larger child.
 */
#include "asm/RangeMaximum.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vexor {

RangeMaximum::RangeMaximum(std::vector<int> positions, const std::vector<int>& values)
    : positions_(std::move(positions)), tree_(2 * positions_.size(), -1) {
  const std::size_t n = positions_.size();
  for (std::size_t i = 0; i < n; ++i) tree_[n + i] = values[i];
  // Parents are filled from n-1 down to 1, so both children are ready; slot 0 stays -1.
  for (std::size_t i = n; i-- > 1;) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
}

int RangeMaximum::over(int from, int to) const {
  const auto first = std::lower_bound(positions_.begin(), positions_.end(), from);
  // This gives a half-open leaf range: positions {2,5,9} asked from 3 to 9 give leaves 1 and 2.
  const auto last = std::upper_bound(first, positions_.end(), to);
  int result = -1;
  const std::size_t n = positions_.size();
  for (std::size_t lo = n + static_cast<std::size_t>(first - positions_.begin()),
                   hi = n + static_cast<std::size_t>(last - positions_.begin());
       lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) result = std::max(result, tree_[lo++]);
    if (hi & 1) result = std::max(result, tree_[--hi]);
  }
  return result;
}

}  // namespace vexor
