/*
 * Turns block descriptions into NodeMap::Items. The pattern of each leaf, block prefix plus leaf
 * name, is expanded over the index ranges. Each resulting path gets either a direct address
 * computed from the block and leaf strides, or a virtual register name with indices parsed back
 * out of the path. Every insertion uses insert_or_assign, so when two blocks produce the same
 * path, the one added later wins.
 */
#include "device/NodeMapBuild.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace vexor::detail {

namespace {

struct Indices {
  int n;
  int m;
  int k;
};

void replaceAll(std::string& text, std::string_view placeholder, int value) {
  const std::string digits = std::to_string(value);
  for (auto pos = text.find(placeholder); pos != std::string::npos;
       pos = text.find(placeholder, pos + digits.size())) {
    text.replace(pos, placeholder.size(), digits);
  }
}

bool holds(const std::string& pattern, std::string_view placeholder) {
  return pattern.find(placeholder) != std::string::npos;
}

// Calls `visit` with every path the pattern stands for and its indices, n
// outermost, k innermost.
void expand(const std::string& pattern, const IndexRanges& ranges,
            const std::function<void(const std::string&, const Indices&)>& visit) {
  // A placeholder missing from the pattern is counted once, so a pattern without placeholders
  // yields exactly one path, while a range of 0 for a present placeholder yields none.
  const int nCount = holds(pattern, "<n>") ? ranges.n : 1;
  const int mCount = holds(pattern, "<m>") ? ranges.m : 1;
  const int kCount = holds(pattern, "<k>") ? ranges.k : 1;
  for (int n = 0; n < nCount; ++n) {
    for (int m = 0; m < mCount; ++m) {
      for (int k = 0; k < kCount; ++k) {
        std::string path = pattern;
        replaceAll(path, "<n>", n);
        replaceAll(path, "<m>", m);
        replaceAll(path, "<k>", k);
        visit(path, Indices{n, m, k});
      }
    }
  }
}

std::optional<uint32_t> fastAt(const std::optional<FastRule>& rule, int n) {
  return rule ? std::optional<uint32_t>(rule->at(n)) : std::nullopt;
}

}  // namespace

uint32_t FastRule::at(int n) const {
  // Example: base 0x100, stride 4, period 2 and n 3 give step 1 and address 0x104; period 0 uses n
  // itself.
  const int step = period > 0 ? n % period : n;
  return base + stride * static_cast<uint32_t>(step);
}

void addDirect(NodeMap::Items& items, const std::string& path, uint32_t address,
               NodeValueKind kind, std::optional<uint32_t> fast) {
  // Replaces any item already stored under the path.
  items.insert_or_assign(
      path, NodeMapItem(std::make_unique<DirectAddrNodeMapData>(address), kind, fast));
}

void addVirt(NodeMap::Items& items, const std::string& path, const std::string& registerName,
             NodeValueKind kind, std::optional<uint32_t> fast) {
  // For example "sigouts/1/enables/3" gets the index list {1, 3}.
  auto target = std::make_unique<VirtAddrNodeMapData>(registerName, pathIndices(path));
  items.insert_or_assign(path, NodeMapItem(std::move(target), kind, fast));
}

void addDirectBlock(NodeMap::Items& items, const DirectBlock& block) {
  for (const DirectLeaf& leaf : block.leaves) {
    IndexRanges ranges = block.ranges;
    // A leaf's own mCount overrides the block's m range. With the default mStride of 0, every m
    // shares one address.
    if (leaf.mCount > 0) {
      ranges.m = leaf.mCount;
    }
    expand(std::string(block.prefix) + leaf.name, ranges,
           [&](const std::string& path, const Indices& at) {
             // Example: base 0x1000, nStride 0x100, offset 8, mStride 4, n 2 and m 3 give 0x1000 +
             // 0x200 + 8 + 12 = 0x1214.
             const uint32_t address = block.base + block.nStride * static_cast<uint32_t>(at.n) +
                                      leaf.offset + leaf.mStride * static_cast<uint32_t>(at.m);
             // The fast address depends on n only, never on m.
             addDirect(items, path, address, leaf.kind, fastAt(leaf.fast, at.n));
           });
  }
}

void addVirtBlock(NodeMap::Items& items, const VirtBlock& block) {
  for (const VirtLeaf& leaf : block.leaves) {
    IndexRanges ranges = block.ranges;
    if (leaf.kCount > 0) {
      ranges.k = leaf.kCount;
    }
    expand(std::string(block.prefix) + leaf.name, ranges,
           [&](const std::string& path, const Indices& at) {
             // Every path of a leaf shares one register name and differs only in the index list
             // taken from the path.
             addVirt(items, path, leaf.registerName, leaf.kind, fastAt(leaf.fast, at.n));
           });
  }
}

std::vector<int32_t> pathIndices(const std::string& path) {
  std::vector<int32_t> indices;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Only segments made entirely of digits count: "ch0" does not, and the empty segment before a
    // leading slash is skipped. A digit run beyond int range makes std::stoi throw
    // std::out_of_range.
    if (!segment.empty() &&
        std::all_of(segment.begin(), segment.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      indices.push_back(std::stoi(std::string(segment)));
    }
    // A segment with no slash after it is the last one and ends the loop.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return indices;
}

}  // namespace vexor::detail
