/*
 * Hides the library's SHA-1 state behind a pointer to a private struct, so only this file includes
 * it; update streams bytes in and finish copies out the five digest words.
 */
#include "waveforms/Sha1.h"

#include <boost/uuid/detail/sha1.hpp>

namespace vexor {

struct Sha1::Impl {
  boost::uuids::detail::sha1 digest;
};

Sha1::Sha1() : impl_(std::make_unique<Impl>()) {}

Sha1::~Sha1() = default;

void Sha1::update(const void* data, std::size_t size) {
  impl_->digest.process_bytes(data, size);
}

std::array<uint32_t, 5> Sha1::finish() {
  boost::uuids::detail::sha1::digest_type words;
  impl_->digest.get_digest(words);
  std::array<uint32_t, 5> result;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // Each library word is cast to uint32_t, since a SHA-1 digest word holds 32 bits.
    result[i] = static_cast<uint32_t>(words[i]);
  }
  return result;
}

}  // namespace vexor
