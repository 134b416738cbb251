#pragma once
// Building blocks of the node map builders: a node family is a path pattern
// with the index placeholders <n>, <m> and <k>, expanded over their ranges,
// with addresses and fast addresses computed from strides rather than listed.

#include "device/NodeMap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vexor::detail {

// How many values each placeholder takes (0 to count - 1). A placeholder
// that is absent from a pattern is not iterated.
struct IndexRanges {
  int n = 1;
  int m = 1;
  int k = 1;
};

// Fast address base + stride * n, n taken modulo `period` when period > 0.
struct FastRule {
  FastRule(uint32_t base, uint32_t stride, int period = 0)
      : base(base), stride(stride), period(period) {}

  uint32_t at(int n) const;

  uint32_t base;
  uint32_t stride;
  int period;
};

// A node of a direct-address block: address = block base + n * block stride
// + offset + m * mStride.
struct DirectLeaf {
  DirectLeaf(const char* name, uint32_t offset, NodeValueKind kind = NodeValueKind::Int32,
             uint32_t mStride = 0, int mCount = 0)
      : name(name), offset(offset), kind(kind), mStride(mStride), mCount(mCount) {}
  DirectLeaf(const char* name, uint32_t offset, NodeValueKind kind, FastRule fast)
      : name(name), offset(offset), kind(kind), fast(fast) {}

  const char* name;  // may hold <m>
  uint32_t offset;
  NodeValueKind kind;
  uint32_t mStride = 0;
  int mCount = 0;  // own range of <m>; 0 takes the block's
  std::optional<FastRule> fast;
};

struct DirectBlock {
  const char* prefix;  // may hold <n>
  IndexRanges ranges;
  uint32_t base = 0;
  uint32_t nStride = 0;
  std::vector<DirectLeaf> leaves;
};

// A node of a virtual-register block; its index list is the numbers that
// stand in its path, in path order.
struct VirtLeaf {
  VirtLeaf(const char* name, const char* registerName, NodeValueKind kind = NodeValueKind::Int32,
           int kCount = 0)
      : name(name), registerName(registerName), kind(kind), kCount(kCount) {}
  VirtLeaf(const char* name, const char* registerName, NodeValueKind kind, FastRule fast)
      : name(name), registerName(registerName), kind(kind), fast(fast) {}

  const char* name;  // may hold <m> or <k>
  const char* registerName;
  NodeValueKind kind;
  int kCount = 0;  // own range of <k>; 0 takes the block's
  std::optional<FastRule> fast;
};

struct VirtBlock {
  const char* prefix;  // may hold <n> and <m>
  IndexRanges ranges;
  std::vector<VirtLeaf> leaves;
};

void addDirectBlock(NodeMap::Items& items, const DirectBlock& block);
void addVirtBlock(NodeMap::Items& items, const VirtBlock& block);

void addDirect(NodeMap::Items& items, const std::string& path, uint32_t address,
               NodeValueKind kind, std::optional<uint32_t> fast = std::nullopt);
void addVirt(NodeMap::Items& items, const std::string& path, const std::string& registerName,
             NodeValueKind kind, std::optional<uint32_t> fast = std::nullopt);

// The decimal path segments of `path` as integers, in path order.
std::vector<int32_t> pathIndices(const std::string& path);

}  // namespace vexor::detail
