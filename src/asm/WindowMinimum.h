#pragma once
// The smallest value of the windows that contain each asked point, for all
// points at once: windows hang on the nodes of a tree over `first`; walking
// it lowers a tree over `last` by a node's windows and undoes that on the way
// back, so a point sees exactly the windows over its `first`. Both trees
// span only the coordinates that are asked. O((w + p) log^2).
//
// Both trees are complete, their leaves padded up to a power of two, so that
// a window's nodes and a point's ancestors are found by index arithmetic
// from the leaves up rather than by a descent from the root; and the
// windows and questions wait in two flat lists, laid out by node once all
// have come, rather than in a list of their own per node.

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
  WindowMinimum(std::vector<int> firsts, std::vector<int> lasts);

  // All windows come before the first question.
  void add(const Window& window);
  // `answer` receives the smallest value over (first, last), both among the
  // asked coordinates; it stays as it is when no window holds the point.
  void ask(int first, int last, int* answer);
  // The same, the point given by the indices of its coordinates among the
  // asked ones.
  void askAt(int firstIndex, int lastIndex, int* answer) {
    if (!windows_.empty()) questions_.push_back({firstIndex, lastIndex, answer});
  }
  void run();

 private:
  static constexpr int none = std::numeric_limits<int>::max();
  // In coordinate indices, the upper bounds exclusive.
  struct Placed {
    int firstBegin, firstEnd, lastBegin, lastEnd, value;
  };
  struct Question {
    int first;
    int last;
    int* answer;
  };

  void walk(std::size_t node);
  void lower(const Placed& window);
  int lowestAt(int last) const;

  std::vector<int> firsts_;
  std::vector<int> lasts_;
  std::size_t firstLeaves_;  // leaves of the tree over `first`, a power of two
  std::size_t lastLeaves_;   // the same over `last`
  std::vector<Placed> windows_;
  std::vector<Question> questions_;

  // Made by run(): per node of the first tree, its windows and, at the
  // leaves, its questions, each as a stretch of one flat list.
  std::vector<int> hungFrom_;         // by node, and one past the last
  std::vector<int> hung_;             // window indices, node after node
  std::vector<int> askedFrom_;        // by leaf, and one past the last
  std::vector<Question> asked_;       // leaf after leaf
  std::vector<int> lowest_;           // by node of the last tree
  std::vector<std::pair<std::size_t, int>> undo_;
};

}  // namespace vexor
