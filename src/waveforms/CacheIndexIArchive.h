#pragma once
// Reads the wave-file cache's index, a standard Boost text archive, with a
// bound on every string length and collection count it reads: the index is
// data on disk, and an unbounded count would size a vector or string before
// the read of its elements could fail.

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <cstddef>
#include <istream>
#include <string>

namespace vexor::detail {

class CacheIndexIArchive : public boost::archive::text_iarchive_impl<CacheIndexIArchive> {
 public:
  // Longest string and largest collection accepted; larger ones throw
  // std::length_error before anything is allocated.
  static constexpr std::size_t maxStringLength = 1u << 16;
  static constexpr std::size_t maxCollectionSize = 1u << 20;

  explicit CacheIndexIArchive(std::istream& in);

 private:
  using Base = boost::archive::text_iarchive_impl<CacheIndexIArchive>;
  friend class boost::archive::detail::interface_iarchive<CacheIndexIArchive>;
  friend class boost::archive::basic_text_iarchive<CacheIndexIArchive>;
  friend class boost::archive::load_access;

  using Base::load;
  void load(std::string& text);

  template <class T>
  void load_override(T& value) {
    Base::load_override(value);
  }
  void load_override(boost::serialization::collection_size_type& count);
};

}  // namespace vexor::detail
