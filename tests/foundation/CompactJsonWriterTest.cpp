/*
 * Checks CompactJsonWriter, which writes a Node tree as JSON without whitespace. It escapes
 * strings byte by byte and writes text nodes as strings, keyed children as objects and appended
 * children as arrays.
 */
#include "foundation/CompactJsonWriter.h"

#include "foundation/Exception.h"

#include <gtest/gtest.h>

using namespace vexor;

namespace {

using Node = CompactJsonWriter::Node;

TEST(CompactJsonWriterTest, EscapesEveryByteOutsidePrintableAscii) {
  struct Row {
    std::string text;
    std::string escaped;
  };
  const Row rows[] = {
      {"plain text 0-9 ~", "plain text 0-9 ~"},
      {"a/b\\c\"d", "a\\/b\\\\c\\\"d"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001F"},
      {"\x7f", "\\u007F"},
      {"\xc3\xa4", "\\u00C3\\u00A4"},  // UTF-8 is escaped byte by byte
      {"\xff", "\\u00FF"},
      {"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CompactJsonWriter::escape(row.text), row.escaped) << row.escaped;
    // escapedLength matches the escaped size exactly for each row.
    EXPECT_EQ(CompactJsonWriter::escapedLength(row.text), row.escaped.size()) << row.escaped;
  }
}

TEST(CompactJsonWriterTest, WritesTreesCompactlyInInsertionOrder) {
  EXPECT_EQ(CompactJsonWriter::write(Node()), "{}");

  Node flat;
  flat.put("zeta", "1").put("alpha", "").put("k/ey", "v\xe9");
  EXPECT_EQ(CompactJsonWriter::write(flat), R"({"zeta":"1","alpha":"","k\/ey":"v\u00E9"})");

  Node list;
  list.append("a").append("b");
  Node object;
  object.put("x", "1");
  Node nested;
  // A child with neither text nor children is written as an empty string.
  nested.put("list", list).put("none", Node()).put("object", object);
  nested.put("objects", Node().append(object).append(object));
  EXPECT_EQ(CompactJsonWriter::write(nested),
            R"({"list":["a","b"],"none":"","object":{"x":"1"},"objects":[{"x":"1"},{"x":"1"}]})");

  // The root stays an object even when its keys are empty.
  EXPECT_EQ(CompactJsonWriter::write(Node().append("a")), R"({"":"a"})");
}

TEST(CompactJsonWriterTest, RefusesNodesJsonCannotShow) {
  Node both("text");
  both.put("key", "value");
  EXPECT_THROW(CompactJsonWriter::write(Node().put("both", both)), Exception);
  // A node with both text and children has no JSON form, and the root cannot be text.
  EXPECT_THROW(CompactJsonWriter::write(Node("root text")), Exception);
}

}  // namespace
