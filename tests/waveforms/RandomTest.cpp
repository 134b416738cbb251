#include "waveforms/Random.h"

#include <gtest/gtest.h>

#include <random>

namespace vexor {
namespace {

TEST(RandomTest, StartsAndReseedsWithTheDefaultSeed) {
  std::mt19937_64 reference(5489);
  Random random;
  const auto first = random();
  EXPECT_EQ(first, reference());
  (void)random();
  random.seed();
  EXPECT_EQ(random(), first);
  // The standard's check value: the 10000th draw of a default-seeded engine.
  random.seed();
  random.engine().discard(9999);
  EXPECT_EQ(random(), 9981545732273789042ULL);
}

TEST(RandomTest, SeedRandomLeavesTheDefaultStream) {
  Random random;
  random.seedRandom();
  Random fresh;
  // Two equal first draws would need the system source to hand out 5489.
  EXPECT_NE(random(), fresh());
}

TEST(RandomTest, WorksWithStandardDistributions) {
  Random random;
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const double x = uniform(random);
  EXPECT_GE(x, 0.0);
  EXPECT_LT(x, 1.0);
}

}  // namespace
}  // namespace vexor
