#include "ir/PlayLinks.h"

#include "ir/Node.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace vexor {
namespace {

using NodePtr = std::shared_ptr<Node>;

std::vector<NodePtr> plays(std::size_t count) {
  std::vector<NodePtr> nodes;
  for (std::size_t i = 0; i < count; ++i) {
    nodes.push_back(Node::make(Node::NodeType::play, static_cast<int32_t>(i), 1));
  }
  return nodes;
}

void expectLinks(const PlayLinks& links, const std::vector<NodePtr>& nodes) {
  ASSERT_EQ(links.size(), nodes.size());
  EXPECT_EQ(links.empty(), nodes.empty());
  std::size_t i = 0;
  for (const auto& link : links) EXPECT_EQ(link.lock(), nodes[i++]);
  for (i = 0; i < nodes.size(); ++i) EXPECT_EQ(links[i].lock(), nodes[i]);
}

// From none through the one held in place to several on the heap, the links
// keep their order through copies, moves and clearing; a moved-from list is
// empty, and a position past the end is refused with the text a vector gives.
TEST(PlayLinksTest, LinksKeepTheirOrderInPlaceAndBeyond) {
  for (std::size_t count : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(count);
    const std::vector<NodePtr> nodes = plays(count);
    PlayLinks links;
    for (const NodePtr& n : nodes) links.push_back(n);
    expectLinks(links, nodes);
    if (count > 0) {
      EXPECT_EQ(links.front().lock(), nodes.front());
    }

    PlayLinks copy = links;
    expectLinks(copy, nodes);
    PlayLinks moved = std::move(copy);
    expectLinks(moved, nodes);
    expectLinks(copy, {});  // NOLINT: a moved-from list is empty and usable
    copy.push_back(nodes.empty() ? nullptr : nodes[0]);
    EXPECT_EQ(copy.size(), 1u);
    copy = std::move(moved);
    expectLinks(copy, nodes);

    try {
      links.at(count);
      ADD_FAILURE();
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "vector::_M_range_check: __n (which is " +
                                           std::to_string(count) +
                                           ") >= this->size() (which is " +
                                           std::to_string(count) + ")");
    }
    links.clear();
    expectLinks(links, {});
    links.push_back(nodes.empty() ? nullptr : nodes.back());
    EXPECT_EQ(links.size(), 1u);
  }
}

}  // namespace
}  // namespace vexor
