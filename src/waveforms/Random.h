#pragma once
// The pseudo-random engine of a compilation: a 64-bit Mersenne twister. Each
// compiling thread owns one (GlobalResources::randomEngine()); a new
// compilation restarts it from the default seed so generated noise is
// reproducible.

#include <cstdint>
#include <random>

namespace vexor {

class Random {
 public:
  using result_type = std::mt19937_64::result_type;
  static constexpr result_type defaultSeed = 5489;

  Random() : engine_(defaultSeed) {}

  // Restarts the stream from the given seed (the engine's standard seeding).
  void seed(result_type value = defaultSeed) { engine_.seed(value); }
  // Restarts the stream from one 64-bit draw of the system random source.
  void seedRandom();

  // Usable wherever the standard library wants a uniform random bit generator.
  static constexpr result_type min() { return std::mt19937_64::min(); }
  static constexpr result_type max() { return std::mt19937_64::max(); }
  result_type operator()() { return engine_(); }

  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace vexor
