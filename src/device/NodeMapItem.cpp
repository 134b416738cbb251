/*
 * Holds one node map entry: a target it owns alone, the raw kind number and an optional fast
 * address. Copying clones the target, so no two items share one. Equality checks kind, fast
 * address and the targets' dynamic types before the targets' own comparison.
 */
#include "device/NodeMapItem.h"

#include "foundation/Exception.h"

#include <boost/container_hash/hash.hpp>
#include <boost/json/object.hpp>

#include <typeinfo>

namespace vexor {

NodeMapItem::NodeMapItem(std::unique_ptr<NodeMapData> target, int32_t kind,
                         std::optional<uint32_t> fastAddress)
    : target_(std::move(target)), kind_(kind), fastAddress_(fastAddress) {
  // Checked here so that target(), copying and comparing can dereference the pointer without a
  // test.
  if (!target_) {
    VX_THROW(Exception("A node map item needs a target"));
  }
}

NodeMapItem::NodeMapItem(std::unique_ptr<NodeMapData> target, NodeValueKind kind,
                         std::optional<uint32_t> fastAddress)
    : NodeMapItem(std::move(target), static_cast<int32_t>(kind), fastAddress) {}

NodeMapItem::NodeMapItem(const NodeMapItem& other)
    : target_(other.target_->clone()), kind_(other.kind_), fastAddress_(other.fastAddress_) {}

NodeMapItem& NodeMapItem::operator=(const NodeMapItem& other) {
  if (this != &other) {
    target_ = other.target_->clone();
    kind_ = other.kind_;
    fastAddress_ = other.fastAddress_;
  }
  return *this;
}

// Int64, Double and Frequency take two words; every other kind, Phase and numbers outside the enum
// included, takes one.
uint32_t NodeMapItem::size() const {
  switch (static_cast<NodeValueKind>(kind_)) {
    case NodeValueKind::Int64:
    case NodeValueKind::Double:
    case NodeValueKind::Frequency:
      return 2;
    default:
      return 1;
  }
}

boost::json::object NodeMapItem::toJson() const {
  boost::json::object json;
  target_->getJson(json);
  json["size"] = static_cast<uint64_t>(size());
  return json;
}

bool NodeMapItem::operator==(const NodeMapItem& other) const {
  if (kind_ != other.kind_ || fastAddress_ != other.fastAddress_) {
    return false;
  }
  const NodeMapData& mine = *target_;
  const NodeMapData& theirs = *other.target_;
  // The typeid test lets compareEq assume the other target has the same dynamic type as this one.
  if (typeid(mine) != typeid(theirs)) {
    return false;
  }
  return mine.compareEq(theirs);
}

}  // namespace vexor

// The kind enters only through size(), so equal items hash equally.
std::size_t std::hash<vexor::NodeMapItem>::operator()(const vexor::NodeMapItem& item) const {
  std::size_t seed = 0;
  boost::hash_combine(seed, item.target().hash());
  boost::hash_combine(seed, item.size());
  // Mixed in only when present, so the hash, like operator==, sets an item with no fast address
  // apart from one whose fast address is 0.
  if (item.hasFastAddress()) {
    boost::hash_combine(seed, item.fastAddress());
  }
  return seed;
}
