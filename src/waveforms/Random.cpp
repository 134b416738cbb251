#include "waveforms/Random.h"

#include "foundation/Exception.h"

#include <fstream>

namespace vexor {

void Random::seedRandom() {
  std::ifstream source("/dev/urandom", std::ios::binary);
  uint64_t value = 0;
  if (!source.read(reinterpret_cast<char*>(&value), sizeof value)) {
    VX_THROW(Exception("cannot read the system random source /dev/urandom"));
  }
  engine_.seed(value);
}

}  // namespace vexor
