#pragma once
// A value per program-flow node, kept by the wave memory planner for every
// node it visits. Nodes count up from 0 in each compilation, so a node's
// number indexes a flat table and a lookup costs no hashing. The table holds
// its nodes, as the planner relies on: a node taken out of the tree stays
// alive while the planner may still reach it through its plays.
//
// The numbers of a thread keep rising from one compilation to the next, so
// the flat part starts at the first number of the compilation, which the
// planner gives the table before it holds any node, together with the
// number the next node will get: every number between belongs to a node of
// the tree, so the flat part may grow over them from the start. A node made
// afterwards, a load the planner adds, then finds its slot in the flat part
// as well rather than in the map, which every lookup of a number without a
// value would have to search.
//
// A number is only a hint: a list read back from text may give nodes any
// number, and two nodes the same one. A slot therefore names the node that
// owns it, and a node whose slot belongs to another, or whose number lies
// far beyond the numbers held (which would make the flat part larger than
// the nodes in it), goes to a map by address instead. References to values
// stay valid while the table grows: the flat part is kept in pages of fixed
// size, which never move once made.

#include "ir/Node.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

template <typename T>
class NodeTable {
 public:
  using NodePtr = std::shared_ptr<Node>;

  // Numbers less than this above the first are held flat whatever else is
  // held.
  static constexpr std::size_t kFlatFloor = 1024;

  // The node's value, made with defaults on first use. An empty pointer is
  // a key like any other.
  T& operator[](const NodePtr& node) {
    if (Slot* slot = flatSlot(node.get())) {
      if (slot->owner == node) return slot->value;
      // A node kept in the map before the flat part reached its number
      // stays there.
      if (!slot->owner && (spilled_.empty() || !spilled_.contains(node.get()))) {
        slot->owner = node;
        ++count_;
        return slot->value;
      }
    }
    auto [it, added] = spilled_.try_emplace(node.get());
    if (added) {
      it->second.owner = node;
      ++count_;
    }
    return it->second.value;
  }

  // The node's value; null when it has none.
  const T* find(const Node* node) const {
    if (node != nullptr) {
      const int64_t number = flatNumber(*node);
      if (number >= 0 && static_cast<std::size_t>(number) < flatSize_) {
        const Slot* slot = existingSlot(static_cast<std::size_t>(number));
        if (slot != nullptr && slot->owner.get() == node) return &slot->value;
      }
    }
    if (spilled_.empty()) return nullptr;
    const auto found = spilled_.find(node);
    return found == spilled_.end() ? nullptr : &found->second.value;
  }
  T* find(const Node* node) { return const_cast<T*>(std::as_const(*this).find(node)); }

  // Numbers below `first` go to the map; `first` is taken as flat slot 0.
  // Only while the table is empty: the slots held would move.
  void setFirstNumber(int32_t first) {
    if (count_ == 0) first_ = first;
  }
  // The numbers from the first one up to `end` were all given to nodes: the
  // flat part may grow over them, and as far beyond as if their nodes were
  // held. An `end` below the first number gives nothing.
  void setNumbered(int32_t end) {
    const int64_t numbered = int64_t{end} - first_;
    denseCount_ = numbered > 0 ? static_cast<std::size_t>(numbered) : 0;
  }

  // Nodes with a value.
  std::size_t size() const { return count_; }
  // Slots of the flat part, taken or not.
  std::size_t flatSize() const { return flatSize_; }

 private:
  struct Slot {
    NodePtr owner;
    T value{};
  };

  static constexpr std::size_t kPageBits = 8;
  static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;

  // A page is made when a number on it is first given a value: the flat
  // part may span numbers whose nodes never get one.
  Slot& slot(std::size_t number) {
    std::unique_ptr<Slot[]>& page = pages_[number >> kPageBits];
    if (!page) page = std::make_unique<Slot[]>(kPageSize);
    return page[number & (kPageSize - 1)];
  }
  const Slot* existingSlot(std::size_t number) const {
    const std::unique_ptr<Slot[]>& page = pages_[number >> kPageBits];
    return page ? &page[number & (kPageSize - 1)] : nullptr;
  }

  // The node's place in the flat part, negative below it.
  int64_t flatNumber(const Node& node) const { return int64_t{node.nodeId} - first_; }

  // The flat slot of the node's number, grown to when the number is near
  // enough to the numbers held; null for a node kept in the map.
  Slot* flatSlot(const Node* node) {
    if (node == nullptr || flatNumber(*node) < 0) return nullptr;
    const auto number = static_cast<std::size_t>(flatNumber(*node));
    if (number < flatSize_) return &slot(number);
    if (number >= kFlatFloor + 4 * (count_ + denseCount_)) return nullptr;
    if (pages_.size() <= number >> kPageBits) pages_.resize((number >> kPageBits) + 1);
    flatSize_ = number + 1;
    return &slot(number);
  }

  std::vector<std::unique_ptr<Slot[]>> pages_;
  std::size_t flatSize_ = 0;  // numbers below this are held flat
  std::unordered_map<const Node*, Slot> spilled_;
  std::size_t count_ = 0;
  std::size_t denseCount_ = 0;  // numbers known to belong to nodes, from first_ on
  int32_t first_ = 0;           // the number held in flat slot 0
};

}  // namespace vexor
