#include "frontend/Expression.h"

#include "frontend/KadlParserContext.h"
#include "frontend/NodeArena.h"
#include "frontend/TreeBuilder.h"

#include <array>
#include <utility>

namespace vexor {

namespace {

using Node = std::shared_ptr<Expression>;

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

// The context with its tree started, as the tree builders take it.
KadlParserContext& started(KadlParserContext& ctx) {
  ctx.nodes();
  return ctx;
}

}  // namespace

// The root that finishTree hands out: a node of its own that also owns the
// storage of every node of its tree, released with it. Only roots pay for
// the storage's pointer; the other nodes of a tree lack the member.
struct TreeRoot : Expression {
  // Takes over root's links to its children rather than copying them: a
  // program's root lists every item of it, and nothing reads the root left
  // in the storage.
  TreeRoot(Expression& root, std::shared_ptr<NodeArena<Expression>> storage)
      : tree(std::move(storage)) {
    ChildList links = std::move(root.children);
    static_cast<Expression&>(*this) = root;
    children = std::move(links);
    root_.set = true;
  }
  std::shared_ptr<NodeArena<Expression>> tree;
};

Node adoptExpression(Expression* node) {
  if (node == nullptr) return nullptr;
  // Deleted as what it was made as: a root also releases its tree.
  if (node->root_.set) return Node(static_cast<TreeRoot*>(node));
  return Node(node);
}

const std::shared_ptr<Expression> Expression::noChild;

namespace {

bool ownsAChild(const ChildList& list) noexcept {
  for (const Node& child : list) {
    if (child.use_count() == 1) return true;
  }
  return false;
}

// Releases the subtree of `top`, which this link alone owns, one node at a
// time and without taking memory: a tree may be released while a compile
// unwinds from a refused allocation, where asking for more would end the
// process. The nodes on the way down form a stack through their own child
// lists: a node stepped into gives its last child's place to the node above
// it, whose last child's place takes that child in turn. A node on the
// stack is released once it holds nothing but that link, so each node is
// stepped into once at most.
void releaseTree(Node top) noexcept {
  const Expression* const bottom = top.get();
  while (top) {
    ChildList& children = top->children;
    const bool linked = top.get() != bottom;  // its last entry is the node above
    const std::size_t own = children.size() - (linked ? 1 : 0);
    if (own == 0) {
      Node above = linked ? std::move(children.back()) : Node();
      children.clear();
      top = std::move(above);
      continue;
    }
    Node& last = children[own - 1];
    if (last.use_count() != 1 || !ownsAChild(last->children)) {
      // Nothing below it to release first: it goes now (or only loses this
      // reference), and the link takes its place.
      if (linked) std::swap(last, children.back());
      children.truncate(children.size() - 1);
      continue;
    }
    Node down = std::move(last);
    last = std::move(down->children.back());
    down->children.back() = std::move(top);
    top = std::move(down);
  }
}

}  // namespace

// Children that this node alone owns are released by a walk rather than by
// one nested destructor call per node. Links within a parsed tree own
// nothing: its storage releases its nodes, and a node with links only has
// nothing to walk.
Expression::~Expression() {
  if (!ownsAChild(children)) return;
  for (Node& child : children) {
    if (child.use_count() == 1) releaseTree(std::move(child));
  }
}

// The builders are TreeBuilder's, which the parser calls inline.
Expression* createValue(KadlParserContext& ctx, double value) {
  return TreeBuilder::value(started(ctx), value);
}

Expression* createString(KadlParserContext& ctx, const char* text) {
  return TreeBuilder::string(started(ctx), text);
}

Expression* createVariable(KadlParserContext& ctx, const char* identifier) {
  return TreeBuilder::variable(started(ctx), identifier);
}

Expression* createVariableType(KadlParserContext& ctx, VarType type) {
  return TreeBuilder::variableType(started(ctx), type);
}

Expression* createOperator(KadlParserContext& ctx, Expression* left, Expression* right,
                           EOperator op) {
  return TreeBuilder::operation(started(ctx), left, right, op);
}

Expression* createAssignOperator(KadlParserContext& ctx, Expression* target,
                                 Expression* value, EOperator op) {
  return TreeBuilder::assignOperation(started(ctx), target, value, op);
}

Expression* createArray(KadlParserContext& ctx, Expression* base, Expression* index) {
  return TreeBuilder::array(started(ctx), base, index);
}

Expression* createOrAppendArgList(KadlParserContext& ctx, Expression* list,
                                  Expression* item) {
  return TreeBuilder::appendToList(started(ctx), EOperationType::eARGLIST, list, item);
}

Expression* createOrAppendDeclList(KadlParserContext& ctx, Expression* list,
                                   Expression* item) {
  return TreeBuilder::appendToList(started(ctx), EOperationType::eDECLLIST, list, item);
}

Expression* createOrAppendParamList(KadlParserContext& ctx, Expression* list,
                                    Expression* item) {
  return TreeBuilder::appendToList(started(ctx), EOperationType::ePARAMLIST, list, item);
}

Expression* createOrAppendStmtList(KadlParserContext& ctx, Expression* list,
                                   Expression* item) {
  return TreeBuilder::appendToList(started(ctx), EOperationType::eSTMTLIST, list, item);
}

Expression* createFunctionCall(KadlParserContext& ctx, Expression* callee,
                               Expression* arguments) {
  return TreeBuilder::functionCall(started(ctx), callee, arguments);
}

Expression* createFunction(KadlParserContext& ctx, Expression* declarator, Expression* body,
                           Expression* returnType) {
  return TreeBuilder::function(started(ctx), declarator, body, returnType);
}

Expression* createCommand(KadlParserContext& ctx, ECommandType command,
                          std::initializer_list<Expression*> children) {
  return TreeBuilder::command(started(ctx), command, children);
}

Expression* createIf(KadlParserContext& ctx, Expression* condition, Expression* statement) {
  return TreeBuilder::command(started(ctx), ECommandType::eIF, {condition, statement});
}

Expression* createIfElse(KadlParserContext& ctx, Expression* condition, Expression* thenStmt,
                         Expression* elseStmt) {
  return TreeBuilder::command(started(ctx), ECommandType::eIFELSE, {condition, thenStmt, elseStmt});
}

Expression* createSwitch(KadlParserContext& ctx, Expression* selector, Expression* body) {
  return TreeBuilder::command(started(ctx), ECommandType::eSWITCH, {selector, body});
}

Expression* createCase(KadlParserContext& ctx, Expression* value, Expression* statement) {
  return TreeBuilder::caseLabel(started(ctx), value, statement);
}

Expression* createCondExpression(KadlParserContext& ctx, Expression* condition,
                                 Expression* ifTrue, Expression* ifFalse) {
  return TreeBuilder::command(started(ctx), ECommandType::eCONDEXPR, {condition, ifTrue, ifFalse});
}

Expression* createFor(KadlParserContext& ctx, Expression* init, Expression* condition,
                      Expression* step, Expression* body) {
  return TreeBuilder::command(started(ctx), ECommandType::eFOR, {init, condition, step, body});
}

Expression* createWhile(KadlParserContext& ctx, Expression* condition, Expression* body) {
  return TreeBuilder::command(started(ctx), ECommandType::eWHILE, {condition, body});
}

Expression* createDoWhile(KadlParserContext& ctx, Expression* condition, Expression* body) {
  return TreeBuilder::command(started(ctx), ECommandType::eDOWHILE, {condition, body});
}

Expression* createRepeat(KadlParserContext& ctx, Expression* count, Expression* body) {
  return TreeBuilder::command(started(ctx), ECommandType::eREPEAT, {count, body});
}

Expression* addVariableType(KadlParserContext& ctx, Expression* target, Expression* typeNode) {
  return TreeBuilder::withType(started(ctx), target, typeNode);
}

Expression* finishTree(KadlParserContext& ctx, Expression* root) {
  std::shared_ptr<NodeArena<Expression>> tree = std::move(ctx.tree);
  ctx.finishedNodes = tree ? tree->size() + tree->besideNodes() : 0;
  if (root == nullptr) return nullptr;
  // A node of its own, so that adopting it (and deleting it) needs nothing
  // of the storage.
  return new TreeRoot(*root, std::move(tree));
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
