/*
 * Holds the out-of-line builders: those that copy nodes, move children between nodes, or recurse
 * over a declaration list.
 */
#include "frontend/TreeBuilder.h"

namespace vexor {

Expression* TreeBuilder::assignOperation(KadlParserContext& ctx, Expression* target,
                                         Expression* value, EOperator op) {
  Expression* result = operation(ctx, target, value, op);
  // The copy shares target's children: both stand for the same variable.
  Expression* copy = nullptr;
  if (target != nullptr) {
    // The copy is made empty and registered before the assignment, so any heap parts it takes from
    // target are destroyed with the arena.
    copy = ctx.startedNodes().make();
    if (target->holdsResources()) willHold(ctx, copy);
    *copy = *target;
  }
  return operation(ctx, copy, result, EOperator::eASSIGN);
}

Expression* TreeBuilder::function(KadlParserContext& ctx, Expression* declarator,
                                  Expression* body, Expression* returnType) {
  Expression* node = newNode(ctx, EOperationType::eFUNCTION);
  const std::size_t headParts = declarator != nullptr ? declarator->children.size() : 0;
  // Room for callee, body and return type, plus the parameters moved up: a declarator with a
  // callee and 3 parameters gives 3 + 3 = 6.
  makeRoom(ctx, node, 3 + (headParts > 1 ? headParts - 1 : 0));
  node->children.pushLink(declarator);
  // The head keeps only the callee; its parameters move up beside it.
  if (headParts > 1) {
    auto& head = declarator->children;
    node->children.append(head.begin() + 1, head.end());
    head.truncate(1);
  }
  node->children.pushLink(body);
  node->children.pushLink(returnType);
  return stamp(ctx, node);
}

Expression* TreeBuilder::withType(KadlParserContext& ctx, Expression* target,
                                  Expression* typeNode) {
  // A null typeNode yields eNOTYPE.
  const VarType type = typeNode != nullptr ? typeNode->type : VarType::eNOTYPE;
  if (target == nullptr) target = newNode(ctx, EOperationType::eVARIABLETYPE);
  if (target->kind == EOperationType::eDECLLIST) {
    // The list itself is not stamped and keeps its line; only its elements take the type.
    for (const std::shared_ptr<Expression>& child : target->children)
      if (child) withType(ctx, child.get(), typeNode);
    return target;
  }
  target->type = type;
  return stamp(ctx, target);
}

}  // namespace vexor
