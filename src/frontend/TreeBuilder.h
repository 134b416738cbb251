#pragma once
// Makes the nodes of a syntax tree in the storage of a parse's context: the
// work behind the builders of Expression.h. Defined here, inline, so that the
// parser's reductions build their nodes without a call each: a parse makes a
// node for nearly every token, and the call, and the loops over a child
// count that a call cannot see, cost about as much as the node itself. The
// parser's function is too large for the compiler to inline them of its own
// accord, hence KADL_BUILD below. The context's tree is started
// (KadlParserContext::nodes) before a builder is called.

#include "frontend/Expression.h"
#include "frontend/KadlParserContext.h"
#include "frontend/NodeArena.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexor {

#define KADL_BUILD [[gnu::always_inline]] static inline

class TreeBuilder {
 public:
  KADL_BUILD Expression* value(KadlParserContext& ctx, double number) {
    Expression* node = newNode(ctx, EOperationType::eVALUE);
    node->category = EValueCategory::eRVALUE;
    node->value = number;
    return stamp(ctx, node);
  }

  KADL_BUILD Expression* string(KadlParserContext& ctx, std::string_view text) {
    Expression* node = newNamedNode(ctx, EOperationType::eVALUE, text);
    node->category = EValueCategory::eRVALUE;
    node->type = VarType::eSTRING;
    return stamp(ctx, node);
  }

  KADL_BUILD Expression* variable(KadlParserContext& ctx, std::string_view identifier) {
    return stamp(ctx, newNamedNode(ctx, EOperationType::eVARIABLE, identifier));
  }

  KADL_BUILD Expression* variableType(KadlParserContext& ctx, VarType type) {
    Expression* node = newNode(ctx, EOperationType::eVARIABLETYPE);
    node->type = type;
    return stamp(ctx, node);
  }

  KADL_BUILD Expression* operation(KadlParserContext& ctx, Expression* left, Expression* right,
                               EOperator op) {
    Expression* node = newNode(ctx, EOperationType::eOPERATOR);
    node->op = op;
    return withChildren(ctx, node, {left, right});
  }

  // target op= value: [copy of target sharing its children, target op value].
  static Expression* assignOperation(KadlParserContext& ctx, Expression* target,
                                     Expression* value, EOperator op);

  KADL_BUILD Expression* array(KadlParserContext& ctx, Expression* base, Expression* index) {
    return withChildren(ctx, newNode(ctx, EOperationType::eARRAY), {base, index});
  }

  // A list of the given kind standing first is extended in place (its line
  // is kept); anything else starts a new two-element list [list, item].
  KADL_BUILD Expression* appendToList(KadlParserContext& ctx, EOperationType kind,
                                  Expression* list, Expression* item) {
    if (list == nullptr || list->kind != kind) [[unlikely]]
      return withChildren(ctx, newNode(ctx, kind), {list, item});
    makeRoom(ctx, list, 1);
    list->children.pushLink(item);
    return list;
  }

  KADL_BUILD Expression* functionCall(KadlParserContext& ctx, Expression* callee,
                                  Expression* arguments) {
    Expression* node = newNode(ctx, EOperationType::eFUNCTIONCALL);
    node->category = EValueCategory::eRVALUE;
    return withChildren(ctx, node, {callee, arguments});
  }

  // [head with only the callee, parameters, body, return type].
  static Expression* function(KadlParserContext& ctx, Expression* declarator, Expression* body,
                              Expression* returnType);

  KADL_BUILD Expression* command(KadlParserContext& ctx, ECommandType command,
                             std::initializer_list<Expression*> children) {
    Expression* node = newNode(ctx, EOperationType::eCOMMAND);
    node->command = command;
    return withChildren(ctx, node, children);
  }

  // value is null for "default"; a case with a statement is stamped one line
  // above the current one.
  KADL_BUILD Expression* caseLabel(KadlParserContext& ctx, Expression* value, Expression* statement) {
    Expression* node = command(ctx, ECommandType::eCASE, {value, statement});
    // The statement has already been read, so the label stood a line higher.
    if (statement != nullptr) node->line -= 1;
    return node;
  }

  // Copies the type of typeNode onto target (onto each element of a
  // declaration list).
  static Expression* withType(KadlParserContext& ctx, Expression* target, Expression* typeNode);
  // withType for a declaration of one name, alone or with its value: target
  // and typeNode are nodes, and target is no list.
  KADL_BUILD Expression* withOneType(KadlParserContext& ctx, Expression* target,
                                     Expression* typeNode) {
    target->type = typeNode->type;
    return stamp(ctx, target);
  }

 private:
  // A node of the context's tree with the builders' defaults and the given
  // kind; the caller stamps the line last.
  KADL_BUILD Expression* newNode(KadlParserContext& ctx, EOperationType kind) {
    Expression* node = ctx.startedNodes().make();
    node->kind = kind;
    return node;
  }

  // Called before node, made in the context's tree and holding nothing or
  // already known to hold something, takes a heap block: the tree's storage
  // then runs its destructor (and no other node's).
  [[gnu::cold]] static void willHold(KadlParserContext& ctx, Expression* node) {
    if (!node->holdsResources()) ctx.startedNodes().destroyWithArena(node);
  }

  // Room for `extra` more children, the node's storage told first when they
  // move out of the node.
  KADL_BUILD void makeRoom(KadlParserContext& ctx, Expression* node, std::size_t extra) {
    if (node->children.size() + extra > node->children.capacity()) [[unlikely]]
      growChildren(ctx, node, extra);
  }

  // The list's new heap block, twice the old one as a list grows by
  // appending, counted with the tree before it is taken: a list of a million
  // empty statements holds memory, though no node.
  [[gnu::cold]] static void growChildren(KadlParserContext& ctx, Expression* node, std::size_t extra) {
    ChildList& children = node->children;
    const std::size_t capacity = std::max(children.size() + extra, 2 * children.capacity());
    const std::size_t before = children.onHeap() ? children.capacity() : 0;
    ctx.startedNodes().holdBeside((capacity - before) * sizeof(ChildList::value_type));
    willHold(ctx, node);
    children.reserve(capacity);
  }

  // A node of the given kind named text, told to the tree's storage when the
  // name does not fit inside the node.
  KADL_BUILD Expression* newNamedNode(KadlParserContext& ctx, EOperationType kind,
                                      std::string_view name) {
    // Not constexpr: clang refuses libstdc++'s string in a constant
    // expression; g++ still initialises it as a constant, without a guard.
    static const std::size_t kInlineName = std::string().capacity();
    Expression* node;
    if (name.size() <= kInlineName) [[likely]] {
      node = ctx.startedNodes().make(name);
    } else {
      node = ctx.startedNodes().make();
      willHold(ctx, node);
      node->name = name;
    }
    node->kind = kind;
    return node;
  }

  KADL_BUILD Expression* stamp(KadlParserContext& ctx, Expression* node) {
    node->line = ctx.currentLineNumber();
    return node;
  }

  // A new node's links to its children. Every builder but a list's gives a
  // node at most as many children as fit inside it: the test below is
  // decided where the builder is compiled, by its count of children.
  KADL_BUILD Expression* withChildren(KadlParserContext& ctx, Expression* node,
                                  std::initializer_list<Expression*> children) {
    if (children.size() <= ChildList::kInlineCapacity) [[likely]] {
      node->children.linkInside(children);
    } else {
      makeRoom(ctx, node, children.size());
      node->children.reserve(children.size());
      for (Expression* child : children) node->children.pushLink(child);
    }
    return stamp(ctx, node);
  }
};

#undef KADL_BUILD

}  // namespace vexor
