#include "asm/WindowMinimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vexor {
namespace {

struct Point {
  int first, last;
  int answer = -1;
};

std::vector<int> sortedDistinct(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Asks every point at once; unanswered points keep -1.
void askAll(const std::vector<Window>& windows, std::vector<Point>& points) {
  std::vector<int> firsts;
  std::vector<int> lasts;
  for (const Point& p : points) {
    firsts.push_back(p.first);
    lasts.push_back(p.last);
  }
  WindowMinimum minimum(sortedDistinct(firsts), sortedDistinct(lasts));
  for (const Window& w : windows) minimum.add(w);
  for (Point& p : points) minimum.ask(p.first, p.last, &p.answer);
  minimum.run();
}

int smallestHolding(const std::vector<Window>& windows, const Point& p) {
  int best = -1;
  for (const Window& w : windows) {
    if (p.first < w.firstFrom || p.first > w.firstTo || p.last < w.lastFrom || p.last > w.lastTo) {
      continue;
    }
    if (best == -1 || w.value < best) best = w.value;
  }
  return best;
}

TEST(WindowMinimumTest, SmallestHoldingWindowAnswersOthersKeepTheirAnswer) {
  std::vector<Point> points = {{1, 5}, {2, 9}, {4, 4}};
  askAll({{0, 1, 5, 6, 30}, {0, 2, 0, 9, 20}, {2, 2, 9, 9, 10}, {7, 8, 0, 9, 0}}, points);
  EXPECT_EQ(points[0].answer, 20);  // both windows hold it; the smaller wins
  EXPECT_EQ(points[1].answer, 10);
  EXPECT_EQ(points[2].answer, -1);  // no window
  std::vector<Point> none = {{3, 3}};
  askAll({}, none);
  EXPECT_EQ(none[0].answer, -1);
}

// Random windows and points agree with a search over every window.
// Random windows and points agree with a search over every window, over
// coordinate spans from a single value to some hundred (trees of one leaf,
// of a power of two and of one leaf past it).
TEST(WindowMinimumTest, AgreesWithASearchOverEveryWindow) {
  std::mt19937 random(11);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (const int span : {1, 2, 5, 17, 50, 129, 300}) {
    std::vector<Window> windows;
    for (int k = 0, count = 1 + below(2 * span); k < count; ++k) {
      const int firstFrom = below(span);
      const int lastFrom = below(span);
      windows.push_back({firstFrom, firstFrom + below(1 + span / 4), lastFrom, lastFrom + below(1 + span / 4),
                         below(1000)});
    }
    std::vector<Point> points;
    for (int k = 0, count = 1 + below(6 * span); k < count; ++k) {
      points.push_back({below(span + 2), below(span + 2)});
    }
    askAll(windows, points);
    for (const Point& p : points) {
      EXPECT_EQ(p.answer, smallestHolding(windows, p)) << "span " << span << ": " << p.first << ", " << p.last;
    }
  }
}

}  // namespace
}  // namespace vexor
