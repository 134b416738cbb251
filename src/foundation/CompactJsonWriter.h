#pragma once
// Writes a tree of string values as compact JSON: the form of the image's
// text sections (the wave index, the arguments, the version). No blanks or
// line breaks, members in the order they were added, every value a string,
// and one escaping rule for every byte outside printable ASCII.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexor {

class CompactJsonWriter {
 public:
  // One node: a string value, or members in the order they were added.
  // Members that all have the empty key are written as an array; a node with
  // neither value nor members is written as the empty string.
  class Node {
   public:
    Node() = default;
    Node(std::string value) : value_(std::move(value)) {}  // NOLINT: a leaf converts on purpose
    Node(const char* value) : value_(value) {}             // NOLINT

    // Appends a member and returns this node, so members chain.
    Node& put(std::string key, Node member);
    // Appends an array element (a member with the empty key).
    Node& append(Node element);

    const std::string& value() const { return value_; }
    const std::vector<std::pair<std::string, Node>>& members() const { return members_; }

   private:
    std::string value_;
    std::vector<std::pair<std::string, Node>> members_;
  };

  // The text of the tree; the root is always an object ("{}" when empty).
  // No final line break. Throws Exception when the root has a value or any
  // node has both a value and members, which JSON cannot show.
  static std::string write(const Node& root);

  // The text as a JSON string body: \" \\ \/ and \b \f \n \r \t, every other
  // byte outside 0x20..0x7E as \u00XX with upper-case hex digits.
  static std::string escape(std::string_view text);
  // The same, appended to `out`.
  static void appendEscaped(std::string& out, std::string_view text);
  // The length of escape(text), without making it.
  static std::size_t escapedLength(std::string_view text);
};

}  // namespace vexor
