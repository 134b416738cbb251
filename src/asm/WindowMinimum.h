#pragma once
// The smallest value of the windows that contain each asked point, for all
// points at once: windows hang on the nodes of a tree over `first`; walking
// it lowers a tree over `last` by a node's windows and undoes that on the way
// back, so a point sees exactly the windows over its `first`. Both trees
// span only the coordinates that are asked. O((w + p) log^2).

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace vexor {

// One rectangle of (first, last) pairs, both bounds inclusive, and the value
// it offers to the ranges whose ends lie in it.
struct Window {
  int firstFrom, firstTo, lastFrom, lastTo, value;
};

class WindowMinimum {
 public:
  // The sorted distinct coordinates of the points that will be asked.
  WindowMinimum(std::vector<int> firsts, std::vector<int> lasts)
      : firsts_(std::move(firsts)), lasts_(std::move(lasts)) {}

  // All windows come before the first question.
  void add(const Window& window);
  // `answer` receives the smallest value over (first, last), both among the
  // asked coordinates; it stays as it is when no window holds the point.
  void ask(int first, int last, int* answer);
  void run();

 private:
  static constexpr int none = std::numeric_limits<int>::max();
  struct Question {
    int last;
    int* answer;
  };

  int firstSize() const { return static_cast<int>(firsts_.size()); }
  int lastSize() const { return static_cast<int>(lasts_.size()); }

  // Windows here are in coordinate indices.
  void hang(std::size_t node, int lo, int hi, const Window& window);
  void lower(std::size_t node, int lo, int hi, const Window& window);
  int lowestAt(int last) const;
  void walk(std::size_t node, int lo, int hi);

  std::vector<int> firsts_;
  std::vector<int> lasts_;
  bool empty_ = true;
  std::vector<std::vector<Window>> hung_;
  std::vector<int> lowest_;
  std::vector<std::vector<Question>> asked_;
  std::vector<std::pair<std::size_t, int>> undo_;
};

}  // namespace vexor
