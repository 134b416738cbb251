#pragma once
// One entry of a node map: how a program writes one instrument node.

#include "device/NodeMapData.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace boost::json {
class object;
}

namespace vexor {

// What a node holds. Frequency is Hz stored as NodeMap::toFrequency's 64-bit
// word, Phase is degrees stored as NodeMap::toPhase's 23-bit word.
enum class NodeValueKind : int32_t {
  Int32 = 0,
  Int64 = 1,
  Float = 2,
  Double = 3,
  Frequency = 4,
  Phase = 5,
};

class NodeMapItem {
 public:
  // `target` must not be empty. `kind` is a NodeValueKind number; other
  // numbers are kept and count as one-word values.
  NodeMapItem(std::unique_ptr<NodeMapData> target, int32_t kind,
              std::optional<uint32_t> fastAddress = std::nullopt);
  NodeMapItem(std::unique_ptr<NodeMapData> target, NodeValueKind kind,
              std::optional<uint32_t> fastAddress = std::nullopt);

  // Copies clone the target; a moved-from item may only be assigned to or
  // destroyed.
  NodeMapItem(const NodeMapItem& other);
  NodeMapItem& operator=(const NodeMapItem& other);
  NodeMapItem(NodeMapItem&&) noexcept = default;
  NodeMapItem& operator=(NodeMapItem&&) noexcept = default;
  ~NodeMapItem() = default;

  const NodeMapData& target() const { return *target_; }
  int32_t kind() const { return kind_; }
  // The fast address, or 0 when there is none; hasFastAddress() tells a
  // fast address of 0 from none.
  uint32_t fastAddress() const { return fastAddress_.value_or(0); }
  bool hasFastAddress() const { return fastAddress_.has_value(); }
  // The 32-bit words the node's value takes.
  uint32_t size() const;
  // The target's keys, then "size".
  boost::json::object toJson() const;

  bool operator==(const NodeMapItem& other) const;

 private:
  std::unique_ptr<NodeMapData> target_;
  int32_t kind_;
  std::optional<uint32_t> fastAddress_;
};

}  // namespace vexor

template <>
struct std::hash<vexor::NodeMapItem> {
  std::size_t operator()(const vexor::NodeMapItem& item) const;
};
