#include "foundation/CompactJsonWriter.h"

#include "foundation/Exception.h"

namespace vexor {

namespace {

using Node = CompactJsonWriter::Node;

// The escape of the bytes that have a short one; 0 for the others.
char shortEscape(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

}  // namespace

void CompactJsonWriter::appendEscaped(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    if (char letter = shortEscape(c)) {
      out += '\\';
      out += letter;
    } else if (c >= 0x20 && c <= 0x7E) {
      out += byte;
    } else {
      out += "\\u00";
      out += hexDigits[c >> 4];
      out += hexDigits[c & 0xF];
    }
  }
}

std::size_t CompactJsonWriter::escapedLength(std::string_view text) {
  std::size_t length = 0;
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    length += shortEscape(c) ? 2 : c >= 0x20 && c <= 0x7E ? 1 : 6;
  }
  return length;
}

namespace {

void appendString(std::string& out, std::string_view text) {
  out += '"';
  CompactJsonWriter::appendEscaped(out, text);
  out += '"';
}

bool isArray(const Node& node) {
  for (const auto& [key, member] : node.members()) {
    // A node without members also passes, but appendNode only asks once members exist.
    if (!key.empty()) return false;
  }
  return true;
}

void appendNode(std::string& out, const Node& node, bool root);

void appendMembers(std::string& out, const Node& node, bool asArray) {
  out += asArray ? '[' : '{';
  bool first = true;
  for (const auto& [key, member] : node.members()) {
    if (!first) out += ',';
    first = false;
    if (!asArray) {
      appendString(out, key);
      out += ':';
    }
    appendNode(out, member, false);
  }
  out += asArray ? ']' : '}';
}

void appendNode(std::string& out, const Node& node, bool root) {
  // Below the root, a leaf may carry text. The root may hold only members, and no inner node may
  // hold both text and members.
  if (!node.value().empty() && (root || !node.members().empty())) {
    VX_THROW(Exception("a JSON value cannot hold both text and members"));
  }
  if (root) {
    appendMembers(out, node, false);
  } else if (node.members().empty()) {
    appendString(out, node.value());
  } else {
    appendMembers(out, node, isArray(node));
  }
}

}  // namespace

CompactJsonWriter::Node& CompactJsonWriter::Node::put(std::string key, Node member) {
  members_.emplace_back(std::move(key), std::move(member));
  return *this;
}

CompactJsonWriter::Node& CompactJsonWriter::Node::append(Node element) {
  return put(std::string(), std::move(element));
}

std::string CompactJsonWriter::write(const Node& root) {
  std::string out;
  appendNode(out, root, true);
  return out;
}

std::string CompactJsonWriter::escape(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

}  // namespace vexor
