#include "frontend/Expression.h"

#include "frontend/KadlParserContext.h"
#include "frontend/NodeArena.h"

#include <array>
#include <utility>

namespace vexor {

namespace {

using Node = std::shared_ptr<Expression>;

// A node of the context's tree with the builders' defaults and the given
// kind; the caller stamps the line last.
Expression* newNode(KadlParserContext& ctx, EOperationType kind) {
  Expression* node = ctx.nodes().make();
  node->kind = kind;
  return node;
}

// Called before node, made in the context's tree and holding nothing or
// already known to hold something, takes a heap block: the tree's storage
// then runs its destructor (and no other node's).
void willHold(KadlParserContext& ctx, Expression* node) {
  if (!node->holdsResources()) ctx.nodes().destroyWithArena(node);
}

// Room for `extra` more children, the node's storage told first when they
// move out of the node.
void makeRoom(KadlParserContext& ctx, Expression* node, std::size_t extra) {
  if (node->children.size() + extra > node->children.capacity()) willHold(ctx, node);
}

// A node of the given kind named text, told to the tree's storage when the
// name does not fit inside the node.
Expression* newNamedNode(KadlParserContext& ctx, EOperationType kind, const char* text) {
  static constexpr std::size_t kInlineName = std::string().capacity();
  const std::string_view name(text);
  Expression* node;
  if (name.size() <= kInlineName) {
    node = ctx.nodes().make(name);
  } else {
    node = ctx.nodes().make();
    willHold(ctx, node);
    node->name = name;
  }
  node->kind = kind;
  return node;
}

Expression* stamp(KadlParserContext& ctx, Expression* node) {
  node->line = ctx.currentLineNumber();
  return node;
}

Expression* withChildren(KadlParserContext& ctx, Expression* node,
                         std::initializer_list<Expression*> children) {
  makeRoom(ctx, node, children.size());
  node->children.reserve(children.size());
  for (Expression* child : children) node->children.pushLink(child);
  return stamp(ctx, node);
}

Expression* newCommand(KadlParserContext& ctx, ECommandType command,
                       std::initializer_list<Expression*> children) {
  Expression* node = newNode(ctx, EOperationType::eCOMMAND);
  node->command = command;
  return withChildren(ctx, node, children);
}

Expression* createListType(KadlParserContext& ctx, EOperationType kind, Expression* first,
                           Expression* second) {
  return withChildren(ctx, newNode(ctx, kind), {first, second});
}

// A list of the same kind standing first is extended in place (its line is
// kept); anything else starts a new two-element list.
Expression* createOrAppendListType(KadlParserContext& ctx, EOperationType kind,
                                   Expression* list, Expression* item) {
  if (list == nullptr || list->kind != kind) return createListType(ctx, kind, list, item);
  makeRoom(ctx, list, 1);
  list->children.pushLink(item);
  return list;
}

// Every field of source except the children.
Node shallowCopy(const Expression& source) {
  auto copy = std::make_shared<Expression>(source);
  copy->children.clear();
  return copy;
}

template <typename Enum, std::size_t N>
std::string nameOf(Enum value, const std::array<const char*, N>& names) {
  auto index = static_cast<std::int64_t>(value);
  return index >= 0 && index < static_cast<std::int64_t>(N) ? names[index] : "";
}

}  // namespace

Node adoptExpression(Expression* node) {
  if (node == nullptr) return nullptr;
  return Node(node);
}

const std::shared_ptr<Expression> Expression::noChild;

Expression::~Expression() {
  // Children that this node alone owns hand their own children over to the
  // work list before they go, so every node dies with an empty child list.
  // Links within a parsed tree own nothing: its storage releases its nodes,
  // and a node with links only has nothing to hand over.
  auto ownsAChild = [](const ChildList& list) {
    for (const Node& child : list)
      if (child.use_count() == 1) return true;
    return false;
  };
  if (!ownsAChild(children)) return;
  std::vector<Node> pending;
  auto handOver = [&pending](ChildList& list) {
    for (Node& child : list)
      if (child && child.use_count() == 1) pending.push_back(std::move(child));
    list.clear();
  };
  handOver(children);
  while (!pending.empty()) {
    Node node = std::move(pending.back());
    pending.pop_back();
    handOver(node->children);
  }
}

Expression* createValue(KadlParserContext& ctx, double value) {
  Expression* node = newNode(ctx, EOperationType::eVALUE);
  node->category = EValueCategory::eRVALUE;
  node->value = value;
  return stamp(ctx, node);
}

Expression* createString(KadlParserContext& ctx, const char* text) {
  Expression* node = newNamedNode(ctx, EOperationType::eVALUE, text);
  node->category = EValueCategory::eRVALUE;
  node->type = VarType::eSTRING;
  return stamp(ctx, node);
}

Expression* createVariable(KadlParserContext& ctx, const char* identifier) {
  Expression* node = newNamedNode(ctx, EOperationType::eVARIABLE, identifier);
  return stamp(ctx, node);
}

Expression* createVariableType(KadlParserContext& ctx, VarType type) {
  Expression* node = newNode(ctx, EOperationType::eVARIABLETYPE);
  node->type = type;
  return stamp(ctx, node);
}

Expression* createOperator(KadlParserContext& ctx, Expression* left, Expression* right,
                           EOperator op) {
  Expression* node = newNode(ctx, EOperationType::eOPERATOR);
  node->op = op;
  return withChildren(ctx, node, {left, right});
}

Expression* createAssignOperator(KadlParserContext& ctx, Expression* target,
                                 Expression* value, EOperator op) {
  Expression* operation = createOperator(ctx, target, value, op);
  // The copy shares target's children: both stand for the same variable.
  Expression* copy = nullptr;
  if (target != nullptr) {
    copy = ctx.nodes().make();
    if (target->holdsResources()) willHold(ctx, copy);
    *copy = *target;
  }
  return createOperator(ctx, copy, operation, EOperator::eASSIGN);
}

Expression* createArray(KadlParserContext& ctx, Expression* base, Expression* index) {
  return withChildren(ctx, newNode(ctx, EOperationType::eARRAY), {base, index});
}

Expression* createOrAppendArgList(KadlParserContext& ctx, Expression* list,
                                  Expression* item) {
  return createOrAppendListType(ctx, EOperationType::eARGLIST, list, item);
}

Expression* createOrAppendDeclList(KadlParserContext& ctx, Expression* list,
                                   Expression* item) {
  return createOrAppendListType(ctx, EOperationType::eDECLLIST, list, item);
}

Expression* createOrAppendParamList(KadlParserContext& ctx, Expression* list,
                                    Expression* item) {
  return createOrAppendListType(ctx, EOperationType::ePARAMLIST, list, item);
}

Expression* createOrAppendStmtList(KadlParserContext& ctx, Expression* list,
                                   Expression* item) {
  return createOrAppendListType(ctx, EOperationType::eSTMTLIST, list, item);
}

Expression* createFunctionCall(KadlParserContext& ctx, Expression* callee,
                               Expression* arguments) {
  Expression* node = newNode(ctx, EOperationType::eFUNCTIONCALL);
  node->category = EValueCategory::eRVALUE;
  return withChildren(ctx, node, {callee, arguments});
}

Expression* createFunction(KadlParserContext& ctx, Expression* declarator, Expression* body,
                           Expression* returnType) {
  Expression* node = newNode(ctx, EOperationType::eFUNCTION);
  const std::size_t headParts = declarator != nullptr ? declarator->children.size() : 0;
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

Expression* createCommand(KadlParserContext& ctx, ECommandType command,
                          std::initializer_list<Expression*> children) {
  return newCommand(ctx, command, children);
}

Expression* createIf(KadlParserContext& ctx, Expression* condition, Expression* statement) {
  return newCommand(ctx, ECommandType::eIF, {condition, statement});
}

Expression* createIfElse(KadlParserContext& ctx, Expression* condition, Expression* thenStmt,
                         Expression* elseStmt) {
  return newCommand(ctx, ECommandType::eIFELSE, {condition, thenStmt, elseStmt});
}

Expression* createSwitch(KadlParserContext& ctx, Expression* selector, Expression* body) {
  return newCommand(ctx, ECommandType::eSWITCH, {selector, body});
}

Expression* createCase(KadlParserContext& ctx, Expression* value, Expression* statement) {
  Expression* node = newCommand(ctx, ECommandType::eCASE, {value, statement});
  // The statement has already been read, so the label stood a line higher.
  if (statement != nullptr) node->line -= 1;
  return node;
}

Expression* createCondExpression(KadlParserContext& ctx, Expression* condition,
                                 Expression* ifTrue, Expression* ifFalse) {
  return newCommand(ctx, ECommandType::eCONDEXPR, {condition, ifTrue, ifFalse});
}

Expression* createFor(KadlParserContext& ctx, Expression* init, Expression* condition,
                      Expression* step, Expression* body) {
  return newCommand(ctx, ECommandType::eFOR, {init, condition, step, body});
}

Expression* createWhile(KadlParserContext& ctx, Expression* condition, Expression* body) {
  return newCommand(ctx, ECommandType::eWHILE, {condition, body});
}

Expression* createDoWhile(KadlParserContext& ctx, Expression* condition, Expression* body) {
  return newCommand(ctx, ECommandType::eDOWHILE, {condition, body});
}

Expression* createRepeat(KadlParserContext& ctx, Expression* count, Expression* body) {
  return newCommand(ctx, ECommandType::eREPEAT, {count, body});
}

Expression* addVariableType(KadlParserContext& ctx, Expression* target, Expression* typeNode) {
  const VarType type = typeNode != nullptr ? typeNode->type : VarType::eNOTYPE;
  if (target == nullptr) target = newNode(ctx, EOperationType::eVARIABLETYPE);
  if (target->kind == EOperationType::eDECLLIST) {
    for (const Node& child : target->children)
      if (child) addVariableType(ctx, child.get(), typeNode);
    return target;
  }
  target->type = type;
  return stamp(ctx, target);
}

Expression* finishTree(KadlParserContext& ctx, Expression* root) {
  std::shared_ptr<NodeArena<Expression>> tree = std::move(ctx.tree);
  if (root == nullptr) return nullptr;
  // A node of its own, which shares root's links to its children, so that
  // adopting it (and deleting it) needs nothing of the storage.
  auto* owner = new Expression(*root);
  owner->tree_ = std::move(tree);
  return owner;
}

Node copyExpression(const Node& source) {
  if (!source) return nullptr;
  Node root = shallowCopy(*source);
  std::vector<std::pair<const Expression*, Expression*>> pending{{source.get(), root.get()}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    to->children.reserve(from->children.size());
    for (const Node& child : from->children) {
      if (!child) {
        to->children.emplace_back();
        continue;
      }
      Node copy = shallowCopy(*child);
      pending.emplace_back(child.get(), copy.get());
      to->children.push_back(std::move(copy));
    }
  }
  return root;
}

std::string str(EOperationType value) {
  static constexpr auto names = std::to_array<const char*>({
      "eCOMMAND",  "eFUNCTION", "eFUNCTIONCALL", "eVARIABLE", "eOPERATOR",
      "eARRAY",    "eARGLIST",  "eDECLLIST",     "ePARAMLIST", "eSTMTLIST",
      "eLABEL",    "eVARIABLETYPE", "eVALUE"});
  static_assert(names.size() == kOperationTypeCount);
  return nameOf(value, names);
}

std::string str(EValueCategory value) {
  static constexpr auto names = std::to_array<const char*>({"eNOVALUECATEGORY", "eLVALUE", "eRVALUE"});
  static_assert(names.size() == kValueCategoryCount);
  return nameOf(value, names);
}

std::string str(EDirection value) {
  static constexpr auto names = std::to_array<const char*>({"eIN", "eOUT", "eINOUT"});
  static_assert(names.size() == kDirectionCount);
  return nameOf(value, names);
}

std::string str(EOperator value) {
  static constexpr auto names = std::to_array<const char*>({
      "+", "-", "*", "/", "%", ">>", "<<", ">", "<", "<=", ">=",
      "==", "!=", "++", "--", "&", "|", "^", "&&", "||", "=", ""});
  static_assert(names.size() == kOperatorCount);
  return nameOf(value, names);
}

std::string str(ECommandType value) {
  static constexpr auto names = std::to_array<const char*>({
      "eIF",      "eIFELSE",   "eSWITCH", "eCASE",   "eFOR",     "eWHILE",
      "eDOWHILE", "eREPEAT",   "eCONDEXPR", "eCONTINUE", "eBREAK", "eRETURN",
      "eNEG",     "ePOS",      "eINV",    "eNOT",    "eNOCMD"});
  static_assert(names.size() == kCommandTypeCount);
  return nameOf(value, names);
}

}  // namespace vexor
