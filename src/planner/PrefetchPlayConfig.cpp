// The play-configuration pass: the configuration, global rate and
// precompensation flags in force at every node, and whether one
// configuration serves the whole program.

#include "device/DeviceConstants.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "ir/Node.h"
#include "planner/Prefetch.h"

namespace vexor {

using NodeType = Node::NodeType;

namespace {

// Whether the code from `node` on reaches a node of kind `Setting` before its
// first play, branch or loop; also true when it reaches none of these.
template <Node::NodeType Setting>
bool nextPlayIsPrecededByPartialCwvfSetting(const std::shared_ptr<Node>& node) {
  bool setting = false;
  for (const Node* n = node.get(); n; n = n->next.get()) {
    if (n->type == Setting) setting = true;
    if (n->type == NodeType::play || n->type == NodeType::branch || n->type == NodeType::loop) {
      return setting;
    }
  }
  return true;
}

// The unset configuration, `now` and `hold` not looked at.
bool isUnset(const PlayConfig& c) {
  const PlayConfig unset;
  return c.channelMask == unset.channelMask && c.rate == 0 && c.suppress == 0 && !c.is4Channel &&
         c.markerBits == 0 && c.trigger == 0 && c.precompFlags == 0 && !c.dummy;
}

[[noreturn]] void refuse(ErrorMessageT id) { VX_THROW(VXAWGCompilerException(errMsg[id])); }

}  // namespace

// A hold or dummy play at the default rate on a core that plays it with wvfs
// leaves the configuration in force as it is.
bool Prefetch::isWvfsPlay(const Node& node, int32_t globalRate) const {
  const PlayConfig& c = node.config;
  const bool defaultRate = c.rate == 0 || (c.rate == -1 && globalRate < 1);
  return (c.hold || c.dummy) && defaultRate && deviceConstants.playConfigReuse;
}

void Prefetch::globalCwvf(const NodePtr& node) {
  if (!node || node->type != NodeType::play || isWvfsPlay(*node, node->globalRate)) return;
  if (globalConfig.channelMask == PlayConfig().channelMask) {
    globalConfig = node->config;
    globalCwvfNode = node;
    hasGlobalCwvf = true;
  } else if (globalConfig != node->config) {
    hasGlobalCwvf = false;
  }
}

void Prefetch::optimizeCwvf(const NodePtr& start) { followCwvf(start); }

// The walk of one chain; returns its last node, whose state the enclosing
// branch or loop continues from.
Prefetch::NodePtr Prefetch::followCwvf(const NodePtr& start) {
  if (!start) return nullptr;
  PlayConfig cur = start->currentCwvf;
  int32_t rate = start->globalRate;
  uint32_t flags = start->defaultPrecompFlags;
  // The pass relinks nothing, so the walk follows the links themselves.
  const NodePtr* last = &start;
  for (const NodePtr* link = &start; *link; link = &(*link)->next) {
    const NodePtr& m = *link;
    last = link;
    switch (m->type) {
      case NodeType::play:
      case NodeType::table:
        m->globalRate = rate;
        if (m->config.rate == -1) m->config.rate = rate;
        m->defaultPrecompFlags = flags;
        m->config.precompFlags = flags;
        if (!isWvfsPlay(*m, rate)) {
          cur = m->config;
          if (m->type == NodeType::play) globalCwvf(m);
        }
        break;
      case NodeType::setprecomp:
        m->config = cur;
        m->globalRate = rate;
        flags = m->defaultPrecompFlags;
        break;
      case NodeType::rate:
        m->config = cur;
        rate = m->globalRate;
        m->defaultPrecompFlags = flags;
        break;
      case NodeType::branch:
        m->globalRate = rate;
        mergeAlternatives(m, cur, rate, flags);
        break;
      case NodeType::loop:
        m->config = cur;
        m->currentCwvf = cur;
        m->globalRate = rate;
        m->defaultPrecompFlags = flags;
        if (m->loop) {
          seedCwvf(m->loop, cur, rate, flags);
          leaveLoopBody(m, followCwvf(m->loop), cur, rate, flags);
        }
        break;
      default:
        m->config = cur;
        m->globalRate = rate;
        m->defaultPrecompFlags = flags;
        break;
    }
    m->currentCwvf = cur;
  }
  return *last;
}

// After a branch the configuration is the one every alternative ends with,
// or the unset one when they disagree (or the branch may run none of them
// while an alternative changes it). Precompensation flags that differ at the
// ends are refused unless the code after the branch sets them again first.
void Prefetch::mergeAlternatives(const NodePtr& branch, PlayConfig& cur, int32_t rate,
                                 uint32_t& flags) {
  PlayConfig ref;
  uint32_t refFlags = flags;
  bool first = true;
  bool agree = true;
  bool flagsAgree = true;
  for (const NodePtr& alternative : branch->branches) {
    if (!alternative) continue;
    seedCwvf(alternative, cur, rate, flags);
    NodePtr end = followCwvf(alternative);
    if (first) {
      ref = branch->branchMaySkipAllBodies ? cur : end->currentCwvf;
      refFlags = branch->branchMaySkipAllBodies ? flags : end->defaultPrecompFlags;
      first = false;
    }
    if (end->currentCwvf != ref || isUnset(ref)) agree = false;
    if (end->defaultPrecompFlags != refFlags) flagsAgree = false;
  }
  if (!first) {
    cur = agree ? ref : PlayConfig();
    flags = refFlags;
  }
  branch->config = cur;
  if (!flagsAgree && !nextPlayIsPrecededByPartialCwvfSetting<NodeType::setprecomp>(branch->next)) {
    refuse(ErrorMessageT::precompFlagsDifferInBranches);
  }
  branch->defaultPrecompFlags = flags;
}

// After a loop the state is that of the body's last node. Flags that the
// body leaves changed are refused unless both the body and the code after
// the loop set them before their first play, branch or loop.
void Prefetch::leaveLoopBody(const NodePtr& loop, const NodePtr& last, PlayConfig& cur,
                             int32_t& rate, uint32_t& flags) const {
  loop->config = last->config;
  cur = last->config;
  rate = last->globalRate;
  if (last->defaultPrecompFlags == flags) return;
  if (nextPlayIsPrecededByPartialCwvfSetting<NodeType::setprecomp>(loop->loop) &&
      nextPlayIsPrecededByPartialCwvfSetting<NodeType::setprecomp>(loop->next)) {
    flags = last->defaultPrecompFlags;
    return;
  }
  refuse(ErrorMessageT::precompFlagsIndeterminateAfterLoop);
}

// The first node of an alternative or loop body starts from the state in
// force before it; a play or table keeps its own configuration.
void Prefetch::seedCwvf(const NodePtr& first, const PlayConfig& cur, int32_t rate,
                        uint32_t flags) const {
  if (first->type == NodeType::play || first->type == NodeType::table) {
    first->globalRate = rate;
    first->defaultPrecompFlags = flags;
    first->currentCwvf = isWvfsPlay(*first, rate) ? cur : first->config;
    return;
  }
  first->config = cur;
  if (first->type == NodeType::rate) {
    first->defaultPrecompFlags = flags;
  } else {
    first->globalRate = rate;
    if (first->type != NodeType::setprecomp) first->defaultPrecompFlags = flags;
  }
  first->currentCwvf = first->config;
}

}  // namespace vexor
