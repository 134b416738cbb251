/*
 * Reads the cache index's Boost text archive as the standard text archive does, except that string
 * lengths and collection counts are checked against fixed bounds before anything is sized,
 * throwing std::length_error past them.
 */
#include "waveforms/CacheIndexIArchive.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

#include <stdexcept>

namespace vexor::detail {

CacheIndexIArchive::CacheIndexIArchive(std::istream& in) : Base(in, 0) {
  init();
}

// As the standard archive reads a string, with the length checked before the
// string is sized.
void CacheIndexIArchive::load(std::string& text) {
  std::size_t size = 0;
  *this->This() >> size;
  if (size > maxStringLength) {
    throw std::length_error("cache index: string too long");
  }
  is.get();  // the separating blank
  text.resize(size);
  if (size > 0) {
    is.read(text.data(), static_cast<std::streamsize>(size));
  }
  // resize zero-fills, so input ending early would otherwise give a padded string; a short read
  // fails the stream and throws here instead.
  if (!is) {
    throw std::length_error("cache index: string cut short");
  }
}

void CacheIndexIArchive::load_override(boost::serialization::collection_size_type& count) {
  Base::load_override(count);
  if (count > maxCollectionSize) {
    throw std::length_error("cache index: collection too large");
  }
}

}  // namespace vexor::detail

namespace boost::archive {
// The included .ipp bodies are instantiated here for this archive type.
template class basic_text_iarchive<vexor::detail::CacheIndexIArchive>;
template class text_iarchive_impl<vexor::detail::CacheIndexIArchive>;
template class detail::archive_serializer_map<vexor::detail::CacheIndexIArchive>;
}  // namespace boost::archive
