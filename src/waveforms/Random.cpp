#include "waveforms/Random.h"

#include "foundation/Exception.h"

#include <sys/random.h>

#include <cerrno>

namespace vexor {

// One system call, not a stream opened on /dev/urandom: a seeding in an
// unrolled loop took 26 us that way. Eight bytes of the system's source
// never block once it is initialised, and a signal cannot cut them short.
void Random::seedRandom() {
  uint64_t value = 0;
  ssize_t got = 0;
  do {
    got = getrandom(&value, sizeof value, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof value)) {
    VX_THROW(Exception("cannot read the system random source /dev/urandom"));
  }
  engine_.seed(value);
}

}  // namespace vexor
