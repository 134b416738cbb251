/*
 * Checks ReuseKey, which turns a call's name and arguments into keys. probes gives the call's own
 * key first, then further keys, so that a lookup reaches any stored call whose doubles Value's ==
 * counts as equal. of must still keep apart calls that differ in name, kind, value or number of
 * arguments. probes returns nothing once a call would need more than maxProbes keys.
 */
#include "waveforms/ReuseKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace vexor;

namespace {

// Doubles placed where the grid or the equality tolerance has its edges.
std::vector<double> awkwardDoubles() {
  std::vector<double> xs = {0.0,  -0.0, 1.0, -1.0, 0.5, 0.1, 1.0 - std::ldexp(1.0, -53),
                            std::ldexp(1.0, -41), -std::ldexp(1.0, -41), std::ldexp(3.0, -41),
                            std::numeric_limits<double>::denorm_min(), 1.5, 1e300};
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int64_t> cell(-(int64_t{1} << 40), int64_t{1} << 40);
  for (int i = 0; i < 2000; ++i) {
    xs.push_back(unit(engine));
    // Just beside a cell edge: (k + 1/2) * 2^-40 and a few ulps off it.
    double edge = std::ldexp(static_cast<double>(cell(engine)) + 0.5, -40);
    // (k + 1/2) x 2^-40 equals (2k + 1) x 2^-41; for k = 0 that is 2^-41, the edge that
    // ProbesStayBounded uses.
    xs.push_back(edge);
    xs.push_back(std::nextafter(edge, 2.0));
    xs.push_back(std::nextafter(edge, -2.0));
  }
  return xs;
}

// Doubles beside x: the nearest ones, then steps out to 2^-52 away.
std::vector<double> closeTo(double x) {
  std::vector<double> vs;
  double up = x, down = x;
  for (int i = 0; i < 40; ++i) {
    up = std::nextafter(up, 3.0);
    down = std::nextafter(down, -3.0);
    vs.push_back(up);
    vs.push_back(down);
  }
  for (int k = 1; k <= 16; ++k) {  // out to the tolerance itself
    // At k = 16 the step is 16 x 2^-56 = 2^-52.
    vs.push_back(x + std::ldexp(k, -56));
    vs.push_back(x - std::ldexp(k, -56));
  }
  return vs;
}

TEST(ReuseKeyTest, EveryEqualCallIsFoundUnderAProbeKey) {
  long checked = 0;
  for (double x : awkwardDoubles()) {
    auto probes = ReuseKey::probes("sine", {Value(8), Value(x)});
    ASSERT_TRUE(probes);
    EXPECT_EQ(probes->front(), ReuseKey::of("sine", {Value(8), Value(x)}));
    for (double v : closeTo(x)) {
      // Only neighbours that == accepts place any requirement on the probes.
      if (!(Value(v) == Value(x))) continue;
      ++checked;
      auto stored = ReuseKey::of("sine", {Value(8), Value(v)});
      EXPECT_NE(std::find(probes->begin(), probes->end(), stored), probes->end())
          << std::hexfloat << x << " " << v;
    }
  }
  // This keeps the test from passing when almost no neighbour compares equal.
  EXPECT_GT(checked, 10000);
}

TEST(ReuseKeyTest, CallsThatDifferOutsideDoublesHaveDifferentKeys) {
  // The list includes an int and a double of the same value, and strings split at different
  // places; none of these may collide.
  const std::vector<std::pair<std::string, std::vector<Value>>> calls = {
      {"sine", {Value(8)}},
      {"cosine", {Value(8)}},
      {"sine", {Value(9)}},
      {"sine", {Value(8.0)}},
      {"sine", {Value(true)}},
      {"sine", {Value(8), Value(8)}},
      {"sine", {}},
      {"join", {Value("ab"), Value("c")}},
      {"join", {Value("a"), Value("bc")}},
      {"sine", {Value(0.5)}},
      {"sine", {Value(1.5)}},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    for (std::size_t j = i + 1; j < calls.size(); ++j) {
      EXPECT_NE(ReuseKey::of(calls[i].first, calls[i].second),
                ReuseKey::of(calls[j].first, calls[j].second))
          << i << " " << j;
    }
  }
}

TEST(ReuseKeyTest, ProbesStayBounded) {
  const double edge = std::ldexp(1.0, -41);  // exactly on a cell edge
  std::vector<Value> args(6, Value(edge));
  auto probes = ReuseKey::probes("vect", args);
  ASSERT_TRUE(probes);
  // Six arguments on edges fill the probe list exactly, and a seventh makes probes return nothing.
  EXPECT_EQ(probes->size(), ReuseKey::maxProbes);
  args.push_back(Value(edge));
  EXPECT_FALSE(ReuseKey::probes("vect", args));
  // Arguments that sit off every edge need only the call's own key.
  EXPECT_EQ(ReuseKey::probes("vect", {Value(0.0), Value(0.25), Value(2.0)})->size(), 1u);
}

}  // namespace
