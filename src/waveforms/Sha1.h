#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexor {

// SHA-1 digest (FIPS 180) of a byte stream fed in pieces. The one place that
// knows which digest implementation is used.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  // Adds bytes to the digest; beyond 2^61 bytes it throws std::runtime_error
  // "sha1 too many bytes".
  void update(const void* data, std::size_t size);
  // Finishes the digest: words h0..h4, h0 being the first four digest bytes
  // read big-endian. Call once.
  std::array<uint32_t, 5> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexor
