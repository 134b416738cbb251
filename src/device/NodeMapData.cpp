/*
 * Two write targets implement NodeMapData: a fixed register address, and a register name with an
 * index list. Hashing, cloning, JSON output and equality each look only at the target's own
 * fields. compareEq uses dynamic_cast, so targets of different classes never compare equal.
 */
#include "device/NodeMapData.h"

#include <boost/container_hash/hash.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace vexor {

std::size_t DirectAddrNodeMapData::hash() const {
  std::size_t seed = 0;
  boost::hash_combine(seed, address_);
  return seed;
}

std::unique_ptr<NodeMapData> DirectAddrNodeMapData::clone() const {
  return std::make_unique<DirectAddrNodeMapData>(*this);
}

void DirectAddrNodeMapData::getJson(boost::json::object& json) const {
  // The address is widened to an unsigned 64-bit JSON number.
  json["directAddress"] = static_cast<uint64_t>(address_);
}

bool DirectAddrNodeMapData::compareEq(const NodeMapData& other) const {
  const auto* direct = dynamic_cast<const DirectAddrNodeMapData*>(&other);
  return direct != nullptr && direct->address_ == address_;
}

// Name hash, then the index list folded element by element (an empty list
// folds to 0), each index sign-extended.
std::size_t VirtAddrNodeMapData::hash() const {
  std::size_t folded = 0;
  for (int32_t i : index_) {
    boost::hash_combine(folded, i);
  }
  std::size_t seed = 0;
  boost::hash_combine(seed, boost::hash<std::string>()(name_));
  boost::hash_combine(seed, folded);
  return seed;
}

std::unique_ptr<NodeMapData> VirtAddrNodeMapData::clone() const {
  return std::make_unique<VirtAddrNodeMapData>(*this);
}

void VirtAddrNodeMapData::getJson(boost::json::object& json) const {
  json["name"] = name_;
  boost::json::array index;
  index.reserve(index_.size());
  for (int32_t i : index_) {
    // Each index becomes a signed 64-bit JSON number, so negative values keep their sign.
    index.emplace_back(static_cast<int64_t>(i));
  }
  json["index"] = std::move(index);
}

bool VirtAddrNodeMapData::compareEq(const NodeMapData& other) const {
  const auto* virt = dynamic_cast<const VirtAddrNodeMapData*>(&other);
  // The index lists must match element by element, in order.
  return virt != nullptr && virt->name_ == name_ && virt->index_ == index_;
}

}  // namespace vexor
