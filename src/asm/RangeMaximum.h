#pragma once
// The largest value at the positions of a stretch, over a few valued
// positions (the rest count as -1): a tree over the valued ones alone.

#include <vector>

namespace vexor {

class RangeMaximum {
 public:
  // Positions ascending, one value per position.
  RangeMaximum(std::vector<int> positions, const std::vector<int>& values);
  // The largest value at positions from..to (inclusive); -1 when none.
  int over(int from, int to) const;

 private:
  std::vector<int> positions_;
  std::vector<int> tree_;
};

}  // namespace vexor
