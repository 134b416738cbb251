#pragma once
// Keys that let the front wavetable find an earlier generated wave of the
// same call without comparing the call with every wave it holds.
//
// Two calls are the same when function name, argument count and argument
// kinds agree, integers, booleans and texts are equal, and doubles lie within
// the double epsilon (2^-52, absolute) of each other. That double equality is
// not transitive, so a double's bits cannot go into a key. Instead a double
// of magnitude above 1 keys by its bits (no other double lies that close to
// it), and one in [-1, 1] by a grid cell 2^-40 wide, centred on multiples of
// 2^-40: a double within 2^-52 of x lies in x's cell, or in the neighbouring
// cell when x lies near a cell edge. A call therefore has one key to store
// under and a few keys to look under; a key shared by different calls only
// costs a comparison.

#include "frontend/Value.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

class ReuseKey {
 public:
  // More probe keys than this (7 or more doubles near a cell edge) are not
  // worth building: the caller compares with every wave instead.
  static constexpr std::size_t maxProbes = 64;
  // Most calls have a single key: it is held in place, the list allocates
  // only for more.
  using Probes = boost::container::small_vector<std::string, 1>;

  // The key a wave made by this call is stored under.
  static std::string of(const std::string& functionName, const std::vector<Value>& args);

  // Every key under which a wave equal to this call may be stored, the key
  // of the call itself first; nullopt when there would be more than
  // maxProbes of them.
  static std::optional<Probes> probes(const std::string& functionName,
                                      const std::vector<Value>& args);
};

}  // namespace vexor
